/*
 * Builds shader light records: points have w = 1, directions have w = 0, and a camera-space flag
 * is stored as a float. The shadow variants also fill lightMatrix = projection * view and set
 * castsShadow. For sun and point lights, that matrix is fitted so the given bounding sphere fills
 * the shadow volume. For the spotlight, the caller supplies both matrices.
 */
#include <orvo_draw/Light.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace orvo::shader {

namespace {

// Tilted off the y axis so that a vertical light direction still gives a
// valid look-at basis.
const glm::vec3 SHADOW_UP_HINT(0.1f, 0.98f, 0.295f);

} // namespace

// White is the only value set here; the other fields keep their declared defaults.
Light::Light()
    : color(tesk::palette::WHITE)
{
}

Light Light::CreateLight(const glm::vec4& position, const tesk::Color3f& color, float ambient, bool cameraSpace)
{
    Light light;
    light.position = position;
    light.color = color;
    light.ambient = ambient;
    // Stored as 1.0 or 0.0 because the record holds a float field for this flag.
    light.cameraSpace = cameraSpace ? 1.0f : 0.0f;
    return light;
}

Light Light::CreatePointLight(const glm::vec3& position, const tesk::Color3f& color, float ambient)
{
    return CreateLight(glm::vec4(position, 1.0f), color, ambient, false);
}

Light Light::CreateDirectionalLight(const glm::vec3& direction, const tesk::Color3f& color, float ambient)
{
    return CreateLight(glm::vec4(direction, 0.0f), color, ambient, false);
}

// Origin with the camera-space flag on keeps the light at the viewer; ambient is 0.
Light Light::CreateHeadLight(const tesk::Color3f& color)
{
    return CreateLight(glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), color, 0.0f, true);
}

Light Light::CreateShadowSunLight(const glm::vec3& direction, const tesk::Color3f& color, float ambient,
                                  const geom::TSphere<3, float>& bounds)
{
    const glm::vec3& c = bounds.center;
    const float r = bounds.radius;
    Light light = CreateLight(glm::vec4(direction, 0.0f), color, ambient, false);
    // The eye sits at the sphere centre and looks along the light direction.
    const glm::mat4 view = glm::lookAt(c, c + direction, SHADOW_UP_HINT);
    // The cube around the bounding sphere, depth from -r to r around its centre.
    const glm::mat4 projection = glm::ortho(-r, r, -r, r, -r, r);
    light.lightMatrix = projection * view;
    light.castsShadow = true;
    return light;
}

Light Light::CreateShadowPointLight(const glm::vec3& position, const tesk::Color3f& color, float ambient,
                                   const geom::TSphere<3, float>& bounds)
{
    const glm::vec3& c = bounds.center;
    const float r = bounds.radius;
    Light light = CreateLight(glm::vec4(position, 1.0f), color, ambient, false);
    const glm::mat4 view = glm::lookAt(position, c, SHADOW_UP_HINT);
    // Needs the position outside the sphere (d > r); otherwise asin gets a value above 1 and the
    // near plane is not positive.
    const float d = glm::length(c - position);
    // The field of view is twice the angle at which the sphere touches the view cone. With d = 10
    // and r = 5, asin(0.5) is 30°, giving 60° (in radians), near 5 and far 15. Aspect 1 makes the
    // frustum square.
    const glm::mat4 projection = glm::perspective(2.0f * std::asin(r / d), 1.0f, d - r, d + r);
    light.lightMatrix = projection * view;
    light.castsShadow = true;
    return light;
}

// Ambient is fixed at 0, and both matrices come from the caller as they are.
Light Light::CreateShadowSpotlight(const glm::vec3& position, const glm::mat4& view, const glm::mat4& projection,
                                   const tesk::Color3f& color)
{
    Light light = CreateLight(glm::vec4(position, 1.0f), color, 0.0f, false);
    // Projection times view, so a point goes through view first.
    light.lightMatrix = projection * view;
    light.castsShadow = true;
    return light;
}

} // namespace orvo::shader
