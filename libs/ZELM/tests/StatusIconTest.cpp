// Status icon and wait circles: turns against the toolkit's own quaternions.
#include "TestUtil.h"

#include <ZELM/src/StatusIcon.h>
#include <ZELM/src/WaitCircle.h>

#include <gtest/gtest.h>

namespace {

using zelm::StatusIcon;

// Component-wise within 1e-6; a quaternion and its negation describe the same turn, but the
// negation would fail this check.
void ExpectRotation(const CEGUI::Quaternion& expected, const CEGUI::Quaternion& actual)
{
    EXPECT_NEAR(expected.d_w, actual.d_w, 1e-6);
    EXPECT_NEAR(expected.d_x, actual.d_x, 1e-6);
    EXPECT_NEAR(expected.d_y, actual.d_y, 1e-6);
    EXPECT_NEAR(expected.d_z, actual.d_z, 1e-6);
}

// A turn of the given radians about z alone, the only axis these tests expect the widgets to spin
// on.
CEGUI::Quaternion Turn(float radians)
{
    return CEGUI::Quaternion::eulerAnglesRadians(0, 0, radians);
}

std::string Prop(const CEGUI::Window* w, const char* name)
{
    return w->getProperty(name).c_str();
}

class StatusIconTest : public ::testing::Test
{
protected:
    StatusIcon* MakeIcon() { return static_cast<StatusIcon*>(gui.Make("DarkOrvo/StatusIcon")); }
    zelm_test::NullGui gui;
};

TEST_F(StatusIconTest, SpinsWhileBusyInStepsOfMoreThanTwoMilliseconds)
{
    StatusIcon* icon = MakeIcon();
    EXPECT_EQ(StatusIcon::None, icon->GetStatus());
    icon->SetStatus(StatusIcon::Busy);
    EXPECT_EQ("DarkOrvoImg/WaitCircle", Prop(icon, "Image"));
    // Busy turns at 10 radians a second: a 0.1 s update gives 1 radian.
    icon->update(0.1f);
    ExpectRotation(Turn(1.0f), icon->getRotation());

    // Reset so the next check sees only what the following update adds.
    icon->setRotation(CEGUI::Quaternion::IDENTITY);
    // 1 ms is below the 2 ms step, so there is no turn yet.
    icon->update(0.001f);
    ExpectRotation(CEGUI::Quaternion::IDENTITY, icon->getRotation());
    // Setting Busy again must not throw the millisecond away.
    icon->SetStatus(StatusIcon::Busy);
    // The held 1 ms plus 1.5 ms makes 2.5 ms, over the step, so the icon turns 0.0025 × 10 = 0.025
    // radians.
    icon->update(0.0015f);
    ExpectRotation(Turn(0.0025f * 10), icon->getRotation());

    icon->setRotation(CEGUI::Quaternion::IDENTITY);
    icon->update(0.0015f);
    ExpectRotation(CEGUI::Quaternion::IDENTITY, icon->getRotation());
    // The first 1.5 ms alone left it unturned; this second 1.5 ms makes 3 ms and a 0.03 radian
    // turn.
    icon->update(0.0015f);
    ExpectRotation(Turn(0.03f), icon->getRotation());
}

TEST_F(StatusIconTest, StatusChangesSetImageColourAndRotation)
{
    StatusIcon* icon = MakeIcon();
    icon->SetStatus(StatusIcon::Busy);
    icon->update(0.1f);
    // Leaving Busy resets the rotation and sets the success image and colour.
    icon->SetStatus(StatusIcon::Success);
    ExpectRotation(CEGUI::Quaternion::IDENTITY, icon->getRotation());
    EXPECT_EQ("Icons18px/check", Prop(icon, "Image"));
    EXPECT_EQ("FF11B252", zelm_test::ColourOf(icon, "Color"));

    icon->SetStatus(StatusIcon::Busy);
    icon->update(0.05f);
    ExpectRotation(Turn(0.5f), icon->getRotation());

    icon->SetStatus(StatusIcon::Failure);
    EXPECT_EQ("Icons18px/close", Prop(icon, "Image"));
    EXPECT_EQ("FFF23C50", zelm_test::ColourOf(icon, "Color"));
    ExpectRotation(CEGUI::Quaternion::IDENTITY, icon->getRotation());

    icon->SetStatus(StatusIcon::Success);
    // None clears the image but leaves the colour of the status before it.
    icon->SetStatus(StatusIcon::None);
    EXPECT_EQ("", Prop(icon, "Image"));
    EXPECT_EQ("FF11B252", zelm_test::ColourOf(icon, "Color"));

    icon->SetStatus(StatusIcon::Success);
    const std::string image = Prop(icon, "Image");
    const std::string colour = Prop(icon, "Color");
    // An out-of-range status is stored as given, but changes neither image nor colour and does not
    // spin.
    icon->SetStatus(static_cast<StatusIcon::Status>(7));
    EXPECT_EQ(7, icon->GetStatus());
    EXPECT_EQ(image, Prop(icon, "Image"));
    EXPECT_EQ(colour, Prop(icon, "Color"));
    icon->update(0.1f);
    ExpectRotation(CEGUI::Quaternion::IDENTITY, icon->getRotation());
}

TEST_F(StatusIconTest, WaitCirclesTurnAtTheirOwnSpeed)
{
    struct Case
    {
        const char* type;
        float radians;
    };
    // The large circle turns at half the speed: 0.05 s gives 0.5 radians for the small one and
    // 0.25 for the large.
    for (const Case& c : {Case{"DarkOrvo/WaitCircle", 0.5f}, Case{"DarkOrvo/WaitCircleLarge", 0.25f}}) {
        SCOPED_TRACE(c.type);
        CEGUI::Window* circle = gui.Make(c.type);
        circle->update(0.05f);
        ExpectRotation(Turn(c.radians), circle->getRotation());
        // A tiny step still turns a wait circle.
        circle->update(0.001f);
        // 0.001 s is 0.02 of the first step, so the extra turn is radians × 0.02, composed onto
        // the first by quaternion product.
        ExpectRotation(Turn(c.radians) * Turn(c.radians * 0.02f), circle->getRotation());
    }
}

TEST_F(StatusIconTest, UpdatesOverTwoMillisecondsMarkTheGuiDirty)
{
    CEGUI::GUIContext& context = gui.Context();
    StatusIcon* icon = MakeIcon();
    icon->SetStatus(StatusIcon::Busy);
    CEGUI::Window* circle = gui.Make("DarkOrvo/WaitCircle");
    struct Case
    {
        CEGUI::Window* window;
        float step;
        bool dirty;
    };
    // The icon's held time carries across rows: 1 ms leaves the GUI clean, then the next 1.5 ms
    // adds up to 2.5 ms and turns it.
    const Case cases[] = {
        {icon, 0.001f, false},
        {icon, 0.0015f, true},
        {icon, 0.003f, true},
        // (A wait circle turns at every update, and any turn redraws.)
        {circle, 0.003f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // Drawing first clears the dirty flag, so the check after the update sees only what that
        // update did.
        context.draw();
        ASSERT_FALSE(context.isDirty());
        c.window->update(c.step);
        EXPECT_EQ(c.dirty, context.isDirty());
    }
}

} // namespace
