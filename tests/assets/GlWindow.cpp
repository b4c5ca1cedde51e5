/*
 * Implements the window and image helpers declared in GlWindow.h. The constructor opens a GLFW
 * window with a 4.3 core context, makes it current and loads GL entry points through glbinding, so
 * every other GL call here needs a successful constructor. Clear readies the default frame buffer
 * and callers draw. Read then copies the back buffer into a top-row-first Image, which Crop and
 * WritePng work on.
 */
#include "GlWindow.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <glbinding/Binding.h>
#include <glbinding/gl/gl.h>
#include <stb_image_write.h>

#include <clocale>

using namespace gl;

namespace orvo_test {

// Copies a w by h block whose top-left texel is (x, y), reading through At, which checks no
// bounds, so the block must lie inside the image.
Image Image::Crop(int x, int y, int w, int h) const {
  Image out;
  out.width = w;
  out.height = h;
  out.rgba.resize(std::size_t(w) * h * 4);
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col)
      for (int c = 0; c < 4; ++c)
        out.rgba[(std::size_t(row) * w + col) * 4 + c] = At(x + col, y + row)[c];
  return out;
}

bool Image::WritePng(const std::string& path) const {
  // The row stride is width * 4 because the RGBA rows are packed with no padding.
  return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

GlWindow::GlWindow(int width, int height) {
  if (!glfwInit()) {
    failure_ = "glfwInit failed (no display?)";
    return;
  }
  // GLFW sets LC_CTYPE from the environment for its input methods; the GUI
  // toolkit then reports a locale error although it parses numbers in
  // LC_NUMERIC, which stays "C". Nothing here types text, so back to "C".
  std::setlocale(LC_CTYPE, "C");
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_FALSE);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  window_ = glfwCreateWindow(width, height, "orvo asset check", nullptr, nullptr);
  if (!window_) {
    failure_ = "no OpenGL 4.3 core context";
    glfwTerminate();
    return;
  }
  glfwMakeContextCurrent(window_);
  // glbinding resolves functions for the current context, so this must follow
  // glfwMakeContextCurrent.
  glbinding::Binding::initialize();
  // The frame buffer can differ in size from the window asked for, so width_ and height_ hold the
  // buffer's real size for callers to check.
  glfwGetFramebufferSize(window_, &width_, &height_);
  glViewport(0, 0, width_, height_);
}

GlWindow::~GlWindow() {
  // A failed glfwInit or window leaves window_ null, and the failed-window path has already
  // terminated GLFW.
  if (window_) {
    glfwDestroyWindow(window_);
    glfwTerminate();
  }
}

void GlWindow::Clear(float r, float g, float b) const {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width_, height_);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(r, g, b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

Image GlWindow::Read() const {
  Image bottom_up;
  bottom_up.width = width_;
  bottom_up.height = height_;
  bottom_up.rgba.resize(std::size_t(width_) * height_ * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  // With alignment 1 a row is exactly width_ * 4 bytes for any width, which the row flip below
  // relies on.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glFinish();
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.rgba.data());
  Image out = bottom_up;
  const std::size_t row = std::size_t(width_) * 4;
  // With height 64, output row 0 takes GL row 63, which is the window's top.
  for (int y = 0; y < height_; ++y)
    std::copy_n(&bottom_up.rgba[std::size_t(height_ - 1 - y) * row], row, &out.rgba[std::size_t(y) * row]);
  return out;
}

unsigned GlWindow::ErrorCode() const {
  unsigned first = 0;
  // Every queued error is read, which empties the queue for the next check, but only the first
  // code is returned.
  for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
    if (!first) first = static_cast<unsigned>(e);
  return first;
}

}  // namespace orvo_test
