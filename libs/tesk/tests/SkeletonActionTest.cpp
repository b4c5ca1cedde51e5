/*
 * Tests SkeletonAction, which holds keyframe channels for the root and for each bone, and the pose
 * and skeleton blending used with it. Each test builds a small skeleton of hip, spine and arm,
 * which are bones 0 to 2 in insertion order. It fills channels through the Interpolator helper,
 * samples the action with AdjustPoseToTime or BakePoseAnimation, and compares the poses that
 * result. Poses are compared as concatenated SaveToStream text, so any difference in saved
 * transform state shows up as a string mismatch.
 */
#include <tesk/core/SkeletonAction.h>

#include <tesk/core/Skeleton.h>

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Serializes one transform so that two transforms can be compared as text with EXPECT_EQ.
std::string Record(const tesk::Transform& transform)
{
    std::stringstream stream;
    transform.SaveToStream(stream);
    return stream.str();
}

// Concatenates the root record and then each bone's record in index order.
std::string Record(const tesk::SkeletonPose& pose)
{
    std::string record = Record(pose.rootTransform);
    for (const tesk::BoneTransform& bone : pose.boneTransforms)
        record += Record(bone);
    return record;
}

// Keys as (time, value) pairs.
template <typename T>
tesk::Interpolator<T> Keys(const std::vector<std::pair<float, T>>& keys)
{
    return tesk::Interpolator<T>(keys);
}

tesk::Skeleton MakeSkeleton()
{
    tesk::Skeleton skeleton;
    skeleton.AddBoneToRoot("hip", glm::vec3(0, 1, 0));
    skeleton.AddBone("spine", "hip", glm::vec3(0, 2, 0));
    skeleton.AddBone("arm", "spine", glm::vec3(1, 2, 0));
    return skeleton;
}

// The expected duration is the latest key time over all channels, length keys included. Emptiness
// counts channels, not keys: a bone entry with no keys already makes the action non-empty. Keys
// that sit only at negative times leave the duration at 0.
TEST(SkeletonActionTest, DurationAndEmptiness)
{
    tesk::SkeletonAction empty;
    EXPECT_EQ(empty.GetDuration(), 0.0f);
    EXPECT_TRUE(empty.IsEmpty());

    tesk::SkeletonAction lengthsOnly;
    lengthsOnly.boneChannels["arm"].lengthKeys = Keys<float>({{0.0f, 1.0f}, {4.0f, 2.0f}});
    EXPECT_EQ(lengthsOnly.GetDuration(), 4.0f);

    tesk::SkeletonAction channelWithoutKeys;
    // operator[] alone inserts an empty channel for arm.
    channelWithoutKeys.boneChannels["arm"];
    EXPECT_FALSE(channelWithoutKeys.IsEmpty());
    EXPECT_EQ(channelWithoutKeys.GetDuration(), 0.0f);

    tesk::SkeletonAction rootOnly;
    rootOnly.rootPositionKeys = Keys<glm::vec3>({{-2.0f, glm::vec3(0)}, {-1.0f, glm::vec3(1)}});
    EXPECT_FALSE(rootOnly.IsEmpty());
    EXPECT_EQ(rootOnly.GetDuration(), 0.0f);
}

TEST(SkeletonActionTest, AdjustPoseToTime)
{
    tesk_test::LogCapture log;
    const tesk::Skeleton skeleton = MakeSkeleton();
    const tesk::SkeletonPose current = skeleton.GetCurrentPose();

    // The channel for a bone the skeleton lacks is skipped, so the pose comes out equal to the
    // skeleton's current pose.
    tesk::SkeletonAction stranger;
    stranger.boneChannels["wing"].positionKeys = Keys<glm::vec3>({{0.0f, glm::vec3(5)}});
    tesk::SkeletonPose pose;
    stranger.AdjustPoseToTime(0.5f, skeleton, &pose);
    EXPECT_EQ(Record(pose), Record(current));

    // The same pose object is refilled here, sampled at time 1, halfway through the two-second
    // keys. Root x goes from 0 to 4, giving 2. Spine gets the 0.5 slerp. Arm length goes from 1 to
    // 3, giving 2. The lone scale key at time 1 gives scale 2. The root rotation and hip have no
    // keys, so they keep the skeleton's values.
    tesk::SkeletonAction action;
    const glm::quat turned = glm::angleAxis(1.0f, glm::vec3(0, 0, 1));
    action.boneChannels["spine"].rotationKeys =
        Keys<glm::quat>({{0.0f, glm::quat(1, 0, 0, 0)}, {2.0f, turned}});
    action.boneChannels["arm"].lengthKeys = Keys<float>({{0.0f, 1.0f}, {2.0f, 3.0f}});
    action.boneChannels["arm"].scaleKeys = Keys<glm::vec3>({{1.0f, glm::vec3(2.0f)}});
    action.rootPositionKeys = Keys<glm::vec3>({{0.0f, glm::vec3(0)}, {2.0f, glm::vec3(4, 0, 0)}});
    action.AdjustPoseToTime(1.0f, skeleton, &pose);

    EXPECT_EQ(pose.rootTransform.GetPosition(), glm::vec3(2, 0, 0));
    EXPECT_EQ(pose.rootTransform.GetRotation(), skeleton.rootTransform.GetRotation());
    EXPECT_EQ(pose.boneTransforms[1].GetRotation(), glm::slerp(glm::quat(1, 0, 0, 0), turned, 0.5f));
    EXPECT_EQ(pose.boneTransforms[2].GetLength(), 2.0f);
    EXPECT_EQ(pose.boneTransforms[2].GetScaling(), glm::vec3(2.0f));
    EXPECT_EQ(Record(pose.boneTransforms[0]), Record(current.boneTransforms[0]));
    // The tail matrix follows the new length.
    EXPECT_FLOAT_EQ(pose.boneTransforms[2].GetTailMat4()[3].x,
                    (pose.boneTransforms[2].GetMat4() * glm::vec4(2, 0, 0, 1)).x);
    // No log entries were captured during either sampling call.
    EXPECT_EQ(log.Count(), 0u);
}

// Samples sit at i / rate, up to the duration. Rate 4 over 1 gives times 0, 0.25, 0.5, 0.75 and 1,
// which is five poses. Rate 1 over 2.5 stops at time 2, which is three poses. A zero or negative
// rate, or an action without keys, yields a single pose at time 0.
TEST(SkeletonActionTest, BakedPoseCounts)
{
    const tesk::Skeleton skeleton = MakeSkeleton();
    // The root moves along x as fast as time passes, so a pose's x is its time.
    struct Case
    {
        const char* name;
        float rate;
        float duration;
        size_t count;
        float lastTime;
    };
    const Case cases[] = {
        {"rate 4 over 1", 4.0f, 1.0f, 5, 1.0f},
        {"rate 1 over 2.5", 1.0f, 2.5f, 3, 2.0f},
        // 1 divided by the single-precision step 1/30 is just below 30.
        {"rate 30 over 1", 30.0f, 1.0f, 30, 29.0f / 30.0f},
        {"no keys", 1.0f, 0.0f, 1, 0.0f},
        {"rate 0", 0.0f, 3.0f, 1, 0.0f},
        {"negative rate", -2.0f, 3.0f, 1, 0.0f},
    };
    for (const Case& c : cases) {
        tesk::SkeletonAction action;
        action.samplingRate = c.rate;
        // Leaving the keys out keeps the duration at 0 for the no keys case.
        if (c.duration > 0.0f)
            action.rootPositionKeys =
                Keys<glm::vec3>({{0.0f, glm::vec3(0)}, {c.duration, glm::vec3(c.duration, 0, 0)}});
        const std::vector<tesk::SkeletonPose> poses = action.BakePoseAnimation(skeleton);
        ASSERT_EQ(poses.size(), c.count) << c.name;
        EXPECT_FLOAT_EQ(poses.back().rootTransform.GetPosition().x, c.lastTime) << c.name;
        for (size_t i = 0; i < poses.size(); ++i) {
            // Each expected time is rebuilt as index times (1 / rate) in float, which allows exact
            // equality with the baked x.
            const float time = c.rate > 0.0f ? static_cast<float>(i) * (1.0f / c.rate) : 0.0f;
            EXPECT_EQ(poses[i].rootTransform.GetPosition().x, time) << c.name << " pose " << i;
            EXPECT_EQ(poses[i].boneTransforms.size(), 3u) << c.name;
        }
    }
}

// InterpolateWith writes the blend of a and b at t into out, and out takes the longer bone list.
// Bones 3 and 4 exist only in b, so they come through with b's lengths 6 and 7 whatever t is. The
// cases expect t to be held to [0, 1]: t = 2 gives b, while t = -1 and NaN give a. At t = 0.5,
// bone 0's length is (1 + 3) / 2 = 2.
TEST(SkeletonActionTest, PoseBlending)
{
    tesk::SkeletonPose a, b;
    a.rootTransform.SetPosition({0, 0, 0});
    b.rootTransform.SetPosition({4, 0, 0});
    for (int i = 0; i < 3; ++i) {
        a.boneTransforms.emplace_back();
        a.boneTransforms.back().SetLength(1.0f);
    }
    for (int i = 0; i < 5; ++i) {
        b.boneTransforms.emplace_back();
        b.boneTransforms.back().SetLength(3.0f + static_cast<float>(i));
    }

    struct Case
    {
        float t;
        float x;
        float length0;
    };
    for (const Case& c : {Case{0.5f, 2.0f, 2.0f}, Case{2.0f, 4.0f, 3.0f}, Case{-1.0f, 0.0f, 1.0f},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f}}) {
        tesk::SkeletonPose out;
        a.InterpolateWith(b, c.t, &out);
        EXPECT_EQ(out.rootTransform.GetPosition().x, c.x) << "t = " << c.t;
        ASSERT_EQ(out.boneTransforms.size(), 5u);
        EXPECT_EQ(out.boneTransforms[0].GetLength(), c.length0) << "t = " << c.t;
        EXPECT_EQ(out.boneTransforms[3].GetLength(), 6.0f);
        EXPECT_EQ(out.boneTransforms[4].GetLength(), 7.0f);
    }
    // The source pose a is left unchanged by the blends.
    EXPECT_EQ(a.boneTransforms.size(), 3u);
    EXPECT_EQ(a.rootTransform.GetPosition().x, 0.0f);
}

// Blending halfway toward a copy whose root moved 2 along x moves the root, and every bone tail,
// by 1. A target with fewer bones makes InterpolateTo throw out_of_range, and out's arm tail stays
// as it was before that call.
TEST(SkeletonActionTest, SkeletonBlending)
{
    const tesk::Skeleton first = MakeSkeleton();
    tesk::Skeleton moved = first;
    moved.rootTransform.Translate({2, 0, 0});
    // out starts as a copy of first, so it already holds the three bones.
    tesk::Skeleton out = first;
    first.InterpolateTo(moved, 0.5f, &out);
    EXPECT_EQ(out.rootTransform.GetPosition(), first.rootTransform.GetPosition() + glm::vec3(1, 0, 0));
    for (uint32_t i = 0; i < first.GetBoneCount(); ++i)
        EXPECT_LT(glm::distance(out.GetBone(i)->GetTail(), first.GetBone(i)->GetTail() + glm::vec3(1, 0, 0)), 1e-6f);

    tesk::Skeleton lacking;
    lacking.AddBoneToRoot("hip", glm::vec3(0, 1, 0));
    const std::vector<glm::vec3> before = {out.GetBone(2u)->GetTail()};
    EXPECT_THROW(first.InterpolateTo(lacking, 0.5f, &out), std::out_of_range);
    EXPECT_EQ(out.GetBone(2u)->GetTail(), before[0]);
}

} // namespace
