#pragma once

#include <tesk/tesk_export.h>
#include <tesk/core/BoneTransform.h>
#include <tesk/core/Transform.h>

#include <vector>

namespace tesk {

// A skeleton's placement as a plain value: the root transform and one bone
// transform per bone id. The root transform carries values only, never a
// change callback.
struct TESK_EXPORT SkeletonPose
{
    Transform rootTransform;
    std::vector<BoneTransform> boneTransforms;

    // Writes into *out this pose blended towards the other by t, clamped to
    // [0, 1] (NaN counts as 0). Entries present in only one pose are copied.
    void InterpolateWith(const SkeletonPose& other, float t, SkeletonPose* out) const;
};

} // namespace tesk
