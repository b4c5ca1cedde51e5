#pragma once

// Slab directions of the 6-, 8-, 14- and 26-sided discrete oriented polytopes
// (k-DOPs). Deliberately not normalised: a k-DOP compares projections onto
// these directions, and integer components keep them exact. Each source file
// that includes this header holds its own copies.

#include <glm/glm.hpp>

#include <vector>

namespace geom {

static const std::vector<glm::vec3> DIRECTIONS_3 = {
    {1.0f, 0.0f, 0.0f},
    {0.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, 1.0f},
};

static const std::vector<glm::vec3> DIRECTIONS_4 = {
    {1.0f, 1.0f, 1.0f},
    {1.0f, 1.0f, -1.0f},
    {1.0f, -1.0f, 1.0f},
    {1.0f, -1.0f, -1.0f},
};

static const std::vector<glm::vec3> DIRECTIONS_7 = {
    {1.0f, 0.0f, 0.0f},
    {0.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, 1.0f},
    {1.0f, 1.0f, 1.0f},
    {1.0f, 1.0f, -1.0f},
    {1.0f, -1.0f, 1.0f},
    {1.0f, -1.0f, -1.0f},
};

static const std::vector<glm::vec3> DIRECTIONS_13 = {
    {1.0f, 0.0f, 0.0f},
    {0.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, 1.0f},
    {1.0f, 1.0f, 1.0f},
    {1.0f, 1.0f, -1.0f},
    {1.0f, -1.0f, 1.0f},
    {1.0f, -1.0f, -1.0f},
    {0.0f, 1.0f, 1.0f},
    {0.0f, 1.0f, -1.0f},
    {1.0f, 0.0f, 1.0f},
    {1.0f, 0.0f, -1.0f},
    {1.0f, 1.0f, 0.0f},
    {1.0f, -1.0f, 0.0f},
};

} // namespace geom
