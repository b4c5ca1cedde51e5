/*
 * Blends two skeleton poses: the root transforms and each bone index both poses share are
 * interpolated, and the longer pose's extra bones are copied unchanged, so the output always has
 * the longer bone count.
 */
#include <tesk/core/SkeletonPose.h>

#include <algorithm>
#include <cmath>

namespace tesk {

void SkeletonPose::InterpolateWith(const SkeletonPose& other, float t, SkeletonPose* out) const
{
    t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
    rootTransform.InterpolateWith(other.rootTransform, t, &out->rootTransform);

    const size_t common = std::min(boneTransforms.size(), other.boneTransforms.size());
    const SkeletonPose& larger = boneTransforms.size() >= other.boneTransforms.size() ? *this : other;
    const size_t total = larger.boneTransforms.size();
    // Example: poses with 3 and 5 bones give an output of 5, with bones 3 and 4 copied from the
    // 5-bone pose.
    out->boneTransforms.resize(total);
    for (size_t i = 0; i < common; ++i)
        boneTransforms[i].InterpolateTo(other.boneTransforms[i], t, &out->boneTransforms[i]);
    for (size_t i = common; i < total; ++i)
        out->boneTransforms[i] = larger.boneTransforms[i];
}

} // namespace tesk
