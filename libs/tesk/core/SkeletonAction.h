#pragma once

#include <tesk/tesk_export.h>
#include <tesk/core/Interpolator.h>
#include <tesk/core/SkeletonPose.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <map>
#include <string>
#include <vector>

namespace tesk {

class Skeleton;

// One key-frame animation of one skeleton: the root's rotation and position,
// and per animated bone (found by name) its rotation, position, scale and
// length. Filled once by an importer, then only read, so its const operations
// may run from several threads, each with its own output pose.
struct TESK_EXPORT SkeletonAction
{
    // An empty interpolator leaves that part of the bone alone. The transform
    // is the bone's placement relative to its attachment point.
    struct TESK_EXPORT BoneChannels
    {
        Interpolator<glm::quat> rotationKeys;
        Interpolator<glm::vec3> positionKeys;
        Interpolator<glm::vec3> scaleKeys;
        Interpolator<float> lengthKeys;
    };

    std::string name;
    std::string skeletonName;
    // Samples per unit of key time used when baking (importers store the
    // animation's ticks per second here).
    float samplingRate = 1.0f;
    Interpolator<glm::quat> rootRotationKeys;
    Interpolator<glm::vec3> rootPositionKeys;
    std::map<std::string, BoneChannels> boneChannels;

    // *pose = the skeleton's current pose with the animated parts set to their
    // values at the time; channels of bones the skeleton lacks are skipped.
    void AdjustPoseToTime(float time, const Skeleton& skeleton, SkeletonPose* pose) const;
    // Poses at every 1 / samplingRate from 0 up to the duration. A rate that
    // is not positive (or not a number) gives no steps: one pose at time 0.
    std::vector<SkeletonPose> BakePoseAnimation(const Skeleton& skeleton) const;
    // The latest key time of any channel, at least 0.
    float GetDuration() const;
    bool IsEmpty() const;
};

} // namespace tesk
