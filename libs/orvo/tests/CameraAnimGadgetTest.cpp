// The framework's own camera animator in a started framework: its buttons as
// the user presses them, key frames taken from the view area's camera,
// playback over frames of known length, the turn around the target, and the
// key-frame file through "Save keyframes" and "Load keyframes".
#include "ModuleTestUtil.h"

#include <orvo/core/Camera.h>
#include <orvo/core/ResourceRegistry.h>
#include <orvo/modules/CameraAnimResource.h>

#include <CEGUI/CEGUI.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using orvo::Camera;
using orvo::modules::CameraAnimGadget;

class CameraAnimGadgetTest : public orvo_test::ModuleTest
{
protected:
    // The animator the framework registered at start-up, its gadget and panel.
    void Open()
    {
        StartWithAreas(1);
        id = orvo::ResourceId("Camera Animator", "CameraAnimResource");
        ASSERT_NE(orvo::Engine::Instance().state.resourceRegistry->Get(id), nullptr);
        panel = &Select(id);
        gadget = GadgetOf<CameraAnimGadget>(id);
        ASSERT_NE(gadget, nullptr);
        camera = gadget->GetCamera();
    }

    void Press(const std::string& caption) const
    {
        CEGUI::Window* button = Control(*panel, caption);
        ASSERT_NE(button, nullptr) << caption;
        CEGUI::WindowEventArgs args(button);
        button->fireEvent(CEGUI::PushButton::EventClicked, args, CEGUI::PushButton::EventNamespace);
    }

    void Type(const std::string& caption, double value) const
    {
        auto* spinner = static_cast<CEGUI::Spinner*>(Control(*panel, caption));
        ASSERT_NE(spinner, nullptr) << caption;
        spinner->setCurrentValue(value);
    }

    std::string CountText() const
    {
        CEGUI::Window* row = Row(*panel, "Key-frame count: " + std::to_string(gadget->keyFrames.GetKeyFrames().size()));
        return row == nullptr ? "" : std::string(row->getChild("dynamic_control")->getText().c_str());
    }

    std::vector<float> Times() const
    {
        std::vector<float> times;
        for (const auto& key : gadget->keyFrames.GetKeyFrames())
            times.push_back(key.time);
        return times;
    }

    // A pose looking at a point from a distinct place for key k.
    static Camera::Pose PoseFor(int k)
    {
        Camera::Pose pose;
        pose.target = glm::vec3(0.5f * k, -0.25f * k, 1.0f);
        pose.position = pose.target + glm::vec3(3.0f - k, 1.0f + 0.5f * k, 2.0f + k);
        pose.up = glm::vec3(0.0f, 1.0f, 0.0f);
        return pose;
    }

    static void ExpectNear(const glm::vec3& a, const glm::vec3& b, const std::string& what)
    {
        EXPECT_LT(glm::length(a - b), 1e-4f) << what << ": (" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                             << b.x << ", " << b.y << ", " << b.z << ")";
    }

    orvo::ResourceId id;
    orvo::GuiStylingPanel* panel = nullptr;
    std::shared_ptr<CameraAnimGadget> gadget;
    Camera* camera = nullptr;
};

TEST_F(CameraAnimGadgetTest, ButtonsRecordRemovePlayAndStopAsTheUserPressesThem)
{
    Open();
    EXPECT_EQ(CountText(), "Key-frame count: 0");
    EXPECT_FALSE(gadget->playing || gadget->rotating || gadget->justStarted);

    // Each key is the camera's pose when the button is pressed.
    for (int k = 0; k < 3; ++k) {
        camera->SetPose(PoseFor(k));
        Press("Add new keyframe");
    }
    EXPECT_EQ(Times(), (std::vector<float>{0.0f, 3.0f, 6.0f}));
    EXPECT_EQ(CountText(), "Key-frame count: 3");
    for (int k = 0; k < 3; ++k) {
        ExpectNear(gadget->keyFrames.GetKeyFrames()[k].value.target, PoseFor(k).target, "target");
        ExpectNear(gadget->keyFrames.GetKeyFrames()[k].value.position, PoseFor(k).position, "position");
    }
    Press("Add new keyframe");
    EXPECT_EQ(Times(), (std::vector<float>{0.0f, 3.0f, 6.0f, 9.0f}));
    // The delta is read when a key is added.
    Type("Keyframe delta time", 0.5);
    Press("Add new keyframe");
    EXPECT_EQ(Times(), (std::vector<float>{0.0f, 3.0f, 6.0f, 9.0f, 9.5f}));

    Press("Remove last keyframe");
    EXPECT_EQ(CountText(), "Key-frame count: 4");

    // Rotating ends with "Stop animation"; "Play animation" clears it.
    Press("Rotate around");
    EXPECT_TRUE(gadget->rotating);
    Press("Stop animation");
    EXPECT_FALSE(gadget->rotating || gadget->playing);
    Press("Rotate around");
    gadget->animationTime = 4.0f;
    Press("Play animation");
    EXPECT_TRUE(gadget->playing && gadget->justStarted);
    EXPECT_FALSE(gadget->rotating);
    EXPECT_EQ(gadget->animationTime, 0.0f);

    // "Remove all keyframes" stops; then "Play animation" has nothing to play.
    Press("Remove all keyframes");
    EXPECT_FALSE(gadget->playing);
    EXPECT_EQ(CountText(), "Key-frame count: 0");
    gadget->animationTime = 4.0f;
    gadget->justStarted = false;
    Press("Play animation");
    EXPECT_FALSE(gadget->playing || gadget->justStarted);
    EXPECT_EQ(gadget->animationTime, 4.0f);
}

TEST_F(CameraAnimGadgetTest, PlaybackReachesTheLastPoseAfterItsTimeOverSpeedAndThenStopsOrLoops)
{
    Open();
    for (int k = 0; k < 3; ++k) {
        camera->SetPose(PoseFor(k));
        Press("Add new keyframe");
    }
    ASSERT_EQ(Times(), (std::vector<float>{0.0f, 3.0f, 6.0f}));
    const std::vector<Camera::Pose> keys = {gadget->keyFrames.GetKeyFrames()[0].value,
                                            gadget->keyFrames.GetKeyFrames()[1].value,
                                            gadget->keyFrames.GetKeyFrames()[2].value};
    Type("Playback speed", 2.0);
    camera->SetPose(PoseFor(7));

    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "loop" : "once");
        Tick(*panel, "Loop playback", loop);
        Press("Play animation");
        // The first frame shows the first key without advancing.
        gadget->Update(0.5f);
        EXPECT_EQ(gadget->animationTime, 0.0f);
        ExpectNear(camera->GetPose().position, keys[0].position, "first");
        ExpectNear(camera->GetTarget(), keys[0].target, "first target");
        // 3 s of frames at speed 2 reach the key at 6 s, and 1.5 s the one at 3 s.
        for (int frame = 1; frame <= 12; ++frame) {
            gadget->Update(0.25f);
            if (frame == 6)
                ExpectNear(camera->GetPose().position, keys[1].position, "middle");
        }
        EXPECT_EQ(gadget->animationTime, 6.0f);
        ExpectNear(camera->GetPose().position, keys[2].position, "last");
        ExpectNear(camera->GetTarget(), keys[2].target, "last target");
        EXPECT_TRUE(gadget->playing);
        // Past the last key: stop, or start over.
        gadget->Update(0.25f);
        EXPECT_EQ(gadget->playing, loop);
        EXPECT_EQ(gadget->animationTime, loop ? 0.0f : 6.5f);
        ExpectNear(camera->GetPose().position, keys[2].position, "held");
    }
}

TEST_F(CameraAnimGadgetTest, TurningAroundKeepsTheDistanceToTheTargetAndFreezesPlayback)
{
    Open();
    camera->SetPose(PoseFor(1));
    Press("Add new keyframe");
    Press("Add new keyframe");
    Press("Play animation");
    gadget->Update(0.1f);
    gadget->Update(0.1f);
    const float frozen = gadget->animationTime;

    Press("Rotate around");
    const glm::vec3 target = camera->GetTarget();
    const float distance = glm::length(camera->GetPosition() - target);
    const glm::vec3 start = camera->GetPosition();
    // Each turn keeps the distance; single-precision rounding adds up over
    // many turns, but stays far below a visible change.
    float previous = distance;
    for (int frame = 0; frame < 200; ++frame) {
        gadget->Update(0.05f);
        const float now = glm::length(camera->GetPosition() - target);
        ASSERT_NEAR(now, previous, 1e-5f) << frame;
        ASSERT_NEAR(now, distance, 1e-4f * distance) << frame;
        previous = now;
    }
    EXPECT_GT(glm::length(camera->GetPosition() - start), 0.1f * distance);
    EXPECT_EQ(camera->GetTarget(), target);
    EXPECT_EQ(gadget->animationTime, frozen);
    EXPECT_TRUE(gadget->playing);
}

TEST_F(CameraAnimGadgetTest, SavedKeyFramesLoadBackAndALoadFailureLeavesAnEmptyTrack)
{
    Open();
    for (int k = 0; k < 3; ++k) {
        camera->SetPose(PoseFor(k));
        Press("Add new keyframe");
    }
    Press("Save keyframes");
    const std::string path = CameraAnimGadget::GetAnimationFileName();
    EXPECT_EQ(path, orvo::Engine::Instance().state.intermediateDirectory + "/AnimationSequence01.json");
    Press("Remove all keyframes");
    Press("Load keyframes");
    EXPECT_EQ(Times(), (std::vector<float>{0.0f, 3.0f, 6.0f}));
    EXPECT_EQ(CountText(), "Key-frame count: 3");
    ExpectNear(gadget->keyFrames.GetKeyFrames()[2].value.position, PoseFor(2).position, "loaded");

    std::remove(path.c_str());
    orvo_test::LogRecorder log;
    Press("Load keyframes");
    EXPECT_EQ(CountText(), "Key-frame count: 0");
    EXPECT_EQ(log.CountContaining(utils::LogEntry::Error, {"Camera animation load failed: ", "unable to open"}), 1u)
        << log.Dump();

    // Playing an emptied track logs the interpolation failure and ends
    // without loop; the frame goes on.
    Press("Add new keyframe");
    Press("Play animation");
    Press("Remove last keyframe");
    log.Clear();
    gadget->Update(0.1f);
    gadget->Update(0.1f);
    EXPECT_FALSE(gadget->playing);
    EXPECT_EQ(log.Count(utils::LogEntry::Error, "Can not interpolate to time 0.000000 when no key frames available.",
                        "tesk::Interpolator::GetValueAtTimeCubic"),
              1u)
        << log.Dump();
}

// Without its rows (no panel yet, or the panel closed) the gadget plays at
// speed 1 with delta 3 and no loop, and never touches the rows that are gone.
TEST_F(CameraAnimGadgetTest, WithoutItsPanelTheGadgetUsesTheRowsDefaults)
{
    StartWithAreas(1);
    id = orvo::ResourceId("Camera Animator", "CameraAnimResource");
    if (!areas[0]->gadgetManager->Contains(id)) {
        ASSERT_NE(areas[0]->gadgetManager->Create(id), nullptr);
    }
    gadget = GadgetOf<CameraAnimGadget>(id);
    ASSERT_NE(gadget, nullptr);
    gadget->AddKeyFrame();
    gadget->AddKeyFrame();
    EXPECT_EQ(Times(), (std::vector<float>{0.0f, 3.0f}));
    gadget->Play();
    gadget->Update(1.0f);
    gadget->Update(1.5f);
    EXPECT_EQ(gadget->animationTime, 1.5f);

    // A panel built and closed again: its rows are freed with it.
    panel = &Select(id);
    Type("Playback speed", 4.0);
    panels.clear();
    panel = nullptr;
    gadget->Update(0.25f);
    EXPECT_EQ(gadget->animationTime, 2.5f);
    gadget->AddKeyFrame();
    gadget->RemoveLastKeyFrame();
    gadget->LoadAnimation();
    EXPECT_TRUE(gadget->keyFrames.GetKeyFrames().empty());
}

} // namespace
