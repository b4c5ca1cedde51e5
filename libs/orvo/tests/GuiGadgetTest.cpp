// The GUI resource's window in a started framework: attached to the view
// area whose gadget was initialised last, left there when another area's
// gadget goes, detached by its own gadget, and a second Setup while gadgets
// hold the old root.
#include "ModuleTestUtil.h"

#include <orvo/modules/GuiResource.h>

#include <CEGUI/CEGUI.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using orvo::modules::GuiGadget;
using orvo::modules::GuiResource;

std::string Layout(const std::string& root)
{
    return "<?xml version=\"1.0\" ?><GUILayout version=\"4\">"
           "<Window type=\"DefaultWindow\" name=\"" + root + "\">"
           "<Window type=\"DefaultWindow\" name=\"Inner\"/></Window></GUILayout>";
}

class GuiGadgetTest : public orvo_test::ModuleTest
{
protected:
    CEGUI::Window* Canvas(size_t area) const { return areas.at(area)->GetRenderCanvas(); }
};

TEST_F(GuiGadgetTest, AResourceWithoutSetupAttachesNothing)
{
    StartWithAreas(1);
    const size_t before = Canvas(0)->getChildCount();
    auto resource = std::make_shared<GuiResource>("empty");
    orvo::AddResource(resource);
    ASSERT_NE(areas[0]->gadgetManager->Create(resource->id), nullptr);
    const auto gadget = GadgetOf<GuiGadget>(resource->id);
    ASSERT_NE(gadget, nullptr);
    EXPECT_EQ(gadget->window, nullptr);
    EXPECT_TRUE(gadget->initialized);
    EXPECT_EQ(Canvas(0)->getChildCount(), before);
    areas[0]->gadgetManager->Remove(resource->id);
    EXPECT_EQ(Canvas(0)->getChildCount(), before);
}

TEST_F(GuiGadgetTest, TheWindowSitsInTheAreaInitialisedLastAndOnlyItsGadgetDetachesIt)
{
    StartWithAreas(2);
    auto resource = std::make_shared<GuiResource>("overlay");
    resource->Setup(Layout("Overlay"));
    CEGUI::Window* window = resource->GetRootWindow();
    orvo::AddResource(resource);
    for (size_t area = 0; area < 2; ++area) {
        if (!areas[area]->gadgetManager->Contains(resource->id)) {
            ASSERT_NE(areas[area]->gadgetManager->Create(resource->id), nullptr);
        }
    }
    EXPECT_EQ(window->getParent(), Canvas(1));
    EXPECT_EQ(window->getUserData(), GadgetOf<GuiGadget>(resource->id, 1).get());

    // The first area's gadget did not attach it last: the window stays.
    areas[0]->gadgetManager->Remove(resource->id);
    EXPECT_EQ(window->getParent(), Canvas(1));
    orvo::Update();
    EXPECT_EQ(window->getParent(), Canvas(1));

    // Its own gadget detaches it, without destroying it.
    areas[1]->gadgetManager->Remove(resource->id);
    EXPECT_EQ(window->getParent(), nullptr);
    EXPECT_TRUE(CEGUI::WindowManager::getSingleton().isAlive(window));
}

// The old root is destroyed while gadgets hold it; they are made anew with
// the new root and never touch the old one (AddressSanitizer watches this in
// the sanitizer pass).
TEST_F(GuiGadgetTest, ASecondSetupWithLiveGadgetsMovesTheNewRootIn)
{
    StartWithAreas(2);
    auto resource = std::make_shared<GuiResource>("overlay");
    resource->Setup(Layout("First"));
    orvo::AddResource(resource);
    for (size_t area = 0; area < 2; ++area) {
        if (!areas[area]->gadgetManager->Contains(resource->id)) {
            ASSERT_NE(areas[area]->gadgetManager->Create(resource->id), nullptr);
        }
    }
    CEGUI::Window* first = resource->GetRootWindow();
    ASSERT_EQ(first->getParent(), Canvas(1));

    resource->Setup(Layout("Second"));
    CEGUI::Window* second = resource->GetRootWindow();
    EXPECT_FALSE(CEGUI::WindowManager::getSingleton().isAlive(first));
    ASSERT_TRUE(orvo_test::UpdateUntil(
        [&] {
            const auto a = GadgetOf<GuiGadget>(resource->id, 0);
            const auto b = GadgetOf<GuiGadget>(resource->id, 1);
            return a && b && a->window == second && b->window == second;
        },
        60000));
    EXPECT_NE(second->getParent(), nullptr);
    EXPECT_TRUE(second->getParent() == Canvas(0) || second->getParent() == Canvas(1));
    for (int frame = 0; frame < 3; ++frame)
        orvo::Update();
    for (size_t area = 0; area < 2; ++area)
        areas[area]->gadgetManager->Remove(resource->id);
    EXPECT_EQ(second->getParent(), nullptr);
}

} // namespace
