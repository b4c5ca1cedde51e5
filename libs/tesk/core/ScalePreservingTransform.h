#pragma once

#include <tesk/tesk_export.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace tesk {

// A rigid placement: translation and rotation, no scale. Plain value.
struct TESK_EXPORT ScalePreservingTransform
{
    glm::vec3 translation{0.0f, 0.0f, 0.0f};
    // glm's constructor takes w first; stored x, y, z, w.
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

} // namespace tesk
