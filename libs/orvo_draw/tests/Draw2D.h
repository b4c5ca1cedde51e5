#pragma once

// Draws a renderer as the render system's 2D pass would, without the render
// system: the pass uniforms and the camera and scene blocks are set by hand.

#include <orvo_draw/Scene.h>
#include <orvo_draw/detail/ShaderPrograms.h>

#include <kbr/FrameBuffer.h>
#include <kbr/ProgramList.h>

#include <glbinding/gl/gl.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace orvo_draw_test {

// Draws a renderer into a 64 x 64 G-buffer as the 2D pass does (identity
// camera, projection in viewport pixels with y downward, scene index 0; the
// render system's pass uniforms set by hand) and returns the colour channel
// (attachment 2) as RGBA bytes, GL rows bottom first. For "VIS_SIMPLE_COLOR"
// the simple drawing is called, the 3D one when spatial is set (whose
// positions then land on the same pixels).
template <typename R, typename S>
std::vector<uint8_t> Draw2D(R& renderer, const S& style, const std::string& program, bool spatial = false)
{
    struct Open : R
    {
        using R::m_currentScene;
        using R::m_currentStyle;
        using R::OnRenderSimple;
        using R::OnRenderSimple2D;
        using R::LoadRequiredShaderPrograms;
        using R::Render2D;
    };
    auto& open = static_cast<Open&>(renderer);
    const bool simple = program == orvo::draw::programs::SIMPLE_COLOR;
    constexpr int SIZE = 64;
    kbr::FrameBuffer::Settings settings;
    settings.width = SIZE;
    settings.height = SIZE;
    settings.colorFormats = {kbr::ColorFormat(11, 4), kbr::ColorFormat(11, 4), kbr::ColorFormat(4, 4),
                             kbr::ColorFormat(8, 1), kbr::ColorFormat(0, 1)};
    auto target = kbr::FrameBuffer::Create(settings);
    EXPECT_NE(target, nullptr);
    target->Bind();
    gl::glViewport(0, 0, SIZE, SIZE);
    const gl::GLuint zero[4] = {0, 0, 0, 0};
    gl::glClearBufferuiv(gl::GL_COLOR, 2, zero);

    kbr::SetShaderBuildDirectory(std::string(ORVO_SOURCE_DIR) + "/assets/shaders");
    kbr::ProgramList programs;
    open.LoadRequiredShaderPrograms(&programs);
    if (simple)
        orvo::draw::programs::RegisterProgram(&programs, program, orvo::draw::programs::SIMPLE_COLOR_FILES);
    EXPECT_TRUE(programs.Exist(program));
    programs.Use(program);

    // std140: a camera record is 128 bytes, a scene record 176 (projection first).
    std::vector<uint8_t> cameras(16 * 128, 0), scenes(16 * 176, 0);
    const glm::mat4 identity(1.0f), projection = glm::ortho(0.0f, float(SIZE), float(SIZE), 0.0f, -1.0f, 1.0f);
    std::memcpy(cameras.data(), &identity, 64);
    std::memcpy(cameras.data() + 64, &identity, 64);
    std::memcpy(scenes.data(), &projection, 64);
    gl::GLuint buffers[2];
    gl::glGenBuffers(2, buffers);
    gl::glBindBufferBase(gl::GL_UNIFORM_BUFFER, 1, buffers[0]);
    gl::glBufferData(gl::GL_UNIFORM_BUFFER, cameras.size(), cameras.data(), gl::GL_STATIC_DRAW);
    gl::glBindBufferBase(gl::GL_UNIFORM_BUFFER, 2, buffers[1]);
    gl::glBufferData(gl::GL_UNIFORM_BUFFER, scenes.size(), scenes.data(), gl::GL_STATIC_DRAW);
    gl::glUniform1ui(0, 0);
    gl::glUniform1ui(1, 0);
    gl::glUniformMatrix4fv(2, 1, gl::GL_FALSE, &identity[0][0]);
    gl::glUniform1ui(6, 0);

    orvo::draw::Scene scene(0, 0, SIZE, SIZE);
    open.m_currentStyle = &style;
    open.m_currentScene = &scene;
    if (!simple)
        open.Render2D(program);
    else if (spatial)
        open.OnRenderSimple();
    else
        open.OnRenderSimple2D();
    open.m_currentStyle = nullptr;
    open.m_currentScene = nullptr;

    std::vector<uint8_t> pixels(SIZE * SIZE * 4);
    gl::glReadBuffer(gl::GL_COLOR_ATTACHMENT2);
    gl::glPixelStorei(gl::GL_PACK_ALIGNMENT, 1);
    gl::glReadPixels(0, 0, SIZE, SIZE, gl::GL_RGBA_INTEGER, gl::GL_UNSIGNED_BYTE, pixels.data());
    target->Unbind();
    gl::glDeleteBuffers(2, buffers);
    return pixels;
}

} // namespace orvo_draw_test
