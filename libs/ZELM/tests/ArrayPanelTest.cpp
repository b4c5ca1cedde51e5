// The array panel's layout, properties and the safety of its subscriptions.
#include "TestUtil.h"

#include <ZELM/src/ArrayPanel.h>

#include <kbr/tests/support/LogRecorder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace {

using CEGUI::UDim;

// Each test gets its own log recorder and GUI; panels and children are created through the
// toolkit's window manager.
class ArrayPanelTest : public ::testing::Test
{
protected:
    // Width 200 pixels, attached to the root or the given parent before any child, so children
    // added later are laid out inside it.
    zelm::ArrayPanel* MakePanel(CEGUI::Window* parent = nullptr)
    {
        auto* panel = static_cast<zelm::ArrayPanel*>(CEGUI::WindowManager::getSingleton().createWindow(
            "DarkOrvo/ArrayPanel"));
        panel->setWidth(UDim(0, 200));
        (parent ? parent : gui.Root())->addChild(panel);
        return panel;
    }
    // An unparented plain window with an absolute pixel height, as the panel requires.
    static CEGUI::Window* Child(float height)
    {
        CEGUI::Window* child = CEGUI::WindowManager::getSingleton().createWindow("DefaultWindow");
        child->setHeight(UDim(0, height));
        return child;
    }
    // Y reads only the pixel offset of the position, and H reads the computed pixel height.
    static float Y(const CEGUI::Window* w) { return w->getPosition().d_y.d_offset; }
    static float H(const CEGUI::Window* w) { return w->getPixelSize().d_height; }

    // Declared before gui, so it is built first and destroyed last, and it also catches log
    // messages from the GUI's teardown.
    orvo_test::LogRecorder log;
    zelm_test::NullGui gui;
};

TEST_F(ArrayPanelTest, Layout)
{
    struct Case
    {
        const char* name;
        float padding;
        float spacing;
        std::vector<float> heights;
        std::vector<float> ys;
        float panelHeight;
    };
    // Children stack at the padding plus the earlier heights and spacings, and the panel is their
    // span plus twice the padding. With padding 5 and spacing 2, y = 5 and 5 + 20 + 2 = 27, and
    // the height is 27 + 30 + 5 = 62. No children gives 2 x 7 = 14.
    const Case cases[] = {
        {"no children", 7, 3, {}, {}, 14},
        {"two children", 5, 2, {20, 30}, {5, 27}, 62},
        {"one child, nothing around", 0, 9, {12}, {0}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zelm::ArrayPanel* panel = MakePanel();
        panel->SetPadding(c.padding);
        panel->SetElementSpacing(c.spacing);
        std::vector<CEGUI::Window*> children;
        for (float h : c.heights) {
            children.push_back(Child(h));
            panel->addChild(children.back());
        }
        for (size_t i = 0; i < children.size(); ++i) {
            EXPECT_EQ(c.ys[i], Y(children[i]));
            EXPECT_EQ(UDim(0, c.padding), children[i]->getXPosition());
            EXPECT_EQ(UDim(1, -2 * c.padding), children[i]->getWidth());
            EXPECT_EQ(c.heights[i], H(children[i]));
        }
        EXPECT_EQ(UDim(0, c.panelHeight), panel->getHeight());
    }
}

TEST_F(ArrayPanelTest, NothingMovesWithoutAutoLayoutUntilAsked)
{
    zelm::ArrayPanel* panel = MakePanel();
    // With auto layout off, padding, spacing, new children and a child resize move nothing;
    // turning it back on does not lay out either.
    panel->SetAutoUpdateLayoutEnabled(false);
    EXPECT_FALSE(panel->IsAutoUpdateLayoutEnabled());
    const UDim before = panel->getHeight();
    panel->SetPadding(5);
    panel->SetElementSpacing(2);
    CEGUI::Window* a = Child(20);
    CEGUI::Window* b = Child(30);
    panel->addChild(a);
    panel->addChild(b);
    a->setHeight(UDim(0, 25));
    EXPECT_EQ(before, panel->getHeight());
    EXPECT_EQ(0, Y(b));
    panel->SetAutoUpdateLayoutEnabled(true);
    EXPECT_EQ(before, panel->getHeight());
    EXPECT_EQ(0, Y(b));
    // Explicit layout uses a's new height: b at 5 + 25 + 2 = 32, panel height 32 + 30 + 5 = 67.
    panel->UpdateLayout();
    EXPECT_EQ(32, Y(b));
    EXPECT_EQ(UDim(0, 67), panel->getHeight());
}

TEST_F(ArrayPanelTest, RelativeHeightsAreRefused)
{
    zelm::ArrayPanel* panel = MakePanel();
    panel->SetPadding(5);
    for (float scale : {0.5f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(scale);
        CEGUI::Window* child = Child(0);
        child->setHeight(UDim(scale, 0));
        try {
            panel->addChild(child);
            ADD_FAILURE() << "accepted";
        } catch (const CEGUI::InvalidRequestException& e) {
            EXPECT_EQ("Child elements may not have a relative height.", std::string(e.getMessage().c_str()));
        }
        // A refused child stays out of the panel, which keeps its empty height 2 x 5 = 10; the
        // child must be destroyed here since nothing owns it.
        EXPECT_EQ(0u, panel->getChildCount());
        EXPECT_EQ(UDim(0, 10), panel->getHeight());
        CEGUI::WindowManager::getSingleton().destroyWindow(child);
    }
    panel->addChild(Child(40));
    EXPECT_EQ(UDim(0, 50), panel->getHeight());
}

TEST_F(ArrayPanelTest, HiddenChildKeepsItsSlotAndVisibilityChangesLayOut)
{
    zelm::ArrayPanel* panel = MakePanel();
    CEGUI::Window* a = Child(20);
    CEGUI::Window* b = Child(30);
    panel->addChild(a);
    panel->addChild(b);
    a->hide();
    // Default padding and spacing are zero here, so b sits right after a's 20 pixels even while a
    // is hidden.
    EXPECT_EQ(20, Y(b));
    EXPECT_EQ(UDim(0, 50), panel->getHeight());
    // Moved by hand, then shown: the show lays out again.
    b->setYPosition(UDim(0, 99));
    a->show();
    EXPECT_EQ(20, Y(b));
}

TEST_F(ArrayPanelTest, ChildResizingDuringLayoutIsLaidOutAgainAndEnds)
{
    zelm::ArrayPanel* panel = MakePanel();
    CEGUI::Window* a = Child(20);
    CEGUI::Window* b = Child(30);
    panel->addChild(a);
    panel->addChild(b);
    // A child that grows once when it is first moved, as a wrapping text would.
    int grown = 0;
    a->subscribeEvent(CEGUI::Element::EventMoved, [&](const CEGUI::EventArgs&) {
        if (grown++ == 0)
            a->setHeight(UDim(0, 45));
        return true;
    });
    // Padding 1 moves a from 0 to 1, and its Moved handler grows it to 45 once. The panel then
    // lays out again: b at 1 + 45 = 46, height 46 + 30 + 1 = 77. The counter stops the growth, so
    // layout ends.
    panel->SetPadding(1);
    EXPECT_EQ(46, Y(b));
    EXPECT_EQ(UDim(0, 77), panel->getHeight());
}

TEST_F(ArrayPanelTest, NestedPanelGrowsTheOuterOne)
{
    zelm::ArrayPanel* outer = MakePanel();
    outer->SetPadding(2);
    zelm::ArrayPanel* inner = MakePanel(outer);
    inner->SetPadding(3);
    CEGUI::Window* after = Child(10);
    outer->addChild(after);
    CEGUI::Window* leaf = Child(10);
    inner->addChild(leaf);
    // Inner is 3 + 10 + 3 = 16 and sits at 2, so after lands at 18. leaf at 40 makes inner 46,
    // after 48 and outer 48 + 10 + 2 = 60.
    EXPECT_EQ(UDim(0, 16), inner->getHeight());
    EXPECT_EQ(18, Y(after));
    leaf->setHeight(UDim(0, 40));
    EXPECT_EQ(UDim(0, 46), inner->getHeight());
    EXPECT_EQ(48, Y(after));
    EXPECT_EQ(UDim(0, 60), outer->getHeight());
}

TEST_F(ArrayPanelTest, PropertiesAndValues)
{
    zelm::ArrayPanel* panel = MakePanel();
    // The value passes through float storage, so 0.1 reads back as float 0.1 widened to double.
    panel->SetPadding(0.1);
    EXPECT_EQ(static_cast<double>(0.1f), panel->GetPadding());
    panel->SetElementSpacing(0.1);
    EXPECT_EQ(static_cast<double>(0.1f), panel->GetElementSpacing());

    panel->setProperty("Padding", "5");
    EXPECT_EQ(5.0, panel->GetPadding());
    // Set by property string; with no children, the height is 2 x 5.
    EXPECT_EQ(UDim(0, 10), panel->getHeight());

    struct Row
    {
        const char* name;
        const char* help;
    };
    for (const Row& r : {Row{"Padding", "Property to get/set the empty space near borders of panel. Value is a float."},
                         Row{"ElementSpacing",
                             "Property to get/set the empty between individual array elements. Value is a float."}}) {
        SCOPED_TRACE(r.name);
        const CEGUI::Property* p = panel->getPropertyInstance(r.name);
        // Help texts are pinned verbatim.
        EXPECT_EQ(r.help, std::string(p->getHelp().c_str()));
        EXPECT_EQ("double", std::string(p->getDataType().c_str()));
        EXPECT_EQ("DarkOrvo/ArrayPanel", std::string(p->getOrigin().c_str()));
        EXPECT_TRUE(p->isWritable());
        EXPECT_TRUE(p->doesWriteXML());
    }

    // Written to a layout and loaded again.
    panel->setName("saved");
    panel->SetElementSpacing(3);
    std::ostringstream layout;
    // Round trip through layout XML; the cast checks that this class built the loaded window, and
    // the padding 5 set earlier must survive.
    CEGUI::WindowManager::getSingleton().writeLayoutToStream(*panel, layout);
    CEGUI::Window* loaded =
        CEGUI::WindowManager::getSingleton().loadLayoutFromString(layout.str().c_str());
    auto* copy = dynamic_cast<zelm::ArrayPanel*>(loaded);
    ASSERT_NE(nullptr, copy) << layout.str();
    EXPECT_EQ(5.0, copy->GetPadding());
    EXPECT_EQ(3.0, copy->GetElementSpacing());
    CEGUI::WindowManager::getSingleton().destroyWindow(loaded);
}

// Subscriptions a panel made on a child must not outlive the child's stay in
// the panel, nor the panel (the sanitizer pass catches a call into a freed one).
TEST_F(ArrayPanelTest, RemovedOrOrphanedChildrenNeverCallIntoTheirFormerPanel)
{
    CEGUI::WindowManager& wm = CEGUI::WindowManager::getSingleton();
    zelm::ArrayPanel* panel = MakePanel();
    CEGUI::Window* a = Child(20);
    CEGUI::Window* b = Child(30);
    panel->addChild(a);
    panel->addChild(b);
    // After removal b moves up to 0 and the panel shrinks to 30; later changes to a, and moving b
    // by hand, must leave both alone.
    panel->removeChild(a);
    EXPECT_EQ(0, Y(b));
    const UDim height = panel->getHeight();
    EXPECT_EQ(UDim(0, 30), height);
    b->setYPosition(UDim(0, 7));
    a->setHeight(UDim(0, 80));
    a->hide();
    a->show();
    EXPECT_EQ(height, panel->getHeight());
    EXPECT_EQ(7, Y(b));

    zelm::ArrayPanel* doomed = MakePanel();
    CEGUI::Window* orphan = Child(10);
    doomed->addChild(orphan);
    doomed->removeChild(orphan);
    // Destroying doomed and cleaning the dead pool frees it, so resizing or hiding orphan
    // afterwards would reach freed memory if any subscription survived.
    wm.destroyWindow(doomed);
    wm.cleanDeadPool();
    orphan->setHeight(UDim(0, 33));
    orphan->hide();
    wm.destroyWindow(orphan);
    wm.destroyWindow(a);
    for (const auto& m : log.Messages())
        EXPECT_NE(utils::LogEntry::Error, m.type) << m.message;
}

} // namespace
