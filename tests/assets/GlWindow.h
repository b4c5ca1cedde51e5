#pragma once
// A GLFW window with an OpenGL 4.3 core context for the GUI asset checks, and
// read-back of what was drawn. Free of GL and CEGUI headers, so it can sit next
// to either (CEGUI's GL3 renderer header and glbinding do not mix in one file).

#include <cstdint>
#include <string>
#include <vector>

struct GLFWwindow;

namespace orvo_test {

// RGBA pixels, top row first (the GUI's own orientation).
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  const std::uint8_t* At(int x, int y) const { return &rgba[(std::size_t(y) * width + x) * 4]; }
  Image Crop(int x, int y, int w, int h) const;
  bool WritePng(const std::string& path) const;
};

class GlWindow {
 public:
  // 4.3 core without forward compatibility, as the framework's window is made.
  GlWindow(int width, int height);
  ~GlWindow();
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

  bool Ok() const { return window_ != nullptr; }
  const std::string& Failure() const { return failure_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Binds the window's frame buffer and clears it to an opaque colour.
  void Clear(float r, float g, float b) const;
  // The back buffer as drawn so far; GL's bottom-up rows are flipped.
  Image Read() const;
  // glGetError, drained: 0 when nothing went wrong since the last call.
  unsigned ErrorCode() const;

 private:
  GLFWwindow* window_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  std::string failure_;
};

}  // namespace orvo_test
