// The only file of the checks that includes CEGUI's GL3 renderer header: it
// pulls in GLEW, which neither glbinding nor GLFW's GL header tolerate.
#include "GuiHarness.h"

#include <CEGUI/RendererModules/OpenGL/GL3Renderer.h>

#include <chrono>
#include <filesystem>
#include <regex>

namespace orvo_test {
namespace {

const char* const kGroup = "orvo_resource_group";

// Our own logger, made before the toolkit starts so that the toolkit uses it
// instead of writing CEGUI.log into the working folder.
class RecordingLogger : public CEGUI::Logger {
 public:
  void logEvent(const CEGUI::String& message, CEGUI::LoggingLevel level) override {
    const std::string text = message.c_str();
    all_ += text + "\n";
    // Destroying any CEGUI::ItemListbox logs this, stock TaharezLook's too;
    // the framework's log proxy drops it for that reason, and so do we.
    if (level == CEGUI::Errors &&
        text.find("[WindowManager] Attempt to delete Window that does not exist!") == std::string::npos)
      errors_.push_back(text);
  }
  void setLogFilename(const CEGUI::String&, bool) override {}

  std::vector<std::string> errors_;
  std::string all_;
};

// Debian's CEGUI is built without a regular-expression matcher, so an edit
// box refuses a validation string, and a spinner (which sets one on its edit
// box) cannot even be made. Every edit box gets this one on std::regex.
class StdRegexMatcher : public CEGUI::RegexMatcher {
 public:
  void setRegexString(const CEGUI::String& regex) override {
    text_ = regex;
    regex_ = std::regex(regex.c_str());
  }
  const CEGUI::String& getRegexString() const override { return text_; }
  MatchState getMatchStateOfString(const CEGUI::String& str) const override {
    return std::regex_match(str.c_str(), regex_) ? MS_VALID : MS_INVALID;
  }

 private:
  CEGUI::String text_;
  std::regex regex_;
};

void SetDefaultGroups(const CEGUI::String& group) {
  CEGUI::ImageManager::setImagesetDefaultResourceGroup(group);
  CEGUI::Scheme::setDefaultResourceGroup(group);
  CEGUI::Font::setDefaultResourceGroup(group);
  CEGUI::WidgetLookManager::setDefaultResourceGroup(group);
  CEGUI::WindowManager::setDefaultResourceGroup(group);
  CEGUI::ScriptModule::setDefaultResourceGroup(group);
}

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

struct GuiHarness::Toolkit {
  RecordingLogger* logger = nullptr;  // owned: deleted after the system
  CEGUI::OpenGL3Renderer* renderer = nullptr;
  std::vector<std::unique_ptr<StdRegexMatcher>> matchers;
};

GuiHarness::GuiHarness() : gl_(kWidth, kHeight), toolkit_(std::make_unique<Toolkit>()) {
  if (!gl_.Ok()) {
    failure_ = gl_.Failure();
    return;
  }
  toolkit_->logger = new RecordingLogger();
  try {
    CEGUI::Exception::setStdErrEnabled(false);
    toolkit_->renderer = &CEGUI::OpenGL3Renderer::bootstrapSystem();
    // Without the extra states the renderer inherits whatever the last GL
    // user left bound and draws black boxes.
    toolkit_->renderer->enableExtraStateSettings(true);

    auto* provider = static_cast<CEGUI::DefaultResourceProvider*>(
        CEGUI::System::getSingleton().getResourceProvider());
    provider->setResourceGroupDirectory(kGroup, ORVO_ASSETS_DIR "resources/");
    SetDefaultGroups(kGroup);

    CEGUI::WindowManager::getSingleton().subscribeEvent(
        CEGUI::WindowManager::EventWindowCreated,
        CEGUI::Event::Subscriber([this](const CEGUI::EventArgs& args) {
          auto* window = static_cast<const CEGUI::WindowEventArgs&>(args).window;
          if (auto* editbox = dynamic_cast<CEGUI::Editbox*>(window)) {
            toolkit_->matchers.push_back(std::make_unique<StdRegexMatcher>());
            editbox->setValidator(toolkit_->matchers.back().get());
          }
          return true;
        }));

    const auto start = std::chrono::steady_clock::now();
    CEGUI::SchemeManager::getSingleton().createFromFile("DarkOrvo.scheme", "");
    scheme_ms_ = MsSince(start);

    CEGUI::GUIContext& context = Context();
    context.setDefaultFont("InriaSans-9-Normal");
    context.setDefaultTooltipType("DarkOrvo/Tooltip");
    root_ = CEGUI::WindowManager::getSingleton().createWindow("DefaultWindow", "");
    root_->setMousePassThroughEnabled(true);
    context.setRootWindow(root_);
  } catch (const CEGUI::Exception& e) {
    failure_ = std::string("toolkit exception: ") + e.getMessage().c_str() + " (" +
               e.getFileName().c_str() + ")";
  }
}

GuiHarness::~GuiHarness() {
  if (toolkit_->renderer) CEGUI::OpenGL3Renderer::destroySystem();
  delete toolkit_->logger;
}

double GuiHarness::LoadTaharezLookMs(const std::string& scratch_dir) {
  namespace fs = std::filesystem;
  const fs::path stock = "/usr/share/cegui-0.8.7";
  const fs::path flat = scratch_dir;
  fs::create_directories(flat);
  for (const char* file : {"schemes/TaharezLook.scheme", "imagesets/TaharezLook.imageset",
                           "imagesets/TaharezLook.png", "looknfeel/TaharezLook.looknfeel",
                           "fonts/DejaVuSans-12.font", "fonts/DejaVuSans.ttf"}) {
    const fs::path link = flat / fs::path(file).filename();
    fs::remove(link);
    fs::create_symlink(stock / file, link);
  }
  auto* provider = static_cast<CEGUI::DefaultResourceProvider*>(
      CEGUI::System::getSingleton().getResourceProvider());
  provider->setResourceGroupDirectory("stock_flat", flat.string() + "/");
  SetDefaultGroups("stock_flat");
  const auto start = std::chrono::steady_clock::now();
  CEGUI::SchemeManager::getSingleton().createFromFile("TaharezLook.scheme", "");
  const double ms = MsSince(start);
  SetDefaultGroups(kGroup);
  return ms;
}

const std::vector<std::string>& GuiHarness::Errors() const { return toolkit_->logger->errors_; }

std::string GuiHarness::Log() const { return toolkit_->logger->all_; }

CEGUI::GUIContext& GuiHarness::Context() const {
  return CEGUI::System::getSingleton().getDefaultGUIContext();
}

CEGUI::Window* GuiHarness::Add(const std::string& type, float x, float y, float w, float h,
                               CEGUI::Window* parent) const {
  CEGUI::Window* window = CEGUI::WindowManager::getSingleton().createWindow(type);
  window->setPosition(CEGUI::UVector2(CEGUI::UDim(0, x), CEGUI::UDim(0, y)));
  window->setSize(CEGUI::USize(CEGUI::UDim(0, w), CEGUI::UDim(0, h)));
  (parent ? parent : root_)->addChild(window);
  return window;
}

Image GuiHarness::Render(float r, float g, float b) const {
  gl_.Clear(r, g, b);
  CEGUI::System::getSingleton().renderAllGUIContexts();
  return gl_.Read();
}

const std::vector<std::string>& SchemeWindowTypes() {
  static const std::vector<std::string> types = {
      "DarkOrvo/Tooltip",        "DarkOrvo/PushButton",   "DarkOrvo/Label",
      "DarkOrvo/StaticText",     "DarkOrvo/FrameWindow",  "DarkOrvo/Panel",
      "DarkOrvo/Checkbox",       "DarkOrvo/Spinner",      "DarkOrvo/Slider",
      "DarkOrvo/Combobox",       "DarkOrvo/Editbox",      "DarkOrvo/ProgressBar",
      "DarkOrvo/ArrayPanel",     "DarkOrvo/StatusIcon",   "DarkOrvo/WaitCircle",
      "DarkOrvo/WaitCircleLarge", "DarkOrvo/SeparatorHor", "DarkOrvo/SeparatorVer",
      "DarkOrvo/ColorRect",      "DarkOrvo/ItemListbox",  "DarkOrvo/ListboxItem",
      "DarkOrvo/ScrollablePane"};
  return types;
}

}  // namespace orvo_test
