// The GUI resource on the toolkit's null renderer: windows found by name in
// the loaded layout, before and after a second Setup. No display.
#include <orvo/modules/GuiResource.h>

#include <ZELM/tests/TestUtil.h>

#include <CEGUI/CEGUI.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// This builds a GUILayout XML string of three nested DefaultWindows, root above child above
// grandchild. The names are pasted in as they are, so they must hold no quotes or markup.
std::string Layout(const std::string& root, const std::string& child, const std::string& grandchild)
{
    return "<?xml version=\"1.0\" ?><GUILayout version=\"4\">"
           "<Window type=\"DefaultWindow\" name=\"" + root + "\">"
           "<Window type=\"DefaultWindow\" name=\"" + child + "\">"
           "<Window type=\"DefaultWindow\" name=\"" + grandchild + "\"/>"
           "</Window></Window></GUILayout>";
}

} // namespace

TEST(GuiResourceTest, WindowsAreFoundByNameAndASecondSetupReplacesTheRoot)
{
    // The null GUI system lives for this test's scope only.
    zelm_test::NullGui gui;
    orvo::modules::GuiResource resource("overlay");
    EXPECT_EQ(resource.id.type, "GuiDataUnit");
    EXPECT_EQ(resource.GetRootWindow(), nullptr);
    EXPECT_EQ(resource.GetWindow("overlay"), nullptr);
    EXPECT_EQ(resource.GetWindow(""), nullptr);
    // The main root is the null GUI's root even though this resource has not been set up.
    EXPECT_EQ(orvo::modules::GuiResource::GetMainRootWindow(), gui.Root());

    resource.Setup(Layout("AppRoot", "Panel", "Button"));
    CEGUI::Window* root = resource.GetRootWindow();
    ASSERT_NE(root, nullptr);
    // The loaded root is not attached to any parent.
    EXPECT_EQ(root->getParent(), nullptr);
    EXPECT_EQ(resource.GetWindow("AppRoot"), root);
    ASSERT_NE(resource.GetWindow("Button"), nullptr);
    EXPECT_EQ(resource.GetWindow("Button")->getParent()->getName(), "Panel");
    EXPECT_EQ(resource.GetWindow("Missing"), nullptr);
    // A copy shares the window.
    const orvo::modules::GuiResource copy(resource);
    EXPECT_EQ(copy.GetRootWindow(), root);

    resource.Setup(Layout("OtherRoot", "Side", "Knob"));
    EXPECT_NE(resource.GetRootWindow(), nullptr);
    // The second Setup destroyed the first root, and the copy still holds that pointer.
    EXPECT_FALSE(CEGUI::WindowManager::getSingleton().isAlive(root));
    EXPECT_EQ(resource.GetWindow("OtherRoot"), resource.GetRootWindow());
    EXPECT_NE(resource.GetWindow("Knob"), nullptr);
    // Names from the first layout are no longer found.
    EXPECT_EQ(resource.GetWindow("AppRoot"), nullptr);
    EXPECT_EQ(resource.GetWindow("Button"), nullptr);
    // The resource does not destroy its root.
    CEGUI::Window* last = resource.GetRootWindow();
    {
        // This resource leaves scope with its root still alive.
        orvo::modules::GuiResource dropped("dropped");
        dropped.Setup(Layout("Kept", "A", "B"));
        last = dropped.GetRootWindow();
    }
    EXPECT_TRUE(CEGUI::WindowManager::getSingleton().isAlive(last));
    // Nothing else owns that window, so the test destroys it itself.
    CEGUI::WindowManager::getSingleton().destroyWindow(last);
}
