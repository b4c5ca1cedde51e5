// Resource styling panels of a gadget with every kind of row, built as the
// sidebar builds them, on a started engine under real X input: a click on a
// generated check box rewrites the gadget's state file in every view area.
#include "TestUtil.h"

#include <orvo/core/Engine.h>
#include <orvo/core/Gadget.h>
#include <orvo/core/GadgetManager.h>
#include <orvo/core/Viewarea.h>
#include <orvo/gui/GuiStylingPanel.h>

#include <orvo_draw/Material.h>

#include <CEGUI/CEGUI.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// A gadget that offers one row of every kind and keeps its check box's state.
class StyledGadget : public orvo::Gadget
{
public:
    using orvo::Gadget::Gadget;

    void Initialize() override
    {
        orvo::Gadget::Initialize();
        // Without it nothing is ever saved.
        LoadState();
    }
    void GenerateGui(orvo::GuiGenerator& g) override
    {
        orvo::Gadget::GenerateGui(g);
        g.AddLabel("Every kind of row");
        g.AddCheckbox("Visible")->SetLink(&visible);
        orvo::gui::AddColorMapDroplist(g)->SetLink(&colorMap);
        g.AddNumericInt("Count")->SetLink(&count);
        g.AddNumericFloat("Size")->SetLink(&size);
        g.AddSlidingInt("Steps")->SetLink(&count);
        g.AddButton("Reset");
        g.AddProgressBar("Loading")->SetProgress(0.4f);
        g.AddSeparator();
        g.PanelBegin()->SetConditionBool(&visible, orvo::BoolFunc::WhenTrue);
        g.AddCheckboxList()->AddItem("first", true);
        g.PanelEnd();
        orvo::gui::AddMaterialOptions(g, &material);
    }
    void WriteToStream(std::ostream& stream) const override
    {
        orvo::Gadget::WriteToStream(stream);
        stream.put(visible ? 'V' : 'h');
    }

    bool visible = false;
    int colorMap = 5;
    int count = 3;
    float size = 1.5f;
    orvo::shader::Material material;
};

class StyledResource : public orvo::Resource
{
public:
    using orvo::Resource::Resource;
    std::shared_ptr<orvo::Gadget> CreateGadget() override { return std::make_shared<StyledGadget>(this); }
};

class GuiStylingPanelStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
        if (!kbr_test::HaveTool("xdotool"))
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_TRUE(orvo_test::StartEngine(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    void TearDown() override
    {
        panels.clear();
        if (orvo::Engine::Instance().state.window)
            orvo::Terminate();
    }

    // The sidebar's steps for a created gadget: a panel in a layout container
    // inside a scroll pane, the build suspended around GenerateGui, then
    // resumed, laid out and tested once.
    orvo::GuiStylingPanel& BuildPanel(const orvo::Viewarea& area, const orvo::ResourceId& id, float left)
    {
        CEGUI::WindowManager& manager = CEGUI::WindowManager::getSingleton();
        auto* pane = manager.createWindow("DarkOrvo/ScrollablePane");
        pane->setArea(
            CEGUI::URect(CEGUI::UDim(0, left), CEGUI::UDim(0, 0), CEGUI::UDim(0, left + 400), CEGUI::UDim(1, 0)));
        orvo::Engine::Instance().state.guiSystem.GetRoot()->addChild(pane);
        auto* container = static_cast<CEGUI::LayoutContainer*>(manager.createWindow("VerticalLayoutContainer"));
        container->setMouseInputPropagationEnabled(true);
        pane->addChild(container);

        panels.push_back(std::make_unique<orvo::GuiStylingPanel>(id));
        orvo::GuiStylingPanel& panel = *panels.back();
        panel.Attach(container);
        orvo::GuiGenerator& generator = panel.GetGenerator();
        generator.SetAutoTestConditionsEnabled(false);
        area.gadgetManager->gadgets.at(id).gadget->GenerateGui(generator);
        generator.SetAutoTestConditionsEnabled(true);
        generator.TestElementConditions();
        return panel;
    }

    static CEGUI::Window* Control(orvo::GuiStylingPanel& panel, unsigned int row)
    {
        return panel.GetClientWindow()->getChildRecursive("generated_element_" + std::to_string(row))->getChild(
            "dynamic_control");
    }

    static void Xdotool(const std::string& arguments)
    {
        int status = -1;
        const std::string output = kbr_test::RunCommand("xdotool " + arguments + " 2>&1", &status);
        ASSERT_EQ(status, 0) << arguments << ": " << output;
    }

    // A real click at that pixel from the window's top-left corner.
    static void ClickAt(const std::string& window, const CEGUI::Window* target, float x, float y)
    {
        const CEGUI::Rectf rect = target->getUnclippedOuterRect().get();
        Xdotool("mousemove --sync --window " + window + " " + std::to_string(std::lround(rect.left() + x)) + " " +
                std::to_string(std::lround(rect.top() + y)));
        orvo_test::Settle(150);
        Xdotool("click --window " + window + " 1");
    }

    std::vector<std::unique_ptr<orvo::GuiStylingPanel>> panels;
};

TEST_F(GuiStylingPanelStateTest, ClickedCheckBoxRewritesTheStateFileOfEveryViewArea)
{
    const auto first = orvo_test::AddViewarea();
    const auto second = orvo_test::AddViewarea();
    const auto resource = std::make_shared<StyledResource>("scans/a", "StyledResource");
    orvo::AddResource(resource);
    ASSERT_TRUE(first->gadgetManager->Create(resource->id));
    ASSERT_TRUE(second->gadgetManager->Create(resource->id));

    orvo::GuiStylingPanel& panel = BuildPanel(*first, resource->id, 0);
    BuildPanel(*second, resource->id, 420);
    CEGUI::Window* header = panel.GetHeaderWindow();
    EXPECT_EQ(header->getChild("lab_title")->getText(), "scans/a");
    for (const char* button : {"btn_focus", "btn_pin", "btn_remove"})
        EXPECT_TRUE(header->getChild(button)->isVisible()) << button;

    const std::string folder = orvo::Engine::Instance().state.intermediateDirectory;
    const std::vector<std::string> files = {folder + "StyledResourceState0.bin",
                                            folder + "StyledResourceState1.bin"};
    for (const std::string& file : files)
        ASSERT_FALSE(std::filesystem::exists(file)) << file;

    const std::string window = orvo_test::FindFrameworkWindows();
    ASSERT_FALSE(window.empty());
    Xdotool("windowfocus --sync " + window);
    orvo_test::Settle(300);
    const float hiddenHeight = panel.GetWindow()->getPixelSize().d_height;
    ClickAt(window, Control(panel, 1), 8, 13);
    ASSERT_TRUE(orvo_test::UpdateUntil(
        [&] { return std::filesystem::exists(files[0]) && std::filesystem::exists(files[1]); }));
    // Version 0, then the box: every gadget of the resource saves its own
    // state into its own view area's file, and only the first one's box was ticked.
    EXPECT_EQ(FileBytes(files[0]), std::string(4, '\0') + "V");
    EXPECT_EQ(FileBytes(files[1]), std::string(4, '\0') + "h");
    // The nested panel shown by the ticked box makes the panel taller.
    EXPECT_GT(panel.GetWindow()->getPixelSize().d_height, hiddenHeight);

    // The colour-map list opened over the rows below, for looking at.
    CEGUI::Window* combo = Control(panel, 2)->getChild("combo_element");
    CEGUI::Window* button = combo->getChild("__auto_button__");
    ClickAt(window, button, button->getPixelSize().d_width / 2, button->getPixelSize().d_height / 2);
    CEGUI::Window* list = combo->getChild(CEGUI::Combobox::DropListName);
    ASSERT_TRUE(orvo_test::UpdateUntil([&] { return list->isVisible(); }));
    orvo_test::Settle(300);
    const std::string png = orvo_test::CaptureWindow("GuiStylingPanelStateTest_open_list");
    EXPECT_TRUE(std::filesystem::exists(png)) << png;
}

} // namespace
