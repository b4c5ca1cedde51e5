// The controller driven through its handlers with the window library's codes;
// the real-input path (a window and xdotool) is in VisualCameraControllerInputTest.

#include <orvo_draw/Scene.h>
#include <orvo_draw/VisualCameraController.h>

#include "TestUtil.h"

#include <kbr/Window.h>
#include <kbr/tests/support/GlTest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <set>
#include <thread>
#include <vector>

using orvo::draw::CameraMode;
using orvo::draw::Scene;
using orvo::draw::VisualCamera;
using orvo_draw_test::VecNear;

namespace {

// Opens the handlers, as the window's dispatch would call them.
class Driven : public orvo::draw::VisualCameraController
{
public:
    using VisualCameraController::OnKeyDown;
    using VisualCameraController::OnKeyUp;
    using VisualCameraController::OnMouseDown;
    using VisualCameraController::OnMouseMove;
    using VisualCameraController::OnMouseUp;
    using VisualCameraController::OnMouseWheel;

    std::vector<unsigned> notified;
    Driven()
    {
        SubscribeEventCameraChanged([this](unsigned index) { notified.push_back(index); });
    }
    // The hit test reads the position before the latest move: arrive twice.
    void Press(float x, float y, int button, int mods = 0)
    {
        OnMouseMove(x, y);
        OnMouseMove(x, y);
        OnMouseDown(button, mods);
    }
};

constexpr int LEFT = 0, RIGHT = 1, MIDDLE = 2;
constexpr int SHIFT = 1, CONTROL = 2;

// Three 100 x 100 scenes side by side, cameras 4 units from the origin.
std::vector<std::shared_ptr<Scene>> ThreeScenes()
{
    std::vector<std::shared_ptr<Scene>> scenes;
    for (int i = 0; i < 3; ++i) {
        auto scene = std::make_shared<Scene>(i * 100, 0, 100, 100);
        scene->GetCamera()->SetPositionAndLookAt({1.0f, 2.0f, 4.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
        scenes.push_back(scene);
    }
    return scenes;
}

struct View
{
    glm::vec3 position, forward, up;
};
View ViewOf(VisualCamera& camera)
{
    return {camera.GetPosition(), camera.GetForward(), camera.GetUp()};
}
::testing::AssertionResult SameView(const View& a, const View& b, float tolerance = 1e-6f)
{
    if (auto r = VecNear(a.position, b.position, tolerance); !r)
        return r << " (position)";
    if (auto r = VecNear(a.forward, b.forward, tolerance); !r)
        return r << " (forward)";
    if (auto r = VecNear(a.up, b.up, tolerance); !r)
        return r << " (up)";
    return ::testing::AssertionSuccess();
}

// Where a world point shows in window pixels (y downward), by glm's own projection.
glm::vec2 WindowPixel(Scene& scene, const glm::vec3& world)
{
    const auto& v = scene.GetViewport();
    const float w = static_cast<float>(static_cast<int>(v.width));
    const float h = static_cast<float>(static_cast<int>(v.height));
    const glm::vec3 p = glm::project(world, scene.GetViewMat().matrix, scene.GetProjectionMat().matrix,
                                     glm::vec4(0.0f, 0.0f, w, h));
    return {static_cast<float>(v.left) + p.x, static_cast<float>(v.top) + h - p.y};
}

// The world point under a window pixel at distance d from the eye, by glm's unprojection.
glm::vec3 UnderPixel(Scene& scene, const glm::vec2& pixel, float d)
{
    const auto& v = scene.GetViewport();
    const float w = static_cast<float>(static_cast<int>(v.width));
    const float h = static_cast<float>(static_cast<int>(v.height));
    const glm::vec3 near = glm::unProject(glm::vec3(pixel.x - v.left, h - (pixel.y - v.top), 0.0f),
                                          scene.GetViewMat().matrix, scene.GetProjectionMat().matrix,
                                          glm::vec4(0.0f, 0.0f, w, h));
    const glm::vec3 eye = scene.GetCamera()->GetPosition();
    return eye + glm::normalize(near - eye) * d;
}

} // namespace

TEST(VisualCameraController, BindingsChooseTheGestureAndTheReleaseNotifiesOnce)
{
    enum Kind { NONE, ROTATE, MOVE, ROLL, DOLLY };
    struct Case
    {
        int button, mods;
        Kind kind;
    };
    const Case cases[] = {
        {LEFT, 0, ROTATE}, {LEFT, SHIFT, NONE}, {LEFT, CONTROL, ROLL}, {MIDDLE, 0, MOVE},
        {RIGHT, 0, DOLLY}, {RIGHT, CONTROL, NONE}, {MIDDLE, SHIFT, NONE}, {LEFT, CONTROL | SHIFT, NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << " mods " << c.mods);
        Driven controller;
        auto scenes = ThreeScenes();
        controller.SetScenes(scenes);
        VisualCamera& camera = *scenes[1]->GetCamera();
        const View before = ViewOf(camera);
        const glm::vec3 poi = controller.GetCameraPoi(1);
        controller.Press(130, 20, c.button, c.mods);
        controller.OnMouseMove(160, 35);
        const View after = ViewOf(camera);
        switch (c.kind) {
        case NONE: EXPECT_TRUE(SameView(after, before)); break;
        case ROTATE:
            EXPECT_GT(glm::length(after.forward - before.forward), 1e-3f);
            EXPECT_EQ(controller.GetCameraPoi(1), poi);
            break;
        case MOVE:
            EXPECT_TRUE(VecNear(after.forward, before.forward, 1e-6f));
            EXPECT_TRUE(VecNear(after.position - before.position, controller.GetCameraPoi(1) - poi, 1e-5f));
            EXPECT_GT(glm::length(after.position - before.position), 1e-3f);
            break;
        case ROLL:
            EXPECT_TRUE(VecNear(after.position, before.position, 0.0f));
            EXPECT_TRUE(VecNear(after.forward, before.forward, 1e-6f));
            EXPECT_GT(glm::length(after.up - before.up), 1e-3f);
            break;
        case DOLLY:
            // 15 pixels down: 0.015 backwards.
            EXPECT_TRUE(VecNear(after.position, before.position - 0.015f * before.forward, 1e-6f));
            break;
        }
        // A second button during the drag is ignored; releasing either ends it.
        if (c.kind != NONE)
            controller.OnMouseDown(c.button == LEFT ? RIGHT : LEFT, 0);
        controller.OnMouseUp(RIGHT, 0);
        controller.OnMouseUp(LEFT, 0);
        EXPECT_EQ(controller.notified, c.kind == NONE ? std::vector<unsigned>{} : std::vector<unsigned>{1});
        // Outside every scene nothing starts.
        controller.Press(350, 20, c.button, c.mods);
        controller.OnMouseUp(c.button, c.mods);
        EXPECT_EQ(controller.notified.size(), c.kind == NONE ? 0u : 1u);
    }
}

TEST(VisualCameraController, OrbitDragsKeepTheDistanceAndLookAtThePointOfInterest)
{
    const struct
    {
        CameraMode mode;
        glm::vec3 axis; // zero: free up vector
    } cases[] = {
        {CameraMode::Orbit, glm::vec3(0.0f)},
        {CameraMode::OrbitPosZ, {0.0f, 0.0f, 1.0f}},
        {CameraMode::OrbitNegX, {-1.0f, 0.0f, 0.0f}},
        {CameraMode::OrbitPosY, {0.0f, 1.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Driven controller;
        auto scenes = ThreeScenes();
        controller.SetScenes(scenes);
        controller.SetCameraMode(0, c.mode);
        const glm::vec3 poi(0.5f, -0.25f, 0.125f);
        controller.SetCameraPoi(0, poi);
        VisualCamera& camera = *scenes[0]->GetCamera();
        const float distance = glm::length(camera.GetPosition() - poi);
        controller.Press(50, 50, LEFT);
        const glm::vec2 path[] = {{60, 52}, {75, 40}, {70, 80}, {20, 90}, {30, 10}};
        for (const glm::vec2& p : path) {
            controller.OnMouseMove(p.x, p.y);
            EXPECT_NEAR(glm::length(camera.GetPosition() - poi), distance, 1e-5f);
            const glm::mat4 lookAt = glm::lookAt(camera.GetPosition(), poi, camera.GetUp());
            EXPECT_TRUE(orvo_draw_test::MatNear(camera.GetViewMatrix().matrix, lookAt, 1e-5f));
            if (c.axis != glm::vec3(0.0f)) {
                const glm::vec3 f = camera.GetForward();
                const glm::vec3 expected = glm::normalize(c.axis - glm::dot(c.axis, f) * f);
                EXPECT_TRUE(VecNear(camera.GetUp(), expected, 1e-5f));
            }
        }
        controller.OnMouseUp(LEFT, 0);
    }
}

TEST(VisualCameraController, RollTurnsAboutTheViewportCentreOnlyInFreeAndOrbit)
{
    for (unsigned mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE(mode);
        Driven controller;
        auto scenes = ThreeScenes();
        controller.SetScenes(scenes);
        controller.SetCameraMode(1, static_cast<CameraMode>(mode));
        controller.SetCameraGroup({1, 2});
        VisualCamera& camera = *scenes[1]->GetCamera();
        const View before = ViewOf(camera);
        // Centre (150, 50): a quarter turn from right of it to above it.
        controller.Press(180, 50, LEFT, CONTROL);
        controller.OnMouseMove(150, 20);
        const View after = ViewOf(camera);
        if (mode <= 1) {
            // Counter-clockwise on a y-down screen is a negative angle for Roll.
            VisualCamera expected = *scenes[0]->GetCamera();
            expected.CopyView(camera);
            VisualCamera reference;
            reference.SetPositionAndLookAt({1.0f, 2.0f, 4.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
            if (mode == 0)
                reference.LookAt(reference.GetPosition() + before.forward, before.up);
            reference.Roll(-glm::half_pi<float>());
            EXPECT_TRUE(SameView(after, ViewOf(reference), 1e-5f));
        } else {
            EXPECT_TRUE(SameView(after, before));
        }
        // The group got the view in every case.
        EXPECT_TRUE(SameView(ViewOf(*scenes[2]->GetCamera()), after));
        // On the centre itself the angle is undefined: no roll.
        controller.OnMouseMove(150, 50);
        controller.OnMouseMove(170, 60);
        EXPECT_TRUE(SameView(ViewOf(camera), after));
    }
}

TEST(VisualCameraController, MoveDragKeepsTheSceneUnderTheMouseInEveryViewport)
{
    // Scene 0 at the window's corner, scene 1 beside it and lower down: the
    // positions handed to the projection must be relative to each viewport.
    auto left = std::make_shared<Scene>(0, 0, 120, 90);
    auto right = std::make_shared<Scene>(140, 30, 80, 100);
    for (auto* scene : {left.get(), right.get()})
        scene->GetCamera()->SetPositionAndLookAt({2.0f, 1.0f, 3.0f}, {0.0f, 0.5f, 0.0f}, {0.0f, 1.0f, 0.0f});
    Driven controller;
    controller.SetScenes({left, right});
    controller.SetCameraPoi(0, {0.0f, 0.5f, 0.0f});
    controller.SetCameraPoi(1, {0.0f, 0.5f, 0.0f});
    const struct
    {
        Scene* scene;
        unsigned index;
        glm::vec2 start;
        std::vector<glm::vec2> path;
    } cases[] = {
        {left.get(), 0, {60, 45}, {{70, 50}, {30, 20}, {100, 80}}},
        {right.get(), 1, {180, 80}, {{190, 85}, {150, 40}, {215, 125}}},
    };
    for (const auto& c : cases) {
        controller.Press(c.start.x, c.start.y, MIDDLE);
        glm::vec2 previous = c.start;
        for (const glm::vec2& current : c.path) {
            const glm::vec3 poi = controller.GetCameraPoi(c.index);
            const float d = glm::length(poi - c.scene->GetCamera()->GetPosition());
            const glm::vec3 held = UnderPixel(*c.scene, previous, d);
            const glm::vec3 poiBefore = poi;
            const glm::vec3 eyeBefore = c.scene->GetCamera()->GetPosition();
            controller.OnMouseMove(current.x, current.y);
            EXPECT_TRUE(VecNear(WindowPixel(*c.scene, held), current, 0.01f)) << c.index;
            // The point of interest moves with the eye.
            EXPECT_TRUE(VecNear(controller.GetCameraPoi(c.index) - poiBefore,
                                c.scene->GetCamera()->GetPosition() - eyeBefore, 1e-5f));
            previous = current;
        }
        controller.OnMouseUp(MIDDLE, 0);
    }
}

TEST(VisualCameraController, DollyDragAndWheelZoomTowardsThePointOfInterest)
{
    Driven controller;
    auto scenes = ThreeScenes();
    controller.SetScenes(scenes);
    VisualCamera& camera = *scenes[0]->GetCamera();
    const glm::vec3 forward = camera.GetForward();
    const glm::vec3 poi(0.0f);
    const float distance = glm::length(camera.GetPosition());
    // Dragging up 40 pixels moves 0.04 forward, and the point of interest with it.
    const glm::vec3 eye = camera.GetPosition();
    controller.Press(50, 60, RIGHT);
    controller.OnMouseMove(50, 20);
    controller.OnMouseUp(RIGHT, 0);
    EXPECT_TRUE(VecNear(camera.GetPosition(), eye + 0.04f * forward, 1e-5f));
    EXPECT_TRUE(VecNear(controller.GetCameraPoi(0), poi + 0.04f * forward, 1e-5f));
    EXPECT_NEAR(glm::length(controller.GetCameraPoi(0) - camera.GetPosition()), distance, 1e-5f);

    // Wheel from distance d: forward 0.9 d, backward 1.1 d, never closer than 0.0002.
    const struct
    {
        float from;
        double wheel;
        float to;
    } cases[] = {
        {1.0f, 1.0, 0.9f}, {1.0f, -1.0, 1.1f}, {1.0f, 0.0, 1.0f}, {0.0002f / 0.9f, 1.0, 0.0002f},
        {0.0002f, 1.0, 0.0002f}, {0.0001f, 1.0, 0.0002f}, {1.0f, 3.0, 0.9f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.wheel);
        const glm::vec3 target(0.25f, 0.5f, -1.0f);
        controller.SetCameraPoi(0, target);
        camera.SetPosition(target - c.from * camera.GetForward());
        controller.notified.clear();
        controller.OnMouseMove(10, 10);
        controller.OnMouseMove(10, 10);
        controller.OnMouseWheel(0.0, c.wheel);
        EXPECT_NEAR(glm::length(camera.GetPosition() - target), c.to, c.to * 1e-5f + 1e-7f);
        EXPECT_EQ(controller.notified, std::vector<unsigned>{0});
    }

    // Free mode: nothing moves, the subscribers still hear of it.
    controller.SetCameraMode(0, CameraMode::Free);
    const View before = ViewOf(camera);
    controller.notified.clear();
    controller.OnMouseWheel(0.0, 1.0);
    EXPECT_TRUE(SameView(ViewOf(camera), before, 0.0f));
    EXPECT_EQ(controller.notified, std::vector<unsigned>{0});

    // During a drag the wheel is ignored.
    controller.Press(10, 10, LEFT);
    controller.OnMouseWheel(0.0, 1.0);
    EXPECT_EQ(controller.notified.size(), 1u);
}

TEST(VisualCameraController, KeyboardFlightOnlyWhileADragIsHeldInFreeMode)
{
    const float dt = 2.0f;
    const float h = 0.05f * dt;
    const struct
    {
        std::vector<int> keys;
        glm::vec3 displacement; // in (right, up, forward)
        float roll;
    } cases[] = {
        {{87}, {0, 0, h}, 0.0f},   {{83}, {0, 0, -h}, 0.0f}, {{87, 83}, {0, 0, 0}, 0.0f},
        {{65}, {-h, 0, 0}, 0.0f},  {{68}, {h, 0, 0}, 0.0f},  {{32}, {0, h, 0}, 0.0f},
        {{342}, {0, -h, 0}, 0.0f}, {{81}, {0, 0, 0}, 0.8f},  {{69}, {0, 0, 0}, -0.8f},
        {{69, 81, 68}, {h, 0, 0}, 0.0f}, {{90, 256}, {0, 0, 0}, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keys.size() << " keys, first " << c.keys[0]);
        Driven controller;
        auto scenes = ThreeScenes();
        controller.SetScenes(scenes);
        VisualCamera& camera = *scenes[0]->GetCamera();
        for (int key : c.keys)
            controller.OnKeyDown(key, 0, false);
        const View start = ViewOf(camera);
        // Orbit mode, and Free mode without a drag: nothing.
        controller.Update(dt);
        controller.SetCameraMode(0, CameraMode::Free);
        controller.Update(dt);
        EXPECT_TRUE(SameView(ViewOf(camera), start, 0.0f));

        controller.Press(50, 50, LEFT);
        const glm::vec3 poi = controller.GetCameraPoi(0);
        controller.Update(dt);
        const glm::vec3 sum = c.displacement.x * camera.GetRight() + c.displacement.y * start.up +
                              c.displacement.z * start.forward;
        EXPECT_TRUE(VecNear(camera.GetPosition(), start.position + sum, 1e-5f));
        EXPECT_TRUE(VecNear(controller.GetCameraPoi(0), poi + sum, 1e-5f));
        VisualCamera rolled;
        rolled.CopyView(*scenes[1]->GetCamera());
        rolled.Roll(c.roll);
        EXPECT_TRUE(VecNear(camera.GetUp(), rolled.GetUp(), 1e-5f));
        controller.OnMouseUp(LEFT, 0);

        // Released keys fly nothing.
        for (int key : c.keys)
            controller.OnKeyUp(key, 0);
        controller.Press(50, 50, LEFT);
        const View held = ViewOf(camera);
        controller.Update(dt);
        EXPECT_TRUE(SameView(ViewOf(camera), held, 0.0f));
    }
}

TEST(VisualCameraController, GroupCopiesTheDraggedViewAfterEveryMove)
{
    Driven controller;
    auto scenes = ThreeScenes();
    controller.SetScenes(scenes);
    controller.SetCameraGroup({0, 1, 7});
    EXPECT_EQ(controller.GetCameraGroup(), (std::set<unsigned>{0, 1, 7}));
    const View third = ViewOf(*scenes[2]->GetCamera());
    const glm::vec3 poi1 = controller.GetCameraPoi(1);
    controller.Press(50, 50, LEFT);
    for (float x : {55.0f, 70.0f, 20.0f}) {
        controller.OnMouseMove(x, 40);
        EXPECT_TRUE(SameView(ViewOf(*scenes[1]->GetCamera()), ViewOf(*scenes[0]->GetCamera()), 0.0f));
        EXPECT_TRUE(orvo_draw_test::MatNear(scenes[1]->GetCamera()->GetViewMatrix().matrix,
                                            scenes[0]->GetCamera()->GetViewMatrix().matrix, 0.0f));
    }
    controller.OnMouseUp(LEFT, 0);
    EXPECT_EQ(controller.GetCameraPoi(1), poi1);
    EXPECT_TRUE(SameView(ViewOf(*scenes[2]->GetCamera()), third, 0.0f));

    // A drag in scene 2, outside the group, copies nothing.
    const View first = ViewOf(*scenes[0]->GetCamera());
    controller.Press(250, 50, LEFT);
    controller.OnMouseMove(270, 60);
    controller.OnMouseUp(LEFT, 0);
    EXPECT_FALSE(SameView(ViewOf(*scenes[2]->GetCamera()), third, 1e-4f));
    EXPECT_TRUE(SameView(ViewOf(*scenes[0]->GetCamera()), first, 0.0f));
    EXPECT_TRUE(SameView(ViewOf(*scenes[1]->GetCamera()), first, 0.0f));
}

TEST(VisualCameraController, RecordsModesPointsOfInterestAndSensitivity)
{
    orvo_draw_test::LogCapture log;
    Driven controller;
    auto first = ThreeScenes();
    auto second = ThreeScenes();
    controller.SetScenes(first);
    controller.SetScenes({second[0], second[1]});
    controller.AddScene(nullptr);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0].caller, "orvo::draw::VisualCameraController::AddScene");
    // Indices in order of addition: index 4 is the second list's second scene.
    controller.SetCameraMode(4, CameraMode::OrbitNegZ);
    EXPECT_EQ(controller.GetCameraMode(4), CameraMode::OrbitNegZ);
    EXPECT_EQ(controller.GetCameraMode(3), CameraMode::Orbit);
    EXPECT_EQ(controller.GetCameraMode(5), CameraMode::Free);
    EXPECT_EQ(controller.GetCameraMode(99), CameraMode::Free);
    EXPECT_EQ(controller.GetCameraPoi(99), glm::vec3(0.0f));
    controller.SetCameraPoi(99, glm::vec3(1.0f));
    controller.SetCameraMode(99, CameraMode::OrbitPosX);

    // From Free to Orbit the point of interest is put 0.1 in front of the eye;
    // back to Free keeps it.
    VisualCamera& camera = *first[2]->GetCamera();
    controller.SetCameraMode(2, CameraMode::Free);
    controller.SetCameraPoi(2, {5.0f, 5.0f, 5.0f});
    EXPECT_EQ(camera.GetPosition(), glm::vec3(1.0f, 2.0f, 4.0f)); // Free: the camera stays
    controller.SetCameraMode(2, CameraMode::Orbit);
    const glm::vec3 expected = camera.GetPosition() + 0.1f * camera.GetForward();
    EXPECT_TRUE(VecNear(controller.GetCameraPoi(2), expected, 1e-6f));
    controller.SetCameraMode(2, CameraMode::Free);
    EXPECT_TRUE(VecNear(controller.GetCameraPoi(2), expected, 0.0f));

    // In an orbit mode a new point of interest is looked at from the old distance.
    controller.SetCameraMode(2, CameraMode::Orbit);
    const glm::vec3 forward = camera.GetForward();
    const float distance = glm::length(glm::vec3(3.0f, 0.0f, 0.0f) - camera.GetPosition());
    controller.SetCameraPoi(2, {3.0f, 0.0f, 0.0f});
    EXPECT_TRUE(VecNear(camera.GetForward(), forward, 1e-6f));
    EXPECT_NEAR(glm::length(camera.GetPosition() - glm::vec3(3.0f, 0.0f, 0.0f)), distance, 1e-5f);
    EXPECT_TRUE(VecNear(glm::normalize(glm::vec3(3.0f, 0.0f, 0.0f) - camera.GetPosition()), forward, 1e-5f));

    EXPECT_FLOAT_EQ(controller.GetCameraSensitivity(), 0.5f);
    const struct
    {
        float sensitivity, factor;
    } cases[] = {{0.0f, 0.001f}, {0.5f, 0.005f}, {1.0f, 0.009f}, {2.0f, 0.017f}};
    for (const auto& c : cases) {
        controller.SetCameraSensitivity(c.sensitivity);
        EXPECT_NEAR(controller.GetCameraSensitivity(), c.sensitivity, 1e-6f);
        // One pixel of a Free rotate drag pans by exactly the factor.
        Driven probe;
        auto scene = ThreeScenes()[0];
        probe.AddScene(scene);
        probe.SetCameraMode(0, CameraMode::Free);
        probe.SetCameraSensitivity(c.sensitivity);
        VisualCamera reference = *scene->GetCamera();
        reference.Pan(c.factor);
        probe.Press(50, 50, LEFT);
        probe.OnMouseMove(49, 50);
        EXPECT_TRUE(VecNear(scene->GetCamera()->GetForward(), reference.GetForward(), 1e-6f)) << c.sensitivity;
    }
}

// Real input: a window in an X server of this program's own, driven by
// xdotool from a second process, with the controller as its observer.
namespace {

// Registered after the controller, so the window calls it next with the same
// move event: the world point that lay under the previous mouse position at
// the point of interest's distance must now show under the current one.
class HeldPointChecker : public kbr::WindowEventObserver
{
public:
    HeldPointChecker(orvo::draw::VisualCameraController& controller, std::vector<std::shared_ptr<Scene>> scenes)
        : m_controller(controller), m_scenes(std::move(scenes))
    {
    }
    int dragging = -1; // scene index while a middle drag is held
    int checked = 0;
    float worstError = 0.0f;

    void Start(int scene)
    {
        dragging = scene;
        checked = 0;
        worstError = 0.0f;
        m_haveHeld = false;
    }

protected:
    void OnMouseMove(double x, double y) override
    {
        const glm::vec2 current(static_cast<float>(x), static_cast<float>(y));
        if (dragging >= 0 && m_haveHeld) {
            const float error = glm::length(WindowPixel(*m_scenes[dragging], m_held) - current);
            worstError = std::max(worstError, error);
            ++checked;
        }
        if (dragging >= 0) {
            Scene& scene = *m_scenes[dragging];
            const float d = glm::length(m_controller.GetCameraPoi(dragging) - scene.GetCamera()->GetPosition());
            m_held = UnderPixel(scene, current, d);
            m_haveHeld = true;
        }
    }

private:
    orvo::draw::VisualCameraController& m_controller;
    std::vector<std::shared_ptr<Scene>> m_scenes;
    glm::vec3 m_held = glm::vec3(0.0f);
    bool m_haveHeld = false;
};

// What the window has delivered so far. Registered after the controller, so
// once it has seen an event the controller has handled that event too.
class DeliveredInput : public kbr::WindowEventObserver
{
public:
    glm::ivec2 position{-1, -1};
    std::set<int> buttons;
    // GLFW's key codes; a letter's is its capital's character code.
    std::set<int> keys;
    int wheels = 0;

protected:
    void OnMouseMove(double x, double y) override
    {
        position = glm::ivec2(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    }
    void OnMouseDown(int button, int) override { buttons.insert(button); }
    void OnMouseUp(int button, int) override { buttons.erase(button); }
    void OnMouseWheel(double, double) override { ++wheels; }
    void OnKeyDown(int key, int, bool) override { keys.insert(key); }
    void OnKeyUp(int key, int) override { keys.erase(key); }
};

class VisualCameraControllerInput : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
    }
    void SetUp() override
    {
        if (!kbr_test::HaveTool("xdotool"))
            GTEST_SKIP() << "xdotool is not installed";
        kbr::Window::InitParameters parameters;
        parameters.width = 300;
        parameters.height = 150;
        parameters.caption = "camera controller test";
        window = kbr_test::GetWindow(parameters);
        int status = -1;
        id = kbr_test::RunCommand(
            "xdotool search --sync --onlyvisible --name '^camera controller test$' | head -n 1", &status);
        while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
            id.pop_back();
        ASSERT_FALSE(id.empty());
        Xdotool("windowfocus --sync " + id + " mousemove --sync --window " + id + " 5 5");
        Poll(300);
        // Two scenes side by side; the second is away from the window's corner.
        scenes = {std::make_shared<Scene>(0, 0, 150, 150), std::make_shared<Scene>(150, 0, 150, 150)};
        for (auto& scene : scenes)
            scene->GetCamera()->SetPositionAndLookAt({1.0f, 1.5f, 3.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
        controller.SetScenes(scenes);
        checker = std::make_unique<HeldPointChecker>(controller, scenes);
        window->ObserverRegister(&controller, kbr::ALL_EVENTS);
        window->ObserverRegister(checker.get(), kbr::ALL_EVENTS);
        window->ObserverRegister(&input, kbr::ALL_EVENTS);
    }
    void TearDown() override
    {
        if (window) {
            window->ObserverRemove(&controller);
            window->ObserverRemove(checker.get());
            window->ObserverRemove(&input);
        }
    }
    void Xdotool(const std::string& arguments)
    {
        int status = -1;
        const std::string output = kbr_test::RunCommand("xdotool " + arguments + " 2>&1", &status);
        ASSERT_EQ(status, 0) << arguments << ": " << output;
    }
    void Poll(int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        do {
            window->PollEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < end);
    }
    // Sends the input, then polls until handled() says the window has
    // delivered it: the server passes it on whenever it gets to it, which a
    // busy machine can put off for longer than any fixed pause.
    void Send(const std::string& arguments, const std::function<bool()>& handled)
    {
        Xdotool(arguments);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!handled() && std::chrono::steady_clock::now() < end) {
            window->PollEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(handled()) << "xdotool " << arguments << " was not delivered";
    }
    // Moves through the points one event at a time, each handled before the next.
    void MoveThrough(std::initializer_list<glm::ivec2> points)
    {
        for (const glm::ivec2& p : points)
            Send("mousemove --sync --window " + id + " " + std::to_string(p.x) + " " + std::to_string(p.y),
                 [this, p] { return input.position == p; });
    }
    bool Held(int button) const { return input.buttons.count(button) != 0; }
    bool KeyHeld(int key) const { return input.keys.count(key) != 0; }

    std::shared_ptr<kbr::Window> window;
    std::string id;
    std::vector<std::shared_ptr<Scene>> scenes;
    Driven controller;
    std::unique_ptr<HeldPointChecker> checker;
    DeliveredInput input;
};

TEST_F(VisualCameraControllerInput, LeftDragOrbitsMiddleDragHoldsTheSceneAndTheWheelZooms)
{
    VisualCamera& first = *scenes[0]->GetCamera();
    const float distance = glm::length(first.GetPosition());

    // Left drag in scene 0 (Orbit): the distance stays and the camera keeps looking at the origin.
    MoveThrough({{70, 70}, {75, 75}});
    Send("mousedown 1", [&] { return Held(LEFT); });
    MoveThrough({{90, 80}, {110, 60}, {60, 120}});
    Send("mouseup 1", [&] { return !Held(LEFT); });
    EXPECT_EQ(controller.notified, std::vector<unsigned>{0});
    EXPECT_GT(glm::length(first.GetPosition() - glm::vec3(1.0f, 1.5f, 3.0f)), 0.05f);
    EXPECT_NEAR(glm::length(first.GetPosition()), distance, 1e-5f);
    EXPECT_TRUE(orvo_draw_test::MatNear(first.GetViewMatrix().matrix,
                                        glm::lookAt(first.GetPosition(), glm::vec3(0.0f), first.GetUp()), 1e-5f));

    // Middle drags in both scenes keep the point under the mouse.
    const struct
    {
        int scene;
        glm::ivec2 start;
        std::initializer_list<glm::ivec2> path;
    } drags[] = {
        {0, {40, 40}, {{50, 45}, {80, 70}, {30, 100}}},
        {1, {220, 60}, {{230, 70}, {270, 40}, {180, 120}}},
    };
    for (const auto& d : drags) {
        MoveThrough({d.start - glm::ivec2(3), d.start});
        Send("mousedown 2", [&] { return Held(MIDDLE); });
        checker->Start(d.scene);
        MoveThrough(d.path);
        Send("mouseup 2", [&] { return !Held(MIDDLE); });
        checker->dragging = -1;
        EXPECT_GE(checker->checked, 2) << d.scene;
        EXPECT_LT(checker->worstError, 0.01f) << d.scene;
    }

    // The wheel over scene 1, looking at its point of interest from 1 unit.
    VisualCamera& second = *scenes[1]->GetCamera();
    const glm::vec3 poi = controller.GetCameraPoi(1);
    second.SetPosition(poi - second.GetForward());
    MoveThrough({{200, 70}, {205, 75}});
    controller.notified.clear();
    const int wheels = input.wheels;
    Send("click 4", [&] { return input.wheels == wheels + 1; });
    EXPECT_NEAR(glm::length(second.GetPosition() - poi), 0.9f, 1e-5f);
    Send("click 5", [&] { return input.wheels == wheels + 2; });
    EXPECT_NEAR(glm::length(second.GetPosition() - poi), 0.99f, 1e-5f);
    EXPECT_EQ(controller.notified, (std::vector<unsigned>{1, 1}));
}

TEST_F(VisualCameraControllerInput, ModifiersDollyFreeModeFlightAndGroup)
{
    VisualCamera& first = *scenes[0]->GetCamera();
    VisualCamera& second = *scenes[1]->GetCamera();
    // X numbers the buttons left, middle, right; GLFW left, right, middle. A
    // key pressed with the button arrives before it.
    const auto drag = [&](const std::string& button, glm::ivec2 from, std::initializer_list<glm::ivec2> path,
                          const std::string& held = "") {
        const int glfwButton = button == "1" ? LEFT : button == "2" ? MIDDLE : RIGHT;
        MoveThrough({from - glm::ivec2(3), from});
        Send((held.empty() ? "" : "keydown " + held + " ") + "mousedown " + button,
             [&] { return Held(glfwButton); });
        MoveThrough(path);
        Send("mouseup " + button + (held.empty() ? "" : " keyup " + held),
             [&] { return !Held(glfwButton) && input.keys.empty(); });
    };

    // Shift + left starts nothing; Control + left rolls in Orbit (the eye and
    // the forward direction stay) and does nothing in OrbitPosZ.
    const View start = ViewOf(first);
    drag("1", {75, 75}, {{90, 80}, {110, 60}}, "shift");
    EXPECT_TRUE(SameView(ViewOf(first), start, 0.0f));
    EXPECT_TRUE(controller.notified.empty());
    drag("1", {40, 40}, {{60, 40}, {110, 60}}, "ctrl");
    EXPECT_TRUE(VecNear(first.GetPosition(), start.position, 1e-5f));
    EXPECT_TRUE(VecNear(first.GetForward(), start.forward, 1e-5f));
    EXPECT_GT(glm::length(first.GetUp() - start.up), 0.05f);
    controller.SetCameraMode(0, orvo::draw::CameraMode::OrbitPosZ);
    const View beforeRoll = ViewOf(first);
    drag("1", {40, 40}, {{60, 40}, {110, 60}}, "ctrl");
    EXPECT_TRUE(SameView(ViewOf(first), beforeRoll, 0.0f));

    // A left drag in OrbitPosZ: the up vector is the part of +z across the view.
    const float distance = glm::length(first.GetPosition() - controller.GetCameraPoi(0));
    drag("1", {75, 75}, {{90, 80}, {110, 60}, {60, 120}});
    const glm::vec3 f = first.GetForward();
    const glm::vec3 z(0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(VecNear(first.GetUp(), glm::normalize(z - glm::dot(z, f) * f), 1e-5f));
    EXPECT_NEAR(glm::length(first.GetPosition() - controller.GetCameraPoi(0)), distance, 1e-5f);

    // A right drag 40 pixels up dollies 0.04 forward, the point of interest along.
    const View beforeDolly = ViewOf(first);
    const glm::vec3 poi = controller.GetCameraPoi(0);
    drag("3", {75, 100}, {{75, 80}, {75, 60}});
    EXPECT_TRUE(VecNear(first.GetPosition(), beforeDolly.position + 0.04f * beforeDolly.forward, 1e-5f));
    EXPECT_TRUE(VecNear(controller.GetCameraPoi(0), poi + 0.04f * beforeDolly.forward, 1e-5f));

    // Free mode: the wheel moves nothing but notifies; with a left drag held,
    // Update flies by the held keys (W and S cancel; E rolls, E then Q rolls
    // there and back).
    controller.SetCameraMode(1, orvo::draw::CameraMode::Free);
    const View freeStart = ViewOf(second);
    MoveThrough({{220, 70}, {225, 75}});
    controller.notified.clear();
    const int wheels = input.wheels;
    Send("click 4", [&] { return input.wheels == wheels + 1; });
    EXPECT_TRUE(SameView(ViewOf(second), freeStart, 0.0f));
    EXPECT_EQ(controller.notified, std::vector<unsigned>{1});
    const double dt = 2.0;
    const float step = 0.05f * static_cast<float>(dt);
    Send("keydown w", [&] { return KeyHeld('W'); });
    controller.Update(dt);
    EXPECT_TRUE(SameView(ViewOf(second), freeStart, 0.0f)) << "no drag held";
    Send("mousedown 1", [&] { return Held(LEFT); });
    controller.Update(dt);
    EXPECT_TRUE(VecNear(second.GetPosition(), freeStart.position + step * freeStart.forward, 1e-5f));
    const View flown = ViewOf(second);
    Send("keydown s", [&] { return KeyHeld('S'); });
    controller.Update(dt);
    EXPECT_TRUE(SameView(ViewOf(second), flown, 1e-6f));
    Send("keyup w keyup s keydown e", [&] { return !KeyHeld('W') && !KeyHeld('S') && KeyHeld('E'); });
    controller.Update(dt);
    VisualCamera expected;
    expected.SetPositionAndLookAt(flown.position, flown.position + flown.forward, flown.up);
    expected.Roll(-0.8f);
    EXPECT_TRUE(SameView(ViewOf(second), ViewOf(expected), 1e-5f));
    const View rolled = ViewOf(second);
    Send("keydown q", [&] { return KeyHeld('Q'); });
    controller.Update(dt);
    EXPECT_TRUE(SameView(ViewOf(second), rolled, 1e-5f));
    Send("keyup e keyup q mouseup 1", [&] { return input.keys.empty() && !Held(LEFT); });

    // Group {0, 1}: a drag in scene 0 copies its view to scene 1 after every move.
    controller.SetCameraGroup({0, 1});
    controller.SetCameraMode(0, orvo::draw::CameraMode::Orbit);
    MoveThrough({{72, 72}, {75, 75}});
    Send("mousedown 1", [&] { return Held(LEFT); });
    for (glm::ivec2 p : {glm::ivec2(90, 80), glm::ivec2(110, 60), glm::ivec2(60, 120)})
    {
        MoveThrough({p});
        EXPECT_TRUE(SameView(ViewOf(second), ViewOf(first), 0.0f)) << p.x << ", " << p.y;
    }
    Send("mouseup 1", [&] { return !Held(LEFT); });
}

} // namespace
