/*
 * Samples a skeleton animation given as keyframe channels per bone name and for the root.
 * AdjustPoseToTime starts from the skeleton's current pose and overrides only the channels that
 * hold keys. BakePoseAnimation calls it at evenly spaced times from 0 to the duration, and
 * GetDuration takes the latest key time over all channels.
 */
#include <tesk/core/SkeletonAction.h>

#include <tesk/core/Bone.h>
#include <tesk/core/Skeleton.h>

#include <kitbase/Log.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tesk {

namespace {

template <typename T>
bool HasKeys(const Interpolator<T>& keys)
{
    return !keys.GetKeyFrames().empty();
}

// Keys are kept in ascending time order, so the last one is the latest.
template <typename T>
void ExtendDuration(const Interpolator<T>& keys, float* duration)
{
    if (HasKeys(keys))
        *duration = std::max(*duration, keys.GetKeyFrames().back().time);
}

} // namespace

void SkeletonAction::AdjustPoseToTime(float time, const Skeleton& skeleton, SkeletonPose* pose) const
{
    *pose = skeleton.GetCurrentPose();
    // Channels for names the skeleton lacks are skipped, and bones without channels keep their
    // current transforms.
    for (const auto& [boneName, channels] : boneChannels) {
        const Bone* bone = skeleton.GetBone(boneName);
        if (!bone)
            continue;
        // The entry is found by the bone's id, matching the id order of GetCurrentPose.
        BoneTransform& entry = pose->boneTransforms[bone->GetId()];
        if (HasKeys(channels.rotationKeys))
            entry.SetRotation(channels.rotationKeys.GetValueAtTime(time));
        if (HasKeys(channels.positionKeys))
            entry.SetPosition(channels.positionKeys.GetValueAtTime(time));
        if (HasKeys(channels.lengthKeys))
            entry.SetLength(channels.lengthKeys.GetValueAtTime(time));
        if (HasKeys(channels.scaleKeys))
            entry.SetScaling(channels.scaleKeys.GetValueAtTime(time));
    }
    if (HasKeys(rootPositionKeys))
        pose->rootTransform.SetPosition(rootPositionKeys.GetValueAtTime(time));
    if (HasKeys(rootRotationKeys))
        pose->rootTransform.SetRotation(rootRotationKeys.GetValueAtTime(time));
}

std::vector<SkeletonPose> SkeletonAction::BakePoseAnimation(const Skeleton& skeleton) const
{
    // A rate that is not positive has no step to advance by: only time 0.
    const bool advances = samplingRate > 0.0f;
    const float step = advances ? 1.0f / samplingRate : 0.0f;
    // Duration 2 and rate 4 give step 0.25, 2 / 0.25 = 8, so 9 samples at 0, 0.25, …, 2.
    const double samples = advances ? std::trunc(static_cast<double>(GetDuration() / step)) + 1.0 : 1.0;
    // The negated comparison also rejects NaN and infinity, for example an infinite rate, whose
    // step of 0 turns a duration of 0 into 0 / 0.
    if (!(samples <= static_cast<double>(std::numeric_limits<uint32_t>::max()))) {
        ulog::Fail("Sampling rate " + std::to_string(samplingRate) + " gives more poses than can be counted.",
                   "tesk::SkeletonAction::BakePoseAnimation");
        return {};
    }
    const uint32_t count = static_cast<uint32_t>(samples);

    std::vector<SkeletonPose> poses(count);
    // One working pose is reused for each time; only its transforms are copied into the result.
    SkeletonPose working;
    for (uint32_t i = 0; i < count; ++i) {
        AdjustPoseToTime(static_cast<float>(i) * step, skeleton, &working);
        poses[i].rootTransform = working.rootTransform;
        poses[i].boneTransforms = working.boneTransforms;
    }
    return poses;
}

float SkeletonAction::GetDuration() const
{
    // Starting at 0 means an action without keys, or with only negative key times, has duration 0.
    float duration = 0.0f;
    ExtendDuration(rootRotationKeys, &duration);
    ExtendDuration(rootPositionKeys, &duration);
    for (const auto& entry : boneChannels) {
        const BoneChannels& channels = entry.second;
        ExtendDuration(channels.rotationKeys, &duration);
        ExtendDuration(channels.positionKeys, &duration);
        ExtendDuration(channels.scaleKeys, &duration);
        ExtendDuration(channels.lengthKeys, &duration);
    }
    return duration;
}

bool SkeletonAction::IsEmpty() const
{
    // A bone channel entry counts even when it holds no keys, so such an action is not empty
    // although it changes nothing.
    return boneChannels.empty() && !HasKeys(rootRotationKeys) && !HasKeys(rootPositionKeys);
}

} // namespace tesk
