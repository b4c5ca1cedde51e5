// The GUI library includes kbr's headers in the one source file that also
// includes its toolkit's GL header, which drags in GLEW; glbinding's header
// refuses to follow GLEW's. So kbr's public headers must name neither GL nor
// glbinding nor GLFW: this file only compiles if they do not.

#include <GL/glew.h>

#include <kbr/ArrayObject.h>
#include <kbr/ColorFormat.h>
#include <kbr/FrameBuffer.h>
#include <kbr/ProgramList.h>
#include <kbr/Queries.h>
#include <kbr/ShaderPipeline.h>
#include <kbr/Texture.h>
#include <kbr/UniformBuffer.h>
#include <kbr/Window.h>
#include <kbr/WindowEventObserver.h>
#include <kbr/tests/support/GlTest.h>

#include <gtest/gtest.h>

#include <type_traits>

namespace {

TEST(Headers, StandAloneBesideGlew)
{
    // The enumerator values the callers pass as integers are GL's.
    EXPECT_EQ(static_cast<unsigned>(kbr::DrawMode::LINES), static_cast<unsigned>(GL_LINES));
    EXPECT_EQ(static_cast<unsigned>(kbr::DrawMode::TRIANGLE_STRIP), static_cast<unsigned>(GL_TRIANGLE_STRIP));
    EXPECT_EQ(kbr::FrameBuffer::Settings{}.depthFormat, static_cast<uint32_t>(GL_DEPTH_COMPONENT24));
    // Objects that own GL names are not copyable.
    EXPECT_FALSE(std::is_copy_constructible_v<kbr::ArrayObject>);
    EXPECT_FALSE(std::is_copy_constructible_v<kbr::ProgramList>);
    EXPECT_FALSE(std::is_copy_constructible_v<kbr::UniformBuffer<float>>);
    EXPECT_FALSE(std::is_copy_constructible_v<kbr::Texture2D>);
    EXPECT_TRUE(std::is_move_constructible_v<kbr::ArrayObject>);
    EXPECT_TRUE(std::is_move_constructible_v<kbr::ProgramList>);
}

} // namespace
