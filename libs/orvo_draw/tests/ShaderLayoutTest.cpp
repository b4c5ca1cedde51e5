// The light and material records are read byte for byte by std140 uniform
// blocks: the driver's own offsets for blocks declaring the members in record
// order must equal the records' C++ offsets.

#include <orvo_draw/Light.h>
#include <orvo_draw/Material.h>

#include "GlTestUtil.h"

#include <kbr/UniformBuffer.h>

#include <glbinding/gl/gl.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

using namespace gl;
using orvo::shader::Light;
using orvo::shader::Material;

namespace {

// Compiles a trivial vertex stage and a fragment stage whose std140 blocks mirror Light and
// Material. It then asks the driver, through program resource queries, for each member's offset
// and compares it with offsetof on the C++ record. The second test uploads two Light records
// through kbr::UniformBuffer and reads the buffer back to show the bytes arrive unchanged. Both
// need the current GL context that kbr_test::GetWindow provides.
const char* const VERTEX = R"(#version 430
void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }
)";

// Every member is read in main so the compiler keeps it active. An optimized-out uniform has no
// resource index, and Offset would report -1 for it.
const char* const FRAGMENT = R"(#version 430
struct Light {
    mat4 lightMatrix;
    vec4 position;
    vec3 color;
    float ambient;
    float cameraSpace;
    bool castsShadow;
};
layout(std140, binding = 3) uniform LightBlock { Light lights[16]; };
layout(std140, binding = 4) uniform MaterialBlock {
    vec3 color;
    float specular;
    float shininess;
    bool metallic;
    bool useLighting;
};
out vec4 result;
void main() {
    Light l = lights[1];
    result = l.lightMatrix * l.position + vec4(l.color, l.ambient + l.cameraSpace + float(l.castsShadow)) +
             vec4(color, specular + shininess + float(metallic) + float(useLighting));
}
)";

// Byte offset of a named uniform inside its block, or -1 when the program has no active uniform of
// that name, which then fails the comparison.
GLint Offset(GLuint program, const std::string& name)
{
    const GLuint index = glGetProgramResourceIndex(program, GL_UNIFORM, name.c_str());
    if (index == GL_INVALID_INDEX)
        return -1;
    const GLenum property = GL_OFFSET;
    GLint offset = -1;
    glGetProgramResourceiv(program, GL_UNIFORM, index, 1, &property, 1, nullptr, &offset);
    return offset;
}

} // namespace

TEST(ShaderLayout, DriverOffsetsOfStd140BlocksEqualTheRecords)
{
    kbr_test::GetWindow();
    kbr::ProgramList list;
    ASSERT_TRUE(orvo_draw_test::UseSourceProgram(list, "layout", VERTEX, "", FRAGMENT));
    const GLuint program = orvo_draw_test::CurrentProgram();

    struct Field
    {
        std::string uniform;
        size_t offset;
    };
    // The lights[1] rows check the array stride: if std140 padded the struct beyond sizeof(Light),
    // the second element's offsets would move and those two rows would fail.
    const std::vector<Field> fields = {
        {"lights[0].lightMatrix", offsetof(Light, lightMatrix)},
        {"lights[0].position", offsetof(Light, position)},
        {"lights[0].color", offsetof(Light, color)},
        {"lights[0].ambient", offsetof(Light, ambient)},
        {"lights[0].cameraSpace", offsetof(Light, cameraSpace)},
        {"lights[0].castsShadow", offsetof(Light, castsShadow)},
        // The array stride is the record size.
        {"lights[1].lightMatrix", sizeof(Light) + offsetof(Light, lightMatrix)},
        {"lights[1].castsShadow", sizeof(Light) + offsetof(Light, castsShadow)},
        {"color", offsetof(Material, color)},
        {"specular", offsetof(Material, specular)},
        {"shininess", offsetof(Material, shininess)},
        {"metallic", offsetof(Material, metallic)},
        {"useLighting", offsetof(Material, useLighting)},
    };
    for (const Field& f : fields)
        EXPECT_EQ(Offset(program, f.uniform), static_cast<GLint>(f.offset)) << f.uniform;
}

TEST(ShaderLayout, RecordsReachTheGpuAsTheyLieInMemory)
{
    kbr_test::GetWindow();
    // The head light comes first and the shadow spotlight second, so the bytes checked at the end
    // belong to the record starting at sizeof(Light).
    std::vector<Light> lights = {Light::CreateHeadLight(tesk::Color3f(0.5f, 0.25f, 1.0f)),
                                 Light::CreateShadowSpotlight({1, 2, 3}, glm::mat4(2.0f), glm::mat4(3.0f),
                                                              tesk::Color3f(1, 1, 1))};
    kbr::UniformBuffer<Light> buffer;
    buffer.Resize(2);
    buffer.SetData(lights);
    // The buffer may be larger than the data, so the size check is at least two records rather
    // than exactly two.
    const std::vector<uint8_t> bytes = orvo_draw_test::ReadBuffer(buffer.GetID());
    ASSERT_GE(bytes.size(), 2 * sizeof(Light));
    EXPECT_EQ(std::memcmp(bytes.data(), lights.data(), 2 * sizeof(Light)), 0);
    // The boolean a 4-byte std140 bool reads: 1 in its first byte, zero padding after.
    EXPECT_EQ(bytes[sizeof(Light) + 100], 1);
    // Offset 100 is castsShadow under std140. The mat4 takes 0 to 64, the vec4 64 to 80 and the
    // vec3 80 to 92. The two floats follow at 92 and 96.
    EXPECT_EQ(bytes[sizeof(Light) + 101], 0);
    EXPECT_EQ(bytes[sizeof(Light) + 103], 0);
}
