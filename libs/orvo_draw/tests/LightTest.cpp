/*
 * Pins the byte layout of orvo::shader::Light and Material field by field and compares default
 * records byte for byte, padding included. It also checks what each Light factory stores: position
 * with w 1 for points and 0 for directions, colour, ambient, camera-space flag, shadow flag and
 * light matrix. For the shadow factories, the tests rebuild the view with glm::lookAt and UP_HINT,
 * strip it off the stored matrix and read the projection parameters back from the remainder. Bytes
 * and FloatBytes turn a record or a float list into raw bytes so that comparisons cover every
 * byte.
 */
#include <orvo_draw/Light.h>
#include <orvo_draw/Material.h>

#include "TestUtil.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

using orvo::shader::Light;
using orvo::shader::Material;
using orvo_draw_test::MatNear;
using orvo_draw_test::VecNear;

namespace {

// The tests undo each shadow light's view with this up vector. The checks on the remainder pass
// only if it is the same up vector the factories build their views with.
const glm::vec3 UP_HINT(0.1f, 0.98f, 0.295f);

template <typename T>
std::vector<uint8_t> Bytes(const T& value)
{
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

std::vector<uint8_t> FloatBytes(const std::vector<float>& values)
{
    // Takes 4 bytes per float, matching the 4-byte floats in the layouts below.
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

} // namespace

TEST(Light, FieldOffsetsAndSizes)
{
    struct Field
    {
        const char* name;
        size_t offset, size, expectedOffset, expectedSize;
    };
    // Light layout: a 64-byte matrix, a vec4 at 64, a vec3 colour up to 92, two 4-byte scalars up
    // to 100, then a 1-byte flag padded to 104 and 8 more bytes to 112. Material pads each 1-byte
    // flag to 4 bytes, for 28 bytes.
    const std::vector<Field> fields = {
        {"lightMatrix", offsetof(Light, lightMatrix), sizeof(Light::lightMatrix), 0, 64},
        {"position", offsetof(Light, position), sizeof(Light::position), 64, 16},
        {"color", offsetof(Light, color), sizeof(Light::color), 80, 12},
        {"ambient", offsetof(Light, ambient), sizeof(Light::ambient), 92, 4},
        {"cameraSpace", offsetof(Light, cameraSpace), sizeof(Light::cameraSpace), 96, 4},
        {"castsShadow", offsetof(Light, castsShadow), sizeof(Light::castsShadow), 100, 1},
        {"padding0", offsetof(Light, padding0), sizeof(Light::padding0), 101, 3},
        {"padding1", offsetof(Light, padding1), sizeof(Light::padding1), 104, 8},
        {"color (material)", offsetof(Material, color), sizeof(Material::color), 0, 12},
        {"specular", offsetof(Material, specular), sizeof(Material::specular), 12, 4},
        {"shininess", offsetof(Material, shininess), sizeof(Material::shininess), 16, 4},
        {"metallic", offsetof(Material, metallic), sizeof(Material::metallic), 20, 1},
        {"padding0 (material)", offsetof(Material, padding0), sizeof(Material::padding0), 21, 3},
        {"useLighting", offsetof(Material, useLighting), sizeof(Material::useLighting), 24, 1},
        {"padding1 (material)", offsetof(Material, padding1), sizeof(Material::padding1), 25, 3},
    };
    for (const Field& f : fields)
    {
        EXPECT_EQ(f.offset, f.expectedOffset) << f.name;
        EXPECT_EQ(f.size, f.expectedSize) << f.name;
    }
    EXPECT_EQ(sizeof(Light), 112u);
    EXPECT_EQ(sizeof(Material), 28u);
}

TEST(Light, DefaultRecordBytes)
{
    std::vector<float> floats(16, 0.0f);
    // Indices 0, 5, 10 and 15 are the diagonal of a column-major 4 x 4 matrix, giving identity.
    // The nine values that follow are position (0, 0, 0, 0), colour (1, 1, 1), ambient 0.1 and
    // cameraSpace 0: 25 floats, 100 bytes.
    for (int i = 0; i < 4; ++i)
        floats[i * 5] = 1.0f;
    for (float v : {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.1f, 0.0f})
        floats.push_back(v);
    std::vector<uint8_t> expected = FloatBytes(floats);
    // The last 12 bytes, castsShadow false and both paddings, are expected to be zero.
    expected.resize(112, 0);
    EXPECT_EQ(Bytes(Light()), expected);
}

TEST(Light, SimpleFactories)
{
    const tesk::Color3f white(1, 1, 1);
    const tesk::Color3f tint(0.2f, 0.4f, 0.6f);
    struct Case
    {
        const char* name;
        Light light;
        glm::vec4 position;
        tesk::Color3f color;
        float ambient;
        float cameraSpace;
    };
    // CreateLight keeps the w it is given and turns its bool into cameraSpace 1 or 0. The point
    // light gets w 1, the directional light w 0, and the head light sits at the camera-space
    // origin with no ambient.
    const std::vector<Case> cases = {
        {"CreateLight", Light::CreateLight({-1, 0, -1, 0}, white, 0.0f, true), {-1, 0, -1, 0}, white, 0.0f, 1.0f},
        {"CreateLight world", Light::CreateLight({1, -1, 1, 0}, tint, 0.3f, false), {1, -1, 1, 0}, tint, 0.3f, 0.0f},
        {"CreatePointLight", Light::CreatePointLight({1, 2, 3}, tint, 0.2f), {1, 2, 3, 1}, tint, 0.2f, 0.0f},
        {"CreateDirectionalLight", Light::CreateDirectionalLight({0, -3, 4}, tint, 0.4f), {0, -3, 4, 0}, tint, 0.4f,
         0.0f},
        {"CreateHeadLight", Light::CreateHeadLight(tint), {0, 0, 0, 1}, tint, 0.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.light.position, c.position) << c.name;
        EXPECT_EQ(c.light.color, c.color) << c.name;
        EXPECT_EQ(c.light.ambient, c.ambient) << c.name;
        EXPECT_EQ(c.light.cameraSpace, c.cameraSpace) << c.name;
        EXPECT_FALSE(c.light.castsShadow) << c.name;
        EXPECT_TRUE(MatNear(c.light.lightMatrix, glm::mat4(1.0f), 0.0f)) << c.name;
        // Padding bytes stay zero.
        const auto bytes = Bytes(c.light);
        // Bytes 101..111 are the 11 padding bytes after castsShadow.
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 101, bytes.end()), std::vector<uint8_t>(11, 0)) << c.name;
    }
}

TEST(Light, ShadowSpotlightStoresProjectionTimesView)
{
    const glm::mat4 view = glm::lookAt(glm::vec3(1, 2, 3), glm::vec3(0), glm::vec3(0, 1, 0));
    const glm::mat4 projection = glm::perspective(0.9f, 1.5f, 0.5f, 30.0f);
    // The assertion guarantees that these inputs make the two products differ, so the exact check
    // below rejects the reversed order.
    ASSERT_FALSE(MatNear(projection * view, view * projection, 1e-3f)) << "the order must matter";
    const Light light = Light::CreateShadowSpotlight({1, 2, 3}, view, projection, tesk::Color3f(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(MatNear(light.lightMatrix, projection * view, 0.0f));
    EXPECT_EQ(light.position, glm::vec4(1, 2, 3, 1));
    EXPECT_EQ(light.ambient, 0.0f);
    EXPECT_EQ(light.cameraSpace, 0.0f);
    EXPECT_TRUE(light.castsShadow);
    // Byte 101, the first padding byte, stays zero even when castsShadow is set.
    EXPECT_EQ(Bytes(light)[101], 0);
}

TEST(Light, ShadowPointLightFrustumHoldsTheSphere)
{
    const geom::TSphere<3, float> bounds{glm::vec3(0.5f, -1.0f, 2.0f), 1.0f};
    // Every offset is 2 from the centre of a sphere of radius 1, so the expected frustum is near 2
    // - 1 = 1, far 2 + 1 = 3, fovY 2 * asin(1 / 2) = pi / 3 and aspect 1.
    for (const glm::vec3 offset : {glm::vec3(2, 0, 0), glm::vec3(0, 2, 0), glm::vec3(0, 0, -2),
                                   glm::normalize(glm::vec3(1, 1, 1)) * 2.0f})
    {
        const glm::vec3 position = bounds.center + offset;
        const Light light = Light::CreateShadowPointLight(position, tesk::Color3f(1, 1, 1), 0.25f, bounds);
        EXPECT_EQ(light.position, glm::vec4(position, 1.0f));
        EXPECT_EQ(light.ambient, 0.25f);
        EXPECT_TRUE(light.castsShadow);
        // Undo the view and decode the perspective matrix.
        const glm::mat4 p = light.lightMatrix * glm::inverse(glm::lookAt(position, bounds.center, UP_HINT));
        const float fovY = 2.0f * std::atan(1.0f / p[1][1]);
        const float aspect = p[1][1] / p[0][0];
        // For glm::perspective, p[2][2] is -(f + n) / (f - n) and p[3][2] is -2fn / (f - n).
        // Dividing p[3][2] by p[2][2] - 1 = -2f / (f - n) leaves n, and dividing by p[2][2] + 1 =
        // -2n / (f - n) leaves f.
        const float near = p[3][2] / (p[2][2] - 1.0f);
        const float far = p[3][2] / (p[2][2] + 1.0f);
        EXPECT_NEAR(fovY, glm::pi<float>() / 3.0f, 1e-5f);
        EXPECT_NEAR(aspect, 1.0f, 1e-5f);
        EXPECT_NEAR(near, 1.0f, 1e-4f);
        EXPECT_NEAR(far, 3.0f, 1e-4f);
        // The sphere's centre lies on the view axis, at the middle of the depth range.
        const glm::vec4 centre = light.lightMatrix * glm::vec4(bounds.center, 1.0f);
        EXPECT_TRUE(VecNear(glm::vec2(centre) / centre.w, glm::vec2(0.0f), 1e-5f));
    }
}

TEST(Light, ShadowSunLightBoxesTheSphere)
{
    const geom::TSphere<3, float> bounds{glm::vec3(3, 1, -2), 2.5f};
    const glm::vec3 direction(0, -1, 0);
    const Light light = Light::CreateShadowSunLight(direction, tesk::Color3f(1, 1, 1), 0.1f, bounds);
    EXPECT_EQ(light.position, glm::vec4(direction, 0.0f));
    EXPECT_TRUE(light.castsShadow);
    const glm::mat4 p = light.lightMatrix * glm::inverse(glm::lookAt(bounds.center, bounds.center + direction, UP_HINT));
    // The sun's view is centred on the sphere, so the orthographic box is ±radius on all three
    // axes around it.
    EXPECT_TRUE(MatNear(p, glm::ortho(-2.5f, 2.5f, -2.5f, 2.5f, -2.5f, 2.5f), 1e-5f));
    // Every point of the sphere lands inside the clip cube.
    for (const glm::vec3 d : {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1), glm::vec3(-1, 0, 0),
                              glm::vec3(0, -1, 0), glm::vec3(0, 0, -1)})
    {
        // The factor 0.999 keeps each probe just inside the sphere, so rounding cannot push the
        // clip coordinate past 1.
        const glm::vec4 clip = light.lightMatrix * glm::vec4(bounds.center + 0.999f * bounds.radius * d, 1.0f);
        EXPECT_LE(glm::abs(clip.x), 1.0f);
        EXPECT_LE(glm::abs(clip.y), 1.0f);
        EXPECT_LE(glm::abs(clip.z), 1.0f);
    }
}

TEST(Material, DefaultsAndColourConstructor)
{
    const Material m;
    EXPECT_EQ(m.color.r, 0.7019608f);
    EXPECT_EQ(m.color.g, 0.7019608f);
    EXPECT_EQ(m.color.b, 0.7019608f);
    EXPECT_EQ(m.specular, 0.5f);
    EXPECT_EQ(m.shininess, 60.0f);
    EXPECT_FALSE(m.metallic);
    EXPECT_TRUE(m.useLighting);
    // Five floats (colour, specular, shininess) are followed by metallic 0 with 3 padding bytes
    // and useLighting 1 with 3 padding bytes, for 28 bytes.
    std::vector<uint8_t> expected = FloatBytes({0.7019608f, 0.7019608f, 0.7019608f, 0.5f, 60.0f});
    for (uint8_t b : {0, 0, 0, 0, 1, 0, 0, 0})
        expected.push_back(b);
    EXPECT_EQ(Bytes(m), expected);

    const Material red(tesk::Color3f(1, 0, 0));
    std::vector<uint8_t> redBytes = expected;
    const auto colour = FloatBytes({1, 0, 0});
    // The colour constructor is expected to change only the first 12 bytes, leaving every other
    // default and the padding as they are.
    std::copy(colour.begin(), colour.end(), redBytes.begin());
    EXPECT_EQ(Bytes(red), redBytes);

    Material copy;
    copy = red;
    // Copy assignment is expected to reproduce every byte of the source, padding included.
    EXPECT_EQ(Bytes(copy), redBytes);
}
