#pragma once

#include <tesk/core/PointCloud.h>

#include <shapemath/GeometryTypes.h>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

// Point sets and brute-force answers shared by the spatial index tests.
namespace tesk_test {

inline tesk::PointCloud MakeCloud(const std::vector<glm::vec3>& points)
{
    tesk::PointCloud cloud;
    cloud.Resize(static_cast<uint32_t>(points.size()));
    std::copy(points.begin(), points.end(), cloud.GetPositions());
    return cloud;
}

// Uniform points in [-extent, extent]³ plus `clusters` groups of
// `clusterSize` coincident points at random places: the coincident groups
// are what a subdividing index finds hardest.
inline std::vector<glm::vec3> RandomPoints(size_t uniform, size_t clusters, size_t clusterSize, uint32_t seed,
                                           float extent = 10.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> coordinate(-extent, extent);
    std::vector<glm::vec3> points;
    points.reserve(uniform + clusters * clusterSize);
    for (size_t i = 0; i < uniform; ++i)
        points.emplace_back(coordinate(rng), coordinate(rng), coordinate(rng));
    for (size_t c = 0; c < clusters; ++c)
    {
        const glm::vec3 at(coordinate(rng), coordinate(rng), coordinate(rng));
        points.insert(points.end(), clusterSize, at);
    }
    std::shuffle(points.begin(), points.end(), rng);
    return points;
}

// Indices of the points strictly closer than radius, ascending.
inline std::vector<unsigned> BruteForceRadius(const std::vector<glm::vec3>& points, const glm::vec3& p, float radius)
{
    std::vector<unsigned> found;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const glm::vec3 d = p - points[i];
        if (glm::dot(d, d) < radius * radius)
            found.push_back(static_cast<unsigned>(i));
    }
    return found;
}

// Indices of the points in the closed box, ascending.
inline std::vector<unsigned> BruteForceBox(const std::vector<glm::vec3>& points, const geom::TAabb<3, float>& box)
{
    std::vector<unsigned> found;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const glm::vec3& q = points[i];
        if (box.min.x <= q.x && q.x <= box.max.x && box.min.y <= q.y && q.y <= box.max.y && box.min.z <= q.z &&
            q.z <= box.max.z)
            found.push_back(static_cast<unsigned>(i));
    }
    return found;
}

inline std::vector<unsigned> Sorted(std::vector<unsigned> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Boxes of many sizes, a third of them with faces through existing points so
// the closed bounds are exercised.
inline std::vector<geom::TAabb<3, float>> RandomBoxes(const std::vector<glm::vec3>& points, size_t count,
                                                      uint32_t seed, float extent = 10.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> coordinate(-extent, extent);
    std::uniform_real_distribution<float> halfSize(0.0f, extent / 4.0f);
    std::uniform_int_distribution<size_t> pick(0, points.size() - 1);
    std::vector<geom::TAabb<3, float>> boxes;
    for (size_t i = 0; i < count; ++i)
    {
        if (i % 3 == 0)
        {
            boxes.emplace_back(points[pick(rng)], points[pick(rng)]);
            continue;
        }
        const glm::vec3 c(coordinate(rng), coordinate(rng), coordinate(rng));
        const glm::vec3 h(halfSize(rng), halfSize(rng), halfSize(rng));
        boxes.emplace_back(c - h, c + h);
    }
    return boxes;
}

} // namespace tesk_test
