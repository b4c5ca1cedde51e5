#pragma once

// Small renderers and helpers for the render-system and text tests: a quad in
// one colour drawn through "VIS_SIMPLE_COLOR", a lit quad through a test
// program that follows the G-buffer contract, and the pixel a world point
// lands on, predicted from the scene's own matrices.

#include <orvo_draw/Renderer.h>
#include <orvo_draw/Scene.h>
#include <orvo_draw/Style.h>
#include <orvo_draw/TextRenderer.h>

#include <kbr/ArrayObject.h>
#include <kbr/ProgramList.h>
#include <kbr/ShaderPipeline.h>
#include <kbr/tests/support/GlTest.h>

#include <glbinding/gl/gl.h>
#include <glm/glm.hpp>

#include <array>
#include <memory>
#include <string>

namespace orvo_draw_test {

inline const char* ShaderDirectory()
{
    return ORVO_SOURCE_DIR "/assets/shaders";
}

// A quad of four corners drawn as a triangle strip, in one colour, in the
// simple pass (3D and 2D alike). Counts its text calls.
class QuadRenderer : public orvo::draw::Renderer
{
public:
    QuadRenderer(const std::array<glm::vec3, 4>& corners, const glm::vec3& colour)
        : m_colour(colour)
    {
        m_array = kbr::ArrayObject::Create(4);
        m_array->SetDrawMode(kbr::DrawMode::TRIANGLE_STRIP);
        m_array->Bind();
        m_array->AddBufferBinding3f(0, corners.data());
        m_array->Unbind();
    }
    ~QuadRenderer() = default;

    bool IsCompatibileWithStyle(const orvo::draw::Style*) override { return true; }

    int textCalls = 0;
    bool in2D = false;

protected:
    void Draw()
    {
        using namespace gl;
        glUniform1ui(7, 0);
        glUniform1i(12, 1);
        glUniform3f(13, m_colour.r, m_colour.g, m_colour.b);
        glUniform1f(14, 0.0f);
        m_array->Bind();
        m_array->Draw();
        m_array->Unbind();
    }
    void OnRenderSimple() override
    {
        if (!in2D)
            Draw();
    }
    void OnRenderSimple2D() override
    {
        if (in2D)
            Draw();
    }
    void FillTextRenderer(orvo::draw::TextRenderer*) override { ++textCalls; }

private:
    std::shared_ptr<kbr::ArrayObject> m_array;
    glm::vec3 m_colour;
};

// The test program of the lit quad: world position and the given normal into
// the G-buffer, colour bytes with a = scene index + 1.
inline const char* LitVertexSource()
{
    return "#version 430 core\n"
           "layout(location = 0) in vec3 position;\n"
           "layout(location = 0) uniform uint shadowPass;\n"
           "layout(location = 1) uniform uint shadowMode;\n"
           "layout(location = 2) uniform mat4 matModel;\n"
           "layout(location = 6) uniform uint sceneIndex;\n"
           "struct CameraRecord { mat4 view; mat4 inverseView; };\n"
           "struct SceneRecord { mat4 projection; mat4 inverseProjection; uint index; uvec4 lights; ivec2 viewport; };\n"
           "layout(std140, binding = 1) uniform Cameras { CameraRecord cameras[16]; };\n"
           "layout(std140, binding = 2) uniform Scenes { SceneRecord scenes[16]; };\n"
           "layout(location = 0) out vec3 worldPosition;\n"
           "void main() {\n"
           "  vec4 world = matModel * vec4(position, 1.0);\n"
           "  worldPosition = world.xyz;\n"
           "  gl_Position = scenes[sceneIndex].projection * cameras[sceneIndex].view * world;\n"
           "}\n";
}

inline const char* LitFragmentSource()
{
    return "#version 430 core\n"
           "layout(location = 0) in vec3 worldPosition;\n"
           "layout(location = 6) uniform uint sceneIndex;\n"
           "layout(location = 12) uniform vec3 normal;\n"
           "layout(location = 13) uniform vec3 colour;\n"
           "layout(location = 0) out vec4 positionAndShininess;\n"
           "layout(location = 1) out vec4 normalAndSpecular;\n"
           "layout(location = 2) out uvec4 colorAndLighting;\n"
           "layout(location = 3) out uint label;\n"
           "layout(location = 4) out float shadowMask;\n"
           "void main() {\n"
           "  positionAndShininess = vec4(worldPosition, 1.0);\n"
           "  normalAndSpecular = vec4(normal, 0.0);\n"
           "  colorAndLighting = uvec4(uvec3(round(colour * 255.0)), sceneIndex + 1u);\n"
           "  label = 7u;\n"
           "  shadowMask = 1.0;\n"
           "}\n";
}

const std::string LIT_PROGRAM = "TEST_LIT_QUAD";

// A lit quad in the plane z = 0 of its model space, its normal (0, 0, 1)
// turned by the style's transform as the program is told.
class LitQuadRenderer : public orvo::draw::Renderer
{
public:
    LitQuadRenderer(float half, const glm::vec3& normal, const glm::vec3& colour)
        : m_normal(normal), m_colour(colour)
    {
        const std::array<glm::vec3, 4> corners = {glm::vec3(-half, -half, 0), glm::vec3(half, -half, 0),
                                                  glm::vec3(-half, half, 0), glm::vec3(half, half, 0)};
        m_array = kbr::ArrayObject::Create(4);
        m_array->SetDrawMode(kbr::DrawMode::TRIANGLE_STRIP);
        m_array->Bind();
        m_array->AddBufferBinding3f(0, corners.data());
        m_array->Unbind();
    }
    ~LitQuadRenderer() = default;

    bool IsCompatibileWithStyle(const orvo::draw::Style*) override { return true; }

protected:
    void LoadRequiredShaderPrograms(kbr::ProgramList* programs) override
    {
        if (programs->Exist(LIT_PROGRAM))
            return;
        kbr::ShaderPipeline pipeline;
        pipeline.SetVert(LitVertexSource());
        pipeline.SetFrag(LitFragmentSource());
        programs->AddFromSource(LIT_PROGRAM, pipeline, {});
    }
    void Render(const std::string& program) override
    {
        using namespace gl;
        if (program != LIT_PROGRAM)
            return;
        glUniform3f(12, m_normal.x, m_normal.y, m_normal.z);
        glUniform3f(13, m_colour.r, m_colour.g, m_colour.b);
        m_array->Bind();
        m_array->Draw();
        m_array->Unbind();
    }

private:
    std::shared_ptr<kbr::ArrayObject> m_array;
    glm::vec3 m_normal;
    glm::vec3 m_colour;
};

// The window pixel (x right, y down from the top) a world point lands on,
// from the scene's projection, camera and viewport.
inline glm::ivec2 ProjectToPixel(const orvo::draw::Scene& scene, const glm::vec3& world)
{
    const glm::vec4 clip = scene.GetProjectionMat().matrix * scene.GetViewMat().matrix * glm::vec4(world, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    const auto& viewport = scene.GetViewport();
    const float width = static_cast<float>(viewport.max.x - viewport.min.x);
    const float height = static_cast<float>(viewport.max.y - viewport.min.y);
    const float x = static_cast<float>(viewport.min.x) + (ndc.x + 1.0f) * 0.5f * width;
    const float y = static_cast<float>(viewport.min.y) + (1.0f - ndc.y) * 0.5f * height;
    return glm::ivec2(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
}

inline glm::u8vec4 Rgb(int r, int g, int b)
{
    return glm::u8vec4(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), 255);
}

// Whether the colour appears exactly within `radius` pixels of p.
inline bool ColourNear(const kbr_test::Image& image, glm::ivec2 p, const glm::u8vec4& colour, int radius = 1)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
        {
            const int x = p.x + dx, y = p.y + dy;
            if (x >= 0 && y >= 0 && x < image.width && y < image.height)
            {
                const glm::u8vec4 c = image.At(x, y);
                if (c.r == colour.r && c.g == colour.g && c.b == colour.b)
                    return true;
            }
        }
    return false;
}

} // namespace orvo_draw_test
