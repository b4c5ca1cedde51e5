#pragma once

// Shared by the data modules' tests: a started framework with view areas, the
// side panel of a resource built as the sidebar builds it, rows found by
// caption and changed as the user changes them, and state files read back.

#include "TestUtil.h"

#include <orvo/core/Engine.h>
#include <orvo/core/Gadget.h>
#include <orvo/core/GadgetManager.h>
#include <orvo/core/Viewarea.h>
#include <orvo/gui/GuiStylingPanel.h>

#include <kbr/tests/support/GlTest.h>
#include <kbr/tests/support/LogRecorder.h>

#include <CEGUI/CEGUI.h>
#include <glbinding/gl/gl.h>
#include <glm/vec3.hpp>
#include <ZELM/src/Combobox.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace orvo_test {

// What /usr/bin/python3 with these arguments prints (stderr included).
inline std::string RunPython(const std::string& arguments)
{
    const std::string command = "/usr/bin/python3 " + arguments + " 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

// This folder in the source tree, where the tests' Python oracles live.
inline std::string TestsDir()
{
    return std::string(ORVO_SOURCE_DIR) + "/libs/orvo/tests/";
}

// The colours a point or mesh renderer holds for its vertices: the buffer
// behind attribute 3 of the one vertex array with that many vertices.
inline std::vector<float> RendererColours(size_t points)
{
    using namespace gl;
    std::vector<float> colours;
    for (GLuint name = 1; name < 4096 && colours.empty(); ++name) {
        if (glIsVertexArray(name) != GL_TRUE)
            continue;
        glBindVertexArray(name);
        GLint buffer = 0;
        glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        if (buffer != 0) {
            glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(buffer));
            GLint size = 0;
            glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
            if (static_cast<size_t>(size) == points * 12) {
                colours.resize(points * 3);
                glGetBufferSubData(GL_ARRAY_BUFFER, 0, size, colours.data());
            }
            glBindBuffer(GL_ARRAY_BUFFER, 0);
        }
        glBindVertexArray(0);
    }
    return colours;
}

// The framework window as raw RGB, top row first, taken after some frames.
struct Capture
{
    int width = 0, height = 0;
    std::string rgb;
    // The PNG the bytes came from, for failure messages.
    std::string png;
    glm::ivec3 At(int x, int y) const
    {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return glm::ivec3(uint8_t(rgb[i]), uint8_t(rgb[i + 1]), uint8_t(rgb[i + 2]));
    }
};

// Runs frames, captures the window as "<name>.png" and converts it; width
// and height are 0 when the conversion gave another number of bytes.
inline Capture CaptureRgb(const std::string& name)
{
    Settle(300);
    Capture capture;
    capture.png = CaptureWindow(name);
    const std::string raw = capture.png + ".rgb";
    kbr_test::RunCommand("convert " + capture.png + " -depth 8 rgb:" + raw);
    std::istringstream size(kbr_test::RunCommand("identify -format '%w %h' " + capture.png));
    size >> capture.width >> capture.height;
    std::ifstream file(raw, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    capture.rgb = bytes.str();
    if (capture.rgb.size() != size_t(capture.width) * size_t(capture.height) * 3)
        capture.width = capture.height = 0;
    return capture;
}

// A look document of one view area over the whole window, or of two side by side.
inline std::string ModuleLook(int areaCount)
{
    if (areaCount == 1)
        return R"({"orvo": {"version": "1.0", "views": [{"position": "0,0;0,0", "size": "1,0;1,0"}]}})";
    return R"({"orvo": {"version": "1.0", "views": [
        {"position": "0,0;0,0", "size": "0.5,0;1,0"},
        {"position": "0.5,0;0,0", "size": "0.5,0;1,0"}]}})";
}

// One framework per test process (it is never started again after
// orvo::Terminate): a private display, the build's assets, a fresh
// intermediate folder named after the test, and a look of one or two view
// areas, which the view control sets up as the application's would be.
class ModuleTest : public ::testing::Test
{
protected:
    void StartWithAreas(int areaCount)
    {
        std::string error;
        ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
        ASSERT_TRUE(StartEngine(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                                ModuleLook(areaCount)));
        // A view control that does not make the look's areas yet gets them as
        // it would set them up.
        if (orvo::Engine::Instance().state.viewControl->viewareas.empty())
            for (int i = 0; i < areaCount; ++i) {
                AddViewarea();
                CEGUI::Window* window =
                    orvo::Engine::Instance().state.guiSystem.GetRoot()->getChild("ViewArea" + std::to_string(i));
                const float share = 1.0f / static_cast<float>(areaCount);
                window->setArea(CEGUI::URect(CEGUI::UDim(share * static_cast<float>(i), 0), CEGUI::UDim(0, 0),
                                             CEGUI::UDim(share * static_cast<float>(i + 1), 0), CEGUI::UDim(1, 0)));
            }
        areas = orvo::Engine::Instance().state.viewControl->viewareas;
        ASSERT_EQ(areas.size(), static_cast<size_t>(areaCount));
    }

    void TearDown() override
    {
        panels.clear();
        panes.clear();
        areas.clear();
        if (orvo::Engine::Instance().state.window)
            orvo::Terminate();
    }

    // The gadget of the resource in view area i; null when there is none.
    template <typename G = orvo::Gadget>
    std::shared_ptr<G> GadgetOf(const orvo::ResourceId& id, size_t area = 0) const
    {
        const auto& gadgets = areas.at(area)->gadgetManager->gadgets;
        const auto entry = gadgets.find(id);
        return entry == gadgets.end() ? nullptr : std::dynamic_pointer_cast<G>(entry->second.gadget);
    }

    // Makes the resource's gadget in view area i (as selecting it does) and
    // builds its side panel as the sidebar does: generated with the automatic
    // tests off, then switched on and tested once. Panels of one test sit side
    // by side so that each can be seen.
    orvo::GuiStylingPanel& Select(const orvo::ResourceId& id, size_t area = 0)
    {
        orvo::Viewarea& viewarea = *areas.at(area);
        if (!viewarea.gadgetManager->Contains(id))
            viewarea.gadgetManager->Create(id);
        CEGUI::WindowManager& manager = CEGUI::WindowManager::getSingleton();
        auto* pane = manager.createWindow("DarkOrvo/ScrollablePane");
        const float left = 360.0f * static_cast<float>(panels.size());
        pane->setArea(
            CEGUI::URect(CEGUI::UDim(0, left), CEGUI::UDim(0, 0), CEGUI::UDim(0, left + 350), CEGUI::UDim(1, 0)));
        orvo::Engine::Instance().state.guiSystem.GetRoot()->addChild(pane);
        panes.push_back(pane);
        auto* container = static_cast<CEGUI::LayoutContainer*>(manager.createWindow("VerticalLayoutContainer"));
        pane->addChild(container);
        panels.push_back(std::make_unique<orvo::GuiStylingPanel>(id));
        orvo::GuiStylingPanel& panel = *panels.back();
        panel.Attach(container);
        orvo::GuiGenerator& generator = panel.GetGenerator();
        generator.SetAutoTestConditionsEnabled(false);
        viewarea.gadgetManager->gadgets.at(id).gadget->GenerateGui(generator);
        generator.SetAutoTestConditionsEnabled(true);
        generator.TestElementConditions();
        return panel;
    }

    // Hides the test's panels (they stay usable), so that captures show the
    // whole view area.
    void HidePanels()
    {
        for (CEGUI::Window* pane : panes)
            pane->setVisible(false);
    }

    // The first generated row whose caption (or, for a label row, text) is
    // caption; null when there is none.
    static CEGUI::Window* Row(const orvo::GuiStylingPanel& panel, const std::string& caption)
    {
        return FindRow(panel.GetClientWindow(), caption);
    }

    // The first row of that caption after the row of label, among the rows
    // beside it (in the same panel); null when there is none.
    static CEGUI::Window* RowAfter(const orvo::GuiStylingPanel& panel, const std::string& label,
                                   const std::string& caption)
    {
        CEGUI::Window* start = Row(panel, label);
        if (start == nullptr)
            return nullptr;
        CEGUI::Window* parent = start->getParent();
        CEGUI::Window* best = nullptr;
        for (size_t i = 0; i < parent->getChildCount(); ++i) {
            CEGUI::Window* child = parent->getChildAtIdx(i);
            if (IsRow(child) && child->getID() > start->getID() && child->isChild("dynamic_label") &&
                child->getChild("dynamic_label")->getText() == caption && (!best || child->getID() < best->getID()))
                best = child;
        }
        return best;
    }

    // The row's height as laid out, 0 when it or a panel around it is collapsed.
    static float ShownHeight(const orvo::GuiStylingPanel& panel, const std::string& caption)
    {
        CEGUI::Window* row = Row(panel, caption);
        if (row == nullptr)
            return -1.0f;
        float height = row->getPixelSize().d_height;
        for (CEGUI::Window* up = row->getParent(); up != nullptr; up = up->getParent())
            if (IsRow(up))
                height = std::min(height, up->getPixelSize().d_height);
        return height;
    }

    static CEGUI::Window* Control(const orvo::GuiStylingPanel& panel, const std::string& caption)
    {
        CEGUI::Window* row = Row(panel, caption);
        return row == nullptr ? nullptr : row->getChild("dynamic_control");
    }

    static zelm::Combobox* Combo(const orvo::GuiStylingPanel& panel, const std::string& caption)
    {
        CEGUI::Window* control = Control(panel, caption);
        return control == nullptr ? nullptr : static_cast<zelm::Combobox*>(control->getChild("combo_element"));
    }

    // The user's choice of an item by value: the toolkit's selection and its
    // "accepted" event, so the module's handlers run first, then the generator's.
    static void Choose(const orvo::GuiStylingPanel& panel, const std::string& caption, int value)
    {
        zelm::Combobox* combo = Combo(panel, caption);
        ASSERT_NE(combo, nullptr) << caption;
        combo->SetSelectedByValue(value);
        CEGUI::WindowEventArgs args(combo);
        combo->fireEvent(CEGUI::Combobox::EventListSelectionAccepted, args);
    }

    // A click on a check box, as the user ticks or clears it.
    static void Tick(const orvo::GuiStylingPanel& panel, const std::string& caption, bool ticked)
    {
        CEGUI::Window* control = Control(panel, caption);
        ASSERT_NE(control, nullptr) << caption;
        static_cast<CEGUI::ToggleButton*>(control)->setSelected(ticked);
    }

    std::string StateFile(const std::string& type, size_t area) const
    {
        return orvo::Engine::Instance().state.intermediateDirectory + type + "State" + std::to_string(area) + ".bin";
    }

    static std::string FileBytes(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }

    std::vector<std::shared_ptr<orvo::Viewarea>> areas;
    std::vector<std::unique_ptr<orvo::GuiStylingPanel>> panels;
    // Not owned: the GUI root holds the panels' windows.
    std::vector<CEGUI::Window*> panes;

private:
    static bool IsRow(const CEGUI::Window* window)
    {
        return window->getName().find("generated_element_") == 0;
    }

    static CEGUI::Window* FindRow(CEGUI::Window* window, const std::string& caption)
    {
        for (size_t i = 0; i < window->getChildCount(); ++i) {
            CEGUI::Window* child = window->getChildAtIdx(i);
            if (IsRow(child)) {
                const bool labelled = child->isChild("dynamic_label");
                const CEGUI::Window* text =
                    labelled ? child->getChild("dynamic_label") : child->getChild("dynamic_control");
                if (text->getText() == caption)
                    return child;
            }
            if (CEGUI::Window* found = FindRow(child, caption))
                return found;
        }
        return nullptr;
    }
};

} // namespace orvo_test
