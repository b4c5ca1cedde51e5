// The resource styling panel on the toolkit's null renderer, built as the
// sidebar builds a gadget's panel: its title and buttons, and its generator
// bound to the resource's id.
#include "GuiTestUtil.h"

#include <orvo/core/Engine.h>
#include <orvo/gui/GuiStylingPanel.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orvo_test::Click;
using orvo_test::ProcessGui;

TEST(GuiStylingPanelTest, TitleButtonsAndAnnouncingGenerator)
{
    ProcessGui();
    orvo_test::SidebarPane sidebar;
    const orvo::ResourceId id("scans/a", "PointCloud");
    orvo::GuiStylingPanel panel(id);
    panel.Attach(sidebar.container);

    CEGUI::Window* header = panel.GetHeaderWindow();
    // The whole name, not its last path component.
    EXPECT_EQ(header->getChild("lab_title")->getText(), "scans/a");
    EXPECT_TRUE(header->getChild("btn_focus")->isVisible());
    EXPECT_TRUE(header->getChild("btn_pin")->isVisible());
    EXPECT_TRUE(header->getChild("btn_remove")->isVisible());
    EXPECT_EQ(header->getChild("lab_title")->getXPosition(), CEGUI::UDim(0, 28));
    EXPECT_EQ(panel.GetResource(), id);

    orvo::GuiGenerator& generator = panel.GetGenerator();
    EXPECT_EQ(generator.GetId(), id);
    EXPECT_EQ(generator.GetPanelWindow(), panel.GetClientWindow());
    EXPECT_EQ(panel.GetClientWindow()->getType(), "DarkOrvo/ArrayPanel");
    EXPECT_EQ(panel.GetClientWindow()->getName(), "client_window");

    // The sidebar's build: suspended, rows added, resumed, tested once.
    generator.SetAutoTestConditionsEnabled(false);
    bool ticked = false;
    generator.AddCheckbox("Visible")->SetLink(&ticked);
    generator.AddSlidingFloat("Size");
    generator.SetAutoTestConditionsEnabled(true);
    generator.TestElementConditions();
    // The panel follows its client: padding 10, rows of 26 px 2 apart.
    EXPECT_FLOAT_EQ(panel.GetWindow()->getPixelSize().d_height, 24 + 10 + 26 + 2 + 26 + 10);

    std::vector<std::string> calls;
    orvo::Engine::Instance().Subscribe(&calls, 4, [&calls](const void* argument) {
        calls.push_back(static_cast<const orvo::ResourceId*>(argument)->ToString());
    });
    Click(panel.GetClientWindow()->getChild("generated_element_0")->getChild("dynamic_control"), 8);
    orvo::Engine::Instance().Unsubscribe(&calls);
    EXPECT_TRUE(ticked);
    EXPECT_EQ(calls, std::vector<std::string>{"PointCloud:scans/a"});
}

} // namespace
