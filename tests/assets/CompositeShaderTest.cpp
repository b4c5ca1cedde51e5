// The GUI composite: "fullscreen_quad.vert" and "copy.frag" from the built
// assets draw a texture over the whole window the way the GUI system draws its
// frame buffer (empty vertex array, triangle fan of four, source-alpha blend).
// The result must be the texture blended over the window, the right way up.
#include "GlWindow.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <glbinding/gl/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

using namespace gl;

namespace orvo_test {
namespace {

constexpr int kSize = 64;

std::string ReadShader(const std::string& name) {
  std::ifstream in(std::string(ORVO_ASSETS_DIR "shaders/") + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

GLuint Compile(GLenum stage, const std::string& source, std::string& log) {
  const GLuint shader = glCreateShader(stage);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buffer[2048] = {};
    glGetShaderInfoLog(shader, sizeof buffer, nullptr, buffer);
    log += buffer;
  }
  return shader;
}

// A pattern where every texel differs from its neighbours and from its
// mirror images, with alpha running through 0, partial values and 255.
std::uint8_t Texel(int x, int y, int channel) {
  switch (channel) {
    case 0: return std::uint8_t(x * 4);
    case 1: return std::uint8_t(y * 4);
    case 2: return std::uint8_t((x * 7 + y * 13) & 0xFF);
    default: return std::uint8_t(x < 8 ? 255 : (y * 4 + x) & 0xFF);
  }
}

TEST(CompositeShader, DrawsTheTextureUprightBlendedOverTheWindow) {
  GlWindow window(kSize, kSize);
  ASSERT_TRUE(window.Ok()) << window.Failure();
  ASSERT_EQ(window.Width(), kSize);
  ASSERT_EQ(window.Height(), kSize);

  std::string log;
  const GLuint vert = Compile(GL_VERTEX_SHADER, ReadShader("fullscreen_quad.vert"), log);
  const GLuint frag = Compile(GL_FRAGMENT_SHADER, ReadShader("copy.frag"), log);
  ASSERT_EQ(log, "");
  const GLuint program = glCreateProgram();
  glAttachShader(program, vert);
  glAttachShader(program, frag);
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  ASSERT_TRUE(linked);

  // Rows as GL stores them: row 0 is the texture's bottom.
  std::vector<std::uint8_t> pixels(kSize * kSize * 4);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      for (int c = 0; c < 4; ++c) pixels[(y * kSize + x) * 4 + c] = Texel(x, y, c);
  GLuint texture = 0;
  glActiveTexture(GL_TEXTURE0);
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               pixels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  GLuint empty_vao = 0;
  glGenVertexArrays(1, &empty_vao);
  window.Clear(1, 0, 0);
  glBindVertexArray(empty_vao);
  glUseProgram(program);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glViewport(0, 0, kSize, kSize);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glDisable(GL_BLEND);
  EXPECT_EQ(window.ErrorCode(), 0u);

  const Image image = window.Read();  // top row first
  int wrong = 0;
  for (int y = 0; y < kSize && wrong < 10; ++y)
    for (int x = 0; x < kSize && wrong < 10; ++x) {
      const double a = Texel(x, y, 3) / 255.0;
      const double red[3] = {255, 0, 0};
      // Texture row y lands on window row y counted from the bottom.
      const std::uint8_t* got = image.At(x, kSize - 1 - y);
      for (int c = 0; c < 3; ++c) {
        const double expected = Texel(x, y, c) * a + red[c] * (1 - a);
        if (std::fabs(got[c] - expected) > 1.0) {
          ADD_FAILURE() << "texel " << x << "," << y << " channel " << c << ": got "
                        << int(got[c]) << ", expected " << expected;
          ++wrong;
        }
      }
    }
  // The texture's first row is the window's bottom row: opaque texel (2, 0)
  // reads back exactly at the bottom, not at the top.
  EXPECT_EQ(image.At(2, kSize - 1)[0], Texel(2, 0, 0));
  EXPECT_EQ(image.At(2, kSize - 1)[1], 0);
  EXPECT_EQ(image.At(2, 0)[1], Texel(2, kSize - 1, 1));

  glDeleteVertexArrays(1, &empty_vao);
  glDeleteTextures(1, &texture);
  glDeleteProgram(program);
  glDeleteShader(vert);
  glDeleteShader(frag);
}

}  // namespace
}  // namespace orvo_test
