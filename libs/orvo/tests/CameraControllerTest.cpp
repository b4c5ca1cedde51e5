// The camera controller over four scenes in a 2 x 2 layout of 100-pixel
// areas, judged by what each drag does to the cameras. No window: the
// controller's redraw request reaches an engine that was never started.
#include <orvo/core/Camera.h>
#include <orvo/core/CameraController.h>
#include <orvo/core/Engine.h>

#include <orvo_draw/Scene.h>

#include <kbr/tests/support/LogRecorder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using Pose = orvo::Camera::Pose;

// Bit flags for the button and key state passed to ActivateSceneUnderMouse. The first test's table
// shows that only an exact set picks a mode: kLeft rotates, kMiddle moves, kLeft | kControl rolls
// and kRight dollies. An extra bit such as kShift, or a button whose own bit is missing from the
// set, starts nothing.
constexpr uint32_t kLeft = 0x1, kRight = 0x2, kShift = 0x4, kControl = 0x8, kMiddle = 0x10;

// The equality is exact on purpose: grouped cameras must carry the same values bit for bit, so a
// view recomputed with different rounding counts as different.
bool SameView(const orvo::Camera& a, const orvo::Camera& b)
{
    return a.GetViewMatrix().matrix == b.GetViewMatrix().matrix && a.GetTarget() == b.GetTarget();
}

// What a drag did to a camera, told apart by what each motion keeps.
std::string Classify(const Pose& before, const glm::vec3& forwardBefore, const orvo::Camera& camera)
{
    const Pose after = camera.GetPose();
    // Each flag means a change larger than 1e-5, so float noise from an update that moves nothing
    // still reads as unchanged.
    const bool target = glm::distance(after.target, before.target) > 1e-5f;
    const bool position = glm::distance(after.position, before.position) > 1e-5f;
    const bool forward = glm::distance(camera.GetForward(), forwardBefore) > 1e-5f;
    const bool up = glm::distance(after.up, before.up) > 1e-5f;
    if (!target && !position && !forward && !up)
        return "none";
    // An orbit keeps the target but moves both the eye and the view direction.
    if (!target && position && forward)
        return "rotate";
    // A roll turns only up, about an unchanged view direction.
    if (!target && !position && !forward && up)
        return "roll";
    // When the target moves but the direction stays, the eye's step tells dolly from pan. A dolly
    // step runs along the old forward (cosine above 0.9999, either sign); a pan step runs across
    // it.
    if (target && !forward) {
        const glm::vec3 step = glm::normalize(after.position - before.position);
        return std::abs(glm::dot(step, forwardBefore)) > 0.9999f ? "dolly" : "move";
    }
    // Anything else, such as a target and a view that both change, is reported as "other", so no
    // expected case matches it.
    return "other";
}

// Four 100-by-100 areas with one camera each, in the same index order in scenes, cameras and both
// counters.
class CameraControllerTest : public ::testing::Test
{
protected:
    orvo::CameraController controller;
    std::vector<std::shared_ptr<orvo::draw::Scene>> scenes;
    std::vector<std::shared_ptr<orvo::Camera>> cameras;
    std::vector<int> notifications;
    std::vector<int> redraws;

    void SetUp() override
    {
        // i % 2 * 100 and i / 2 * 100 give the corners (0, 0), (100, 0), (0, 100) and (100, 100).
        // Area 1 is the top right one, spanning x 100 to 200 and y 0 to 100.
        for (int i = 0; i < 4; ++i)
            Add(i % 2 * 100, i / 2 * 100);
    }

    // A scene and camera posed apart from the others, with a counter of its
    // change notifications and of the redraws the controller asked for in them.
    void Add(int x, int y)
    {
        const auto scene = std::make_shared<orvo::draw::Scene>(x, y, 100, 100);
        const auto camera = std::make_shared<orvo::Camera>(scene.get());
        // This is the index the new camera gets. Camera k looks at (k, 0, 0) from (k + 1, 3, 4),
        // so all share the offset (1, 3, 4) and the distance sqrt(26), but no two share a target.
        const float k = static_cast<float>(scenes.size());
        camera->SetPose(Pose{glm::vec3(k, 0.0f, 0.0f), glm::vec3(k + 1.0f, 3.0f, 4.0f), glm::vec3(0.0f, 1.0f, 0.0f)});
        controller.AddScene(scene, camera);
        const size_t index = cameras.size();
        notifications.push_back(0);
        redraws.push_back(0);
        // Subscribed after the controller, so its request is already made.
        camera->SubscribeChange([this, index] {
            ++notifications[index];
            // Each notification reads and then clears the engine's flag, so it counts only a
            // request made since the previous notification. redraws[i] can equal notifications[i]
            // only if every change asked for its own redraw.
            bool& redraw = orvo::Engine::Instance().state.redraw;
            redraws[index] += redraw ? 1 : 0;
            redraw = false;
        });
        scenes.push_back(scene);
        cameras.push_back(camera);
    }

    // The position before the latest move is what picks the scene.
    void Hover(float x, float y)
    {
        controller.InjectMouseMove(x, y);
        // The second move to the same point makes (x, y) the position before the latest move,
        // whatever the cursor did earlier.
        controller.InjectMouseMove(x, y);
    }

    void ResetCounts()
    {
        std::fill(notifications.begin(), notifications.end(), 0);
        std::fill(redraws.begin(), redraws.end(), 0);
        // The engine flag is cleared too, so a request left over from setup is not counted by the
        // first notification.
        orvo::Engine::Instance().state.redraw = false;
    }
};

TEST_F(CameraControllerTest, ButtonAndExactKeysChooseTheMode)
{
    struct Case
    {
        CEGUI::MouseButton button;
        uint32_t keys;
        glm::vec2 press;
        const char* expected;
    };
    // The press at (130, 40) lies in area 1, and (230, 40) lies right of every area's x range.
    const Case cases[] = {
        {CEGUI::LeftButton, kLeft, {130, 40}, "rotate"},
        {CEGUI::MiddleButton, kMiddle, {130, 40}, "move"},
        {CEGUI::LeftButton, kLeft | kControl, {130, 40}, "roll"},
        {CEGUI::RightButton, kRight, {130, 40}, "dolly"},
        {CEGUI::LeftButton, kLeft | kShift, {130, 40}, "none"},
        {CEGUI::LeftButton, kLeft | kRight, {130, 40}, "none"},
        {CEGUI::MiddleButton, kMiddle | kLeft, {130, 40}, "none"},
        {CEGUI::RightButton, kLeft, {130, 40}, "none"},
        {CEGUI::LeftButton, kLeft, {230, 40}, "none"}, // outside every area
    };
    for (const Case& c : cases) {
        Hover(c.press.x, c.press.y);
        std::vector<Pose> before;
        std::vector<glm::vec3> forward;
        for (const auto& camera : cameras) {
            before.push_back(camera->GetPose());
            forward.push_back(camera->GetForward());
        }
        controller.ActivateSceneUnderMouse(c.button, c.keys);
        // Each drag goes 12 pixels right and 9 up from the press; only camera 1 may change.
        controller.InjectMouseMove(c.press.x + 12.0f, c.press.y - 9.0f);
        const std::string expected = c.expected;
        for (size_t i = 0; i < cameras.size(); ++i)
            EXPECT_EQ(Classify(before[i], forward[i], *cameras[i]), i == 1 ? expected : "none")
                << "button " << c.button << " keys " << c.keys << " camera " << i;
        // DeactivateArea yields the index of the area whose drag it ended, or nothing when no drag
        // was running. The "none" cases must therefore also show that no drag began.
        const std::optional<uint32_t> ended = controller.DeactivateArea();
        EXPECT_EQ(ended, expected == "none" ? std::nullopt : std::optional<uint32_t>(1)) << expected;
    }
}

TEST_F(CameraControllerTest, ThePositionBeforeTheLatestMovePicksTheArea)
{
    struct Case
    {
        glm::vec2 before, latest;
        std::optional<uint32_t> area;
    };
    // 99.9 truncates to 99 and stays in area 0. 100 is the first column and row of area 3. y 200
    // is one past the last row of areas 2 and 3. In each case the latest point differs from the
    // deciding one.
    const Case cases[] = {
        {{50, 50}, {150, 50}, 0},
        {{150, 50}, {50, 50}, 1},
        {{50, 150}, {150, 150}, 2},
        {{100, 100}, {50, 50}, 3},   // left and top edges belong to the area
        {{99.9f, 50}, {150, 50}, 0}, // truncated
        {{250, 50}, {50, 50}, std::nullopt},
        {{50, 200}, {50, 50}, std::nullopt}, // bottom edge belongs to none
    };
    for (const Case& c : cases) {
        controller.InjectMouseMove(c.before.x, c.before.y);
        controller.InjectMouseMove(c.latest.x, c.latest.y);
        controller.ActivateSceneUnderMouse(CEGUI::LeftButton, kLeft);
        EXPECT_EQ(controller.DeactivateArea(), c.area) << c.before.x << ", " << c.before.y;
    }
}

TEST_F(CameraControllerTest, ASecondPressAndTheWheelWaitForTheDragToEnd)
{
    Hover(50, 50);
    // A left drag starts on area 0. The middle press on area 1 while it runs must not take over,
    // so the later move still rotates camera 0 and leaves camera 1 alone.
    controller.ActivateSceneUnderMouse(CEGUI::LeftButton, kLeft);
    Hover(150, 50);
    controller.ActivateSceneUnderMouse(CEGUI::MiddleButton, kMiddle);
    const Pose before = cameras[0]->GetPose();
    const glm::vec3 forward = cameras[0]->GetForward();
    const Pose other = cameras[1]->GetPose();
    const float distance = glm::distance(other.target, other.position);
    // The wheel is refused while a drag runs and reports no area.
    EXPECT_EQ(controller.ZoomSceneUnderMouse(1.0f), std::nullopt);
    controller.InjectMouseMove(170, 60);
    EXPECT_EQ(Classify(before, forward, *cameras[0]), "rotate");
    EXPECT_EQ(cameras[1]->GetPose().position, other.position);
    // The first call ends the drag on area 0; the second finds none left.
    EXPECT_EQ(controller.DeactivateArea(), 0u);
    EXPECT_EQ(controller.DeactivateArea(), std::nullopt);

    // Idle: the wheel zooms the area under the mouse by a tenth per step.
    Hover(150, 50);
    // One wheel step of 1 shortens camera 1's eye-to-target distance by a tenth, from sqrt(26) to
    // 0.9 * sqrt(26).
    EXPECT_EQ(controller.ZoomSceneUnderMouse(1.0f), 1u);
    EXPECT_NEAR(glm::distance(cameras[1]->GetTarget(), cameras[1]->GetPosition()), distance * 0.9f, 1e-5f);
    // (250, 50) lies right of every area, so nothing zooms.
    Hover(250, 50);
    EXPECT_EQ(controller.ZoomSceneUnderMouse(1.0f), std::nullopt);
}

TEST_F(CameraControllerTest, SensitivityScalesTheRotation)
{
    const float initial = controller.GetCameraSensitivity();
    controller.SetMouseSensitivity(0.5f);
    // Before any call, the controller already uses the scale that a user setting of 0.5 gives. The
    // getter reports that value within one float step of 0.5.
    EXPECT_EQ(controller.GetCameraSensitivity(), initial) << "the initial scale is the one of 0.5";
    EXPECT_LE(std::abs(controller.GetCameraSensitivity() - 0.5f), std::nextafter(0.5f, 1.0f) - 0.5f);

    struct Case
    {
        float user;
        float scale;
    };
    // The three pairs lie on the line scale = 0.2 + 1.6 * user: 0 gives 0.2, 0.5 gives 1.0 and 1
    // gives 1.8.
    for (const Case c : {Case{0.0f, 0.2f}, Case{0.5f, 1.0f}, Case{1.0f, 1.8f}}) {
        controller.SetMouseSensitivity(c.user);
        // (20, 50) lies in area 0, so camera 0 turns.
        Hover(20, 50);
        const glm::vec3 forward = cameras[0]->GetForward();
        controller.ActivateSceneUnderMouse(CEGUI::LeftButton, kLeft);
        controller.InjectMouseMove(60, 50); // 40 pixels across
        controller.DeactivateArea();
        // Clamping keeps a dot product rounded just past 1 from making acos NaN.
        const float angle = std::acos(glm::clamp(glm::dot(forward, cameras[0]->GetForward()), -1.0f, 1.0f));
        // 40 pixels at 0.005 radians each, times the scale, give 0.04, 0.2 and 0.36 radians for
        // the three settings.
        EXPECT_NEAR(angle, 40.0f * 0.005f * c.scale, 1e-4f) << "user " << c.user;
    }
}

TEST_F(CameraControllerTest, GroupedCamerasShowOneViewWithOneRedrawPerChange)
{
    // Joining the group at once copies the view of its smallest member, camera 0, onto camera 2.
    controller.SetCameraGroup({0, 2});
    EXPECT_TRUE(SameView(*cameras[2], *cameras[0])) << "the smallest member's view, at once";
    const Pose untouched = cameras[1]->GetPose();
    ResetCounts();

    // (50, 150) lies in area 2, so the drag turns camera 2 and camera 0 must follow it.
    Hover(50, 150);
    controller.ActivateSceneUnderMouse(CEGUI::LeftButton, kLeft);
    controller.InjectMouseMove(80, 130);
    controller.DeactivateArea();
    EXPECT_TRUE(SameView(*cameras[0], *cameras[2]));
    EXPECT_FALSE(SameView(*cameras[0], *cameras[3]));
    EXPECT_EQ(cameras[1]->GetPose().position, untouched.position);
    EXPECT_GT(notifications[2], 0);
    EXPECT_EQ(redraws[2], notifications[2]) << "one redraw per change";
    EXPECT_EQ(notifications[0], 0) << "the copy starts no round of its own";
    EXPECT_EQ(notifications[1] + notifications[3], 0);

    // A program call moves the group too.
    cameras[0]->Zoom(0.5f);
    // A change made by calling a member directly, not by a drag, also reaches the other member.
    EXPECT_TRUE(SameView(*cameras[2], *cameras[0]));

    // A new group replaces the old one and again copies its smallest member, camera 1, onto camera
    // 3.
    controller.SetCameraGroup({1, 3});
    EXPECT_TRUE(SameView(*cameras[3], *cameras[1]));
    EXPECT_EQ(controller.GetCameraGroup(), (std::set<uint32_t>{1, 3}));
}

TEST_F(CameraControllerTest, GroupMembersWithoutAnAreaAreLeftOut)
{
    orvo_test::LogRecorder log;
    // Only four areas exist, so 9 is dropped with exactly one warning and 1 stays alone in the
    // group.
    controller.SetCameraGroup({1, 9});
    EXPECT_EQ(controller.GetCameraGroup(), (std::set<uint32_t>{1}));
    EXPECT_EQ(log.Count(utils::LogEntry::Type::Warning, "Camera group member 9 has no view area and is left out.",
                        "orvo::CameraController::SetCameraGroup"),
              1u)
        << log.Dump();
    // An empty set leaves no group at all.
    controller.SetCameraGroup({});
    EXPECT_TRUE(controller.GetCameraGroup().empty());
}

// A layout chosen during a drag adds and removes areas; the drag once held a
// pointer into the list of entries.
TEST_F(CameraControllerTest, DragSurvivesAddedAreasAndEndsWithItsOwn)
{
    Hover(150, 50);
    // A middle drag (a pan) starts on area 1. Then five more areas are added along the top at x
    // 300 to 700; they become areas 4 to 8.
    controller.ActivateSceneUnderMouse(CEGUI::MiddleButton, kMiddle);
    for (int i = 0; i < 5; ++i)
        Add(300 + i * 100, 0);
    const glm::vec3 target = cameras[1]->GetTarget();
    controller.InjectMouseMove(140, 60);
    controller.InjectMouseMove(130, 70);
    // The pan still reaches camera 1 after the list of areas grew.
    EXPECT_GT(glm::distance(cameras[1]->GetTarget(), target), 1e-4f);
    EXPECT_EQ(controller.DeactivateArea(), 1u);

    // Removing the dragged area ends the drag; more than there are removes all.
    Hover(350, 50);
    // (350, 50) lies in area 4, the first of the added ones.
    controller.ActivateSceneUnderMouse(CEGUI::MiddleButton, kMiddle);
    // Five of the nine entries go, the dragged area 4 among them. The next move therefore changes
    // nothing, and no drag is left to end.
    controller.RemoveScenes(5);
    const Pose before = cameras[4]->GetPose();
    controller.InjectMouseMove(360, 60);
    EXPECT_EQ(cameras[4]->GetPose().position, before.position);
    EXPECT_EQ(controller.DeactivateArea(), std::nullopt);

    controller.SetCameraGroup({0, 3});
    // The group is still set to {0, 3} when every entry is removed. Afterwards nothing is under
    // the mouse for the wheel, and camera 0 keeps no link to the redraw flag or to camera 3.
    controller.RemoveScenes(100);
    Hover(50, 50);
    EXPECT_EQ(controller.ZoomSceneUnderMouse(1.0f), std::nullopt);
    ResetCounts();
    cameras[0]->Zoom(0.5f); // its entry is gone: no redraw, no group
    EXPECT_EQ(redraws[0], 0);
    EXPECT_EQ(notifications[3], 0);
}

// The controller is destroyed first. Afterwards a change of its former camera must not reach it or
// ask the engine for a redraw.
TEST(CameraControllerLifetimeTest, CamerasOutliveTheirController)
{
    const auto scene = std::make_shared<orvo::draw::Scene>(0, 0, 100, 100);
    const auto camera = std::make_shared<orvo::Camera>(scene.get());
    {
        orvo::CameraController controller;
        controller.AddScene(scene, camera);
    }
    orvo::Engine::Instance().state.redraw = false;
    camera->Zoom(0.5f);
    EXPECT_FALSE(orvo::Engine::Instance().state.redraw);
}

} // namespace
