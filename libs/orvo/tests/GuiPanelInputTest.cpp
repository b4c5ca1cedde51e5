// Side panels and a generated panel under real X input (xdotool, another
// process) through the GUI system, in an X server of this program's own, and
// a look at what they draw.
#include <orvo/core/Engine.h>
#include <orvo/gui/GuiGenerator.h>
#include <orvo/gui/GuiPanel.h>

#include <orvo_draw/Material.h>

#include <ZELM/src/GuiSystem.h>
#include <ZELM/tests/GuiInputUtil.h>
#include <ZELM/tests/TestUtil.h>

#include <kbr/ProgramList.h>
#include <kbr/tests/support/GlTest.h>

#include <CEGUI/CEGUI.h>

#include <glbinding/gl/gl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using zelm_test::Xdotool;

class GuiPanelInputTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        kbr::Window::InitParameters parameters;
        parameters.caption = "orvo side panel input test";
        parameters.width = 800;
        parameters.height = 600;
        zelm_test::StartInputWindow(parameters, 700, 500, window, gui, id);
        if (!window || HasFatalFailure())
            return;
        Settle();
    }

    static void TearDownTestSuite()
    {
        // Released in the reverse order of creation, the GUI system before the window it was
        // started in.
        gui.reset();
        // The window must go before the private server does.
        window.reset();
    }

    void SetUp() override
    {
        // An empty window means StartInputWindow gave nothing back; every test of the suite is
        // then skipped instead of dereferencing it.
        if (!window)
            GTEST_SKIP() << "xdotool is not installed";
        // A sidebar's scroll pane with its layout container, 400 by 600 px.
        CEGUI::WindowManager& manager = CEGUI::WindowManager::getSingleton();
        pane = static_cast<CEGUI::ScrollablePane*>(manager.createWindow("DarkOrvo/ScrollablePane"));
        pane->setArea(CEGUI::URect(CEGUI::UDim(0, 0), CEGUI::UDim(0, 0), CEGUI::UDim(0, 400), CEGUI::UDim(0, 600)));
        gui->GetRoot()->addChild(pane);
        container = static_cast<CEGUI::LayoutContainer*>(manager.createWindow("VerticalLayoutContainer"));
        // Propagation lets mouse input that the container itself leaves unhandled pass on to its
        // parent, the scroll pane.
        container->setMouseInputPropagationEnabled(true);
        pane->addChild(container);
    }

    void TearDown() override
    {
        // Runs after every test, though only the checkbox test subscribes with this as its key.
        orvo::Engine::Instance().Unsubscribe(this);
        // The generator was built on a panel's client window, so it goes before the panels that
        // own those windows; the pane goes last, taking the container and anything left in it.
        generator.reset();
        panels.clear();
        if (pane)
            CEGUI::WindowManager::getSingleton().destroyWindow(pane);
    }

    // A real click at that pixel of the window's top-left corner.
    static void ClickAt(const CEGUI::Window* target, float x, float y)
    {
        // Offsets are GUI pixels from the target's unclipped outer rectangle, rounded to whole
        // pixels: ClickAt(header, 300, 12) with the header's top-left at (0, 24) moves the pointer
        // to (300, 36). The --sync move and the Settle after it let the GUI see the pointer arrive
        // before the button is pressed.
        const CEGUI::Rectf rect = target->getUnclippedOuterRect().get();
        Xdotool("mousemove --sync --window " + id + " " + std::to_string(std::lround(rect.left() + x)) + " " +
                std::to_string(std::lround(rect.top() + y)));
        Settle();
        Xdotool("click --window " + id + " 1");
    }

    [[nodiscard]] static bool Poll(const std::function<bool()>& done, int milliseconds = 30000,
                                   test_waits::Place where = {})
    {
        // Uses the suite's shared window and GUI; the default limit is 30000 ms, and the result
        // must be checked, because the input comes from another process and may arrive late or not
        // at all.
        return zelm_test::Poll(*window, *gui, done, milliseconds, where);
    }
    static void Settle() { zelm_test::Pump(*window, *gui, 150); }

    // Each panel's top edge in GUI coordinates, in the order the panels were added; the tests
    // compare these before and after a collapse.
    std::vector<float> Tops() const
    {
        std::vector<float> tops;
        for (const auto& p : panels)
            tops.push_back(p->GetWindow()->getUnclippedOuterRect().get().top());
        return tops;
    }

    // A side panel with a generator for the id, built as the sidebar builds it.
    orvo::GuiGenerator& GeneratedPanel(const orvo::ResourceId& resource,
                                       const std::function<void(orvo::GuiGenerator&)>& rows)
    {
        // The fixture owns the panel and the generator; a second call would replace the generator
        // and keep only the new one.
        panels.push_back(std::make_unique<orvo::GuiPanel>());
        orvo::GuiPanel& panel = *panels.back();
        panel.SetTitle(resource.name);
        panel.Attach(container);
        generator = std::make_unique<orvo::GuiGenerator>(resource, panel.GetClientWindow());
        // Automatic condition tests are off while the rows are added and back on after, followed
        // by one explicit TestElementConditions over the finished rows.
        generator->SetAutoTestConditionsEnabled(false);
        rows(*generator);
        generator->SetAutoTestConditionsEnabled(true);
        generator->TestElementConditions();
        Settle();
        return *generator;
    }

    static CEGUI::Window* Control(const orvo::GuiGenerator& g, unsigned int row)
    {
        // Rows are numbered from 0 in the order they were added, so in the checkbox test the label
        // is row 0 and the checkbox row 1.
        return g.GetPanelWindow()->getChildRecursive("generated_element_" + std::to_string(row))->getChild(
            "dynamic_control");
    }

    // Shared by every test of the suite: they are set once in SetUpTestSuite, and id is the X
    // window id handed to xdotool.
    static std::shared_ptr<kbr::Window> window;
    static std::optional<zelm::GuiSystem> gui;
    static std::string id;

    CEGUI::ScrollablePane* pane = nullptr;
    CEGUI::LayoutContainer* container = nullptr;
    std::vector<std::unique_ptr<orvo::GuiPanel>> panels;
    std::unique_ptr<orvo::GuiGenerator> generator;
    // Records, in order, which callbacks ran, so a test can check their sequence.
    std::vector<std::string> calls;
};

std::shared_ptr<kbr::Window> GuiPanelInputTest::window;
std::optional<zelm::GuiSystem> GuiPanelInputTest::gui;
std::string GuiPanelInputTest::id;

TEST_F(GuiPanelInputTest, HeaderClickCollapsesAndPanelsBelowFollow)
{
    // Clients of 100, 150 and 120 px; only the first panel is collapsed, so the two below must
    // rise by exactly 100 px.
    for (float client : {100.0f, 150.0f, 120.0f}) {
        panels.push_back(std::make_unique<orvo::GuiPanel>());
        panels.back()->Attach(container);
        panels.back()->GetClientWindow()->setHeight(CEGUI::UDim(0, client));
    }
    Settle();
    const std::vector<float> expanded = Tops();
    ClickAt(panels[0]->GetHeaderWindow(), 300, 12);
    // ASSERT stops here if the click never arrived, rather than comparing positions that never
    // changed.
    ASSERT_TRUE(Poll([&] { return panels[0]->IsCollapsed(); }));
    const std::vector<float> collapsed = Tops();
    EXPECT_FLOAT_EQ(collapsed[0], expanded[0]);
    EXPECT_FLOAT_EQ(expanded[1] - collapsed[1], 100);
    EXPECT_FLOAT_EQ(expanded[2] - collapsed[2], 100);

    ClickAt(panels[0]->GetHeaderWindow(), 300, 12);
    EXPECT_TRUE(Poll([&] { return !panels[0]->IsCollapsed(); }));
    // Expanding again must restore every top exactly, not just approximately.
    EXPECT_EQ(Tops(), expanded);
}

// The title covers most of the header; a click on its text collapses the
// panel as a click anywhere else on the header does.
TEST_F(GuiPanelInputTest, ClickOnTheTitleCollapses)
{
    panels.push_back(std::make_unique<orvo::GuiPanel>());
    orvo::GuiPanel& panel = *panels.back();
    panel.SetTitle("scans/a");
    panel.Attach(container);
    panel.GetClientWindow()->setHeight(CEGUI::UDim(0, 100));
    Settle();
    CEGUI::Window* title = panel.GetHeaderWindow()->getChild("lab_title");
    ClickAt(title, 20, title->getPixelSize().d_height / 2);
    EXPECT_TRUE(Poll([&] { return panel.IsCollapsed(); }));
    // 24 px is the header alone, the height of a panel whose client is hidden.
    EXPECT_FLOAT_EQ(panel.GetWindow()->getPixelSize().d_height, 24);
}

TEST_F(GuiPanelInputTest, ClickedCheckBoxesAnnounceAndCollapseTheMaterialRows)
{
    // Records each engine event 4 with the ResourceId it carries, keyed on this so TearDown can
    // unsubscribe it.
    orvo::Engine::Instance().Subscribe(this, 4, [this](const void* argument) {
        calls.push_back("4 " + static_cast<const orvo::ResourceId*>(argument)->ToString());
    });
    bool visible = false;
    orvo::shader::Material material;
    orvo::GuiGenerator& g = GeneratedPanel({"scans/a", "PointCloud"}, [&](orvo::GuiGenerator& gen) {
        gen.AddLabel("tested")->SetConditionFunc([this] {
            calls.push_back("test");
            return true;
        });
        gen.AddCheckbox("Visible")->SetLink(&visible)->Subscribe([this](const orvo::gui::Checkbox*) {
            calls.push_back("caller");
        });
        orvo::gui::AddMaterialOptions(gen, &material);
    });
    // Building the panel already ran the label's condition; only what the clicks cause is checked.
    calls.clear();
    ClickAt(Control(g, 1), 8, 13);
    EXPECT_TRUE(Poll([&] { return visible; }));
    // The checkbox's own subscriber runs first, then the engine event with the id written as type
    // and name, then the conditions are tested again.
    EXPECT_EQ(calls, (std::vector<std::string>{"caller", "4 PointCloud:scans/a", "test"}));

    // "Use lighting" is row 5; "Metallic", "Specular" and "Shininess" follow.
    const float panelHeight = panels.back()->GetWindow()->getPixelSize().d_height;
    calls.clear();
    // Only row 1 has the "caller" subscriber, so unchecking "Use lighting" yields just the engine
    // event and the condition test.
    ClickAt(Control(g, 5), 8, 13);
    EXPECT_TRUE(Poll([&] { return !material.useLighting; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"4 PointCloud:scans/a", "test"}));
    // A hidden row keeps its window at zero height; 3 rows of 26 px make the panel 78 px shorter.
    for (unsigned int row : {6u, 7u, 8u})
        EXPECT_FLOAT_EQ(Control(g, row)->getParent()->getPixelSize().d_height, 0) << row;
    // The side panel follows its client: three rows of 26 px fewer.
    EXPECT_FLOAT_EQ(panels.back()->GetWindow()->getPixelSize().d_height, panelHeight - 3 * 26);
}

// Every kind of row, the colour-map list opened by a click over the rows
// below it; saved for looking at.
TEST_F(GuiPanelInputTest, OpenColorMapListLiesOverTheRowsBelow)
{
    int count = 4;
    float size = 1.5f;
    bool visible = true;
    orvo::shader::Material material;
    orvo::gui::Droplist* list = nullptr;
    orvo::GuiGenerator& g = GeneratedPanel({"scans/a", "PointCloud"}, [&](orvo::GuiGenerator& gen) {
        gen.AddLabel("Every kind of row");
        list = orvo::gui::AddColorMapDroplist(gen);
        // Selects index 5 before the list is opened; the last check shows opening it left the
        // selection alone.
        list->Set(5);
        gen.AddNumericInt("Count")->SetLink(&count);
        gen.AddNumericFloat("Size")->SetLink(&size);
        gen.AddSlidingInt("Steps");
        gen.AddCheckbox("Visible")->SetLink(&visible);
        gen.AddButton("Reset");
        gen.AddProgressBar("Loading")->SetProgress(0.4f);
        gen.AddSeparator();
        gen.AddCheckboxList()->AddItem("first", true);
        orvo::gui::AddMaterialOptions(gen, &material);
    });
    // Focus button and active state are set so the saved image shows the header's extra buttons
    // and active colour too.
    panels.back()->SetFocusButtonVisible(true);
    panels.back()->SetActive(true);
    Settle();
    // Clears the default framebuffer to opaque black, draws the GUI and reads back the whole
    // window, so both images compare pixel by pixel.
    auto draw = [&] {
        gl::glBindFramebuffer(gl::GL_FRAMEBUFFER, 0);
        gl::glClearColor(0, 0, 0, 1);
        gl::glClear(gl::GL_COLOR_BUFFER_BIT);
        gui->Draw();
        return kbr_test::ReadPixels(0, 0, window->GetWidth(), window->GetHeight());
    };
    const kbr_test::Image closed = draw();

    // Row 1 is the colour-map droplist (row 0 is the label); a click on its combo box's auto
    // button opens the list.
    CEGUI::Window* combo = Control(g, 1)->getChild("combo_element");
    CEGUI::Window* button = combo->getChild("__auto_button__");
    ClickAt(button, button->getPixelSize().d_width / 2, button->getPixelSize().d_height / 2);
    CEGUI::Window* dropList = combo->getChild(CEGUI::Combobox::DropListName);
    // ASSERT because everything after reads the open list's geometry.
    ASSERT_TRUE(Poll([&] { return dropList->isVisible(); }));
    Settle();
    const kbr_test::Image open = draw();
    kbr_test::SaveForViewing(open, "open_color_map");

    // All eight items fit in the list, which reaches over the next rows.
    const CEGUI::Rectf area = dropList->getUnclippedOuterRect().get();
    auto* box = static_cast<CEGUI::Combobox*>(combo);
    EXPECT_GE(area.getHeight(), 8 * box->getListboxItemFromIndex(0)->getPixelSize().d_height);
    // Row 3 is "Size" (0 label, 1 droplist, 2 "Count"); the list must reach past that row's bottom
    // for the scan below to lie inside it.
    const CEGUI::Rectf below = Control(g, 3)->getParent()->getUnclippedOuterRect().get();
    ASSERT_GT(area.bottom(), below.bottom());
    // Where the closed panel showed the next row's spinner, the list's items
    // are drawn now (both are dark, so not every pixel differs).
    int changed = 0;
    // The scan spans row 3's full height and the list's width less 2 px on each side, away from
    // its border.
    for (int y = static_cast<int>(below.top()); y < static_cast<int>(below.bottom()); ++y)
        for (int x = static_cast<int>(area.left()) + 2; x < static_cast<int>(area.right()) - 2; ++x)
            changed += open.At(x, y) != closed.At(x, y);
    // More than one eighth of the scanned area must differ: a list 204 px wide over a row 26 px
    // high needs over 200 * 26 / 8 = 650 changed pixels.
    EXPECT_GT(changed, (area.getWidth() - 4) * below.getHeight() / 8);
    EXPECT_EQ(list->GetText(), "viridis");
}

} // namespace
