#pragma once

#include <shapemath/GeometryTypes.h>
#include <tesk/core/PointCloud.h>
#include <tesk/tesk_export.h>

#include <glm/vec3.hpp>

#include <cstdint>
#include <optional>

namespace tesk {

// Operations over any point cloud (scans included, through the cloud's
// virtual operations). All read the positions; a cloud without "positions"
// counts as having no points, and so does one whose "positions" hold another
// layout than three floats (with a logged failure).

// The box of all points; the empty box (min FLT_MAX, max -FLT_MAX) for none.
TESK_EXPORT geom::TAabb<3, float> GetPointCloudAabb(const PointCloud& cloud);

// Erases the points outside the closed box and logs how many went.
TESK_EXPORT void ErasePointsOutsideAabb(const geom::TAabb<3, float>& box, PointCloud& cloud);

// Mean of every stride-th position, the stride being at most a tenth of the
// cloud so that about ten points are always sampled. NaN for an empty cloud.
TESK_EXPORT glm::vec3 GetCenterOfGravity(const PointCloud& cloud, uint32_t step);

// A sphere around the sampled points (same stride as the centre), centred on
// their mean; unsampled points may lie outside it.
TESK_EXPORT geom::TSphere<3, float> ApproximateSphere(const PointCloud& cloud, uint32_t step);

// Gives every black point the colour of a non-black neighbour within radius
// (neighbours at exactly radius count) and drops black points that have none.
// Points keep their order. Empty, with a logged failure, when the cloud has no
// three-float "colors" or its "positions" hold another layout.
TESK_EXPORT std::optional<PointCloud> FilterBlackPoints(const PointCloud& cloud, float radius);

// Replaces "intensities" by grey "colors" (intensity clamped to [0, 1], NaN as 0).
// Throws std::logic_error when the cloud has no intensities. A "colors"
// property of another layout is left alone: the conversion is refused with a
// logged failure and the cloud is unchanged. So is "intensities" of another
// layout than one float.
TESK_EXPORT void ConvertIntensitiesToColors(PointCloud& cloud);

} // namespace tesk
