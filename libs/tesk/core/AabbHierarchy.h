#pragma once

#include <tesk/tesk_export.h>

#include <shapemath/GeometryTypes.h>

#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace tesk {

// A bounding-volume tree over triangles that finds where a line meets them.
// Built completely by its constructor and never changed afterwards, so const
// queries may run concurrently, each with its own output vector. Owns its
// nodes; movable, not copyable. A triangle that crosses a split plane is kept
// in both halves and is then reported once per leaf whose box the ray touches.
class TESK_EXPORT AabbHierarchy
{
public:
    struct Node;

    // Builds over the triangles with box as the root region (parts of triangles
    // outside it are never found). The caller's vector is reordered: when it
    // holds more than ten triangles it comes back sorted by centroid x.
    AabbHierarchy(std::vector<geom::Triangle3>& triangles, const geom::TAabb<3, float>& box);
    AabbHierarchy(AabbHierarchy&& other) noexcept;
    AabbHierarchy& operator=(AabbHierarchy&& other) noexcept;
    AabbHierarchy(const AabbHierarchy&) = delete;
    AabbHierarchy& operator=(const AabbHierarchy&) = delete;
    ~AabbHierarchy();

    // Appends every hit to *hits (which is not cleared), depth first, lower
    // half before upper half, not sorted by distance. Only triangles whose
    // counter-clockwise normal does not point against the line's direction are
    // tested, and only leaves whose box the forward ray touches; within such a
    // leaf a hit behind the origin is reported as well.
    void GetIntersections(const geom::Line<3>& line, std::vector<glm::vec3>* hits) const;

private:
    AabbHierarchy() = default;
    AabbHierarchy(std::vector<geom::Triangle3>& triangles, const geom::TAabb<3, float>& box, uint8_t axisCounter,
                  uint8_t stallCounter);

    bool Query(const geom::Line<3>& line, std::vector<glm::vec3>* hits) const;

    std::unique_ptr<Node> m_root;
};

struct TESK_EXPORT AabbHierarchy::Node
{
    geom::TAabb<3, float> box;
    // Over the part of box at or below the split value; empty in a leaf.
    AabbHierarchy lower;
    // Over the part of box above the split value; empty in a leaf.
    AabbHierarchy upper;
    // Filled only in leaves.
    std::vector<geom::Triangle3> triangles;
    // A node with more triangles than this is split, unless splitting stalls.
    uint8_t maxLeafTriangles = 10;
};

} // namespace tesk
