#pragma once
// Stock CEGUI 0.8.7 with its OpenGL 3 renderer in a GlWindow, started the way
// the framework's GUI system starts it: one resource group on the built
// assets' "resources/", made the default of all six resource kinds, then
// "DarkOrvo.scheme". Uses neither zelm nor kbr. One per process (the toolkit
// is a set of singletons).

#include "GlWindow.h"

#include <CEGUI/CEGUI.h>

#include <memory>
#include <string>
#include <vector>

namespace orvo_test {

class GuiHarness {
 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 600;

  GuiHarness();
  ~GuiHarness();
  GuiHarness(const GuiHarness&) = delete;
  GuiHarness& operator=(const GuiHarness&) = delete;

  // Empty when the window, the renderer and the scheme came up.
  const std::string& Failure() const { return failure_; }
  // Milliseconds spent in the scheme manager's createFromFile.
  double SchemeLoadMs() const { return scheme_ms_; }
  // Loads stock TaharezLook the same way (its files gathered flat in one
  // folder, one group as the default of every kind) and returns the
  // milliseconds of its createFromFile. The DarkOrvo defaults are restored.
  double LoadTaharezLookMs(const std::string& scratch_dir);

  // Messages the toolkit logged at the Errors level, in order.
  const std::vector<std::string>& Errors() const;
  // Every message the toolkit logged (for failure reports).
  std::string Log() const;

  CEGUI::GUIContext& Context() const;
  CEGUI::Window* Root() const { return root_; }
  // A window of the type, added to the root at the pixel rectangle.
  CEGUI::Window* Add(const std::string& type, float x, float y, float w, float h,
                     CEGUI::Window* parent = nullptr) const;

  // Clears the window to the colour, draws the GUI and reads it back.
  Image Render(float r = 0, float g = 0, float b = 0) const;
  unsigned GlError() const { return gl_.ErrorCode(); }

 private:
  GlWindow gl_;
  std::string failure_;
  double scheme_ms_ = 0;
  CEGUI::Window* root_ = nullptr;
  struct Toolkit;
  std::unique_ptr<Toolkit> toolkit_;
};

// Types of the scheme that the framework creates by name.
const std::vector<std::string>& SchemeWindowTypes();

}  // namespace orvo_test
