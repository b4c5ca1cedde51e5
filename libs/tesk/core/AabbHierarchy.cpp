#include <tesk/core/AabbHierarchy.h>

#include <shapemath/Geometry.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <exception>

namespace tesk {

namespace {

constexpr uint8_t MAX_LEAF_TRIANGLES = 10;
// Splits in a row that separate (next to) nothing before a node gives up and
// keeps all its triangles.
constexpr uint8_t MAX_STALLED_SPLITS = 3;

// A split counts as progress for a child only when it took at least a quarter
// of the parent's triangles away from it. Counting any shrink as progress let
// clusters of thin triangles around a shared vertex (the poles of a UV
// sphere) lose one triangle per split, every split restarting the count: the
// tree grew exponentially there, and a 40k-triangle sphere took half a minute
// and gigabytes to build.
bool SeparatedEnough(size_t childCount, size_t parentCount)
{
    return childCount * 4 <= parentCount * 3;
}

float CentroidCoordinate(const geom::Triangle3& triangle, int axis)
{
    return (triangle.a[axis] + triangle.b[axis] + triangle.c[axis]) / 3.0f;
}

} // namespace

AabbHierarchy::AabbHierarchy(std::vector<geom::Triangle3>& triangles, const geom::TAabb<3, float>& box)
    : AabbHierarchy(triangles, box, 0, 0)
{
}

AabbHierarchy::AabbHierarchy(std::vector<geom::Triangle3>& triangles, const geom::TAabb<3, float>& box,
                             uint8_t axisCounter, uint8_t stallCounter)
    : m_root(std::make_unique<Node>())
{
    Node& node = *m_root;
    node.box = box;
    node.maxLeafTriangles = MAX_LEAF_TRIANGLES;
    if (triangles.size() <= node.maxLeafTriangles || stallCounter >= MAX_STALLED_SPLITS) {
        node.triangles = triangles;
        return;
    }

    const int axis = axisCounter % 3;
    std::sort(triangles.begin(), triangles.end(), [axis](const geom::Triangle3& l, const geom::Triangle3& r) {
        return CentroidCoordinate(l, axis) < CentroidCoordinate(r, axis);
    });
    const uint32_t middle = static_cast<uint32_t>(triangles.size()) / 2;
    const float split = CentroidCoordinate(triangles[middle], axis);

    glm::vec3 lowerMax = box.max;
    lowerMax[axis] = split;
    glm::vec3 upperMin = box.min;
    upperMin[axis] = split;
    const geom::TAabb<3, float> lowerBox(box.min, lowerMax);
    const geom::TAabb<3, float> upperBox(upperMin, box.max);

    std::vector<geom::Triangle3> lowerTriangles;
    std::vector<geom::Triangle3> upperTriangles;
    lowerTriangles.reserve(triangles.size());
    upperTriangles.reserve(triangles.size());
    for (const geom::Triangle3& triangle : triangles) {
        if (triangle.a[axis] <= split || triangle.b[axis] <= split || triangle.c[axis] <= split)
            lowerTriangles.push_back(triangle);
        if (triangle.a[axis] > split || triangle.b[axis] > split || triangle.c[axis] > split)
            upperTriangles.push_back(triangle);
    }
    lowerTriangles.shrink_to_fit();
    upperTriangles.shrink_to_fit();

    const uint8_t nextAxis = static_cast<uint8_t>(axisCounter + 1);
    const uint8_t lowerStall =
        SeparatedEnough(lowerTriangles.size(), triangles.size()) ? 0 : static_cast<uint8_t>(stallCounter + 1);
    const uint8_t upperStall =
        SeparatedEnough(upperTriangles.size(), triangles.size()) ? 0 : static_cast<uint8_t>(stallCounter + 1);

    // An exception must not leave an OpenMP region; each section keeps its own
    // and the first one is rethrown once both halves are done.
    std::exception_ptr lowerError;
    std::exception_ptr upperError;
#pragma omp parallel sections num_threads(2)
    {
#pragma omp section
        {
            try {
                node.lower = AabbHierarchy(lowerTriangles, lowerBox, nextAxis, lowerStall);
            } catch (...) {
                lowerError = std::current_exception();
            }
        }
#pragma omp section
        {
            try {
                node.upper = AabbHierarchy(upperTriangles, upperBox, nextAxis, upperStall);
            } catch (...) {
                upperError = std::current_exception();
            }
        }
    }
    if (lowerError)
        std::rethrow_exception(lowerError);
    if (upperError)
        std::rethrow_exception(upperError);
}

AabbHierarchy::AabbHierarchy(AabbHierarchy&& other) noexcept : m_root(std::move(other.m_root)) {}

AabbHierarchy& AabbHierarchy::operator=(AabbHierarchy&& other) noexcept
{
    if (this != &other) {
        m_root.reset();
        m_root = std::move(other.m_root);
    }
    return *this;
}

AabbHierarchy::~AabbHierarchy() = default;

void AabbHierarchy::GetIntersections(const geom::Line<3>& line, std::vector<glm::vec3>* hits) const
{
    // Growing the output geometrically and trimming it once at the end gives
    // the caller the same exact-size vector as trimming after every leaf, but
    // without two reallocations per leaf visited.
    if (Query(line, hits))
        hits->shrink_to_fit();
}

// Returns whether a leaf was visited, that is whether *hits may have grown.
bool AabbHierarchy::Query(const geom::Line<3>& line, std::vector<glm::vec3>* hits) const
{
    bool visitedLeaf = false;
    const AabbHierarchy* current = this;
    while (current && current->m_root) {
        const Node& node = *current->m_root;
        if (!geom::GetIntersection(line, node.box))
            return visitedLeaf;
        if (!node.triangles.empty()) {
            visitedLeaf = true;
            for (const geom::Triangle3& triangle : node.triangles) {
                const glm::vec3 normal = glm::normalize(glm::cross(triangle.b - triangle.a, triangle.c - triangle.a));
                // Faces turned against the line are skipped: a ray into a closed,
                // outward-facing surface reports only where it leaves.
                if (glm::dot(normal, line.direction) < 0.0f)
                    continue;
                glm::vec3 point;
                if (geom::LineTriangleIntersection(triangle, line, point))
                    hits->push_back(point);
            }
            return visitedLeaf;
        }
        visitedLeaf = node.lower.Query(line, hits) || visitedLeaf;
        current = &node.upper;
    }
    return visitedLeaf;
}

} // namespace tesk
