#pragma once

#include <orvo_draw/orvo_draw_export.h>

#include <shapemath/GeometryTypes.h>
#include <tesk/core/Color.h>

#include <glm/glm.hpp>

#include <cstdint>

namespace orvo::shader {

// One record of the render system's light buffer (uniform binding 3). The
// lighting program reads it byte for byte as a std140 block, so every field
// sits at a fixed offset and the padding is spelt out and always zero: the
// record is copied to the GPU as it lies in memory. A plain value.
struct ORVO_DRAW_EXPORT Light
{
    // Projection x view of the light: a world point times this matrix gives
    // the light's clip coordinates for the shadow-map lookup.
    glm::mat4 lightMatrix = glm::mat4(1.0f);
    // w = 1: a position (point light); w = 0: a direction (directional light).
    glm::vec4 position = glm::vec4(0.0f);
    tesk::Color3f color;
    float ambient = 0.1f;
    // 1.0 when position is given in camera space (the light moves with the
    // camera), 0.0 for world space. A float because the program multiplies by it.
    float cameraSpace = 0.0f;
    bool castsShadow = false;
    // The program reads castsShadow as a 4-byte bool over these bytes.
    uint8_t padding0[3] = {0, 0, 0};
    // Rounds the record up to the 16-byte step of a std140 array element.
    uint8_t padding1[8] = {0, 0, 0, 0, 0, 0, 0, 0};

    // Identity matrix, origin, white, ambient 0.1, world space, no shadow.
    Light();

    static Light CreateLight(const glm::vec4& position, const tesk::Color3f& color, float ambient,
                             bool cameraSpace);
    static Light CreatePointLight(const glm::vec3& position, const tesk::Color3f& color, float ambient);
    // The direction is stored as given, not normalised.
    static Light CreateDirectionalLight(const glm::vec3& direction, const tesk::Color3f& color, float ambient);
    // A point light at the camera: the origin of camera space, no ambient share.
    static Light CreateHeadLight(const tesk::Color3f& color);
    // Orthographic shadow box around the bounds; the direction must not be zero
    // nor parallel to the up hint (0.1, 0.98, 0.295).
    static Light CreateShadowSunLight(const glm::vec3& direction, const tesk::Color3f& color, float ambient,
                                      const geom::TSphere<3, float>& bounds);
    // The narrowest square frustum holding the bounds; the light must lie
    // outside them.
    static Light CreateShadowPointLight(const glm::vec3& position, const tesk::Color3f& color, float ambient,
                                        const geom::TSphere<3, float>& bounds);
    static Light CreateShadowSpotlight(const glm::vec3& position, const glm::mat4& view, const glm::mat4& projection,
                                       const tesk::Color3f& color);
};

static_assert(sizeof(Light) == 112, "the light buffer's record is 112 bytes");

} // namespace orvo::shader
