// The DarkOrvo scheme on stock CEGUI 0.8.7: it loads the way the GUI system
// loads it with no toolkit error, defines every font, image and window type
// the framework names, takes every property the framework sets, and draws the
// colours and images the framework relies on.
#include "GuiHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>

namespace orvo_test {
namespace {

// Each line gets a trailing newline, so an empty list joins to "" and {"a", "b"} to "a\nb\n".
// TearDown compares the join against "" so that a failure prints every new message, one per line.
std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// The suite shares one harness because the toolkit is a set of singletons. Each test tracks only
// the top-level windows it made, in made_, so that TearDown can remove them and the next test
// starts from an empty root.
class GuiScheme : public ::testing::Test {
 protected:
  // Runs once before the first test. The harness constructor brings up the window, the renderer
  // and the scheme, and records any failure instead of throwing.
  static void SetUpTestSuite() { gui_ = new GuiHarness(); }
  // Nulling the pointer after the delete lets TearDown's guard recognise that no harness is left.
  static void TearDownTestSuite() {
    delete gui_;
    gui_ = nullptr;
  }
  void SetUp() override {
    // A failed start stops every test right here, with the failure text and the toolkit's whole
    // log in the message.
    ASSERT_TRUE(gui_->Failure().empty()) << gui_->Failure() << "\n" << gui_->Log();
    // Mouse far away: no window is hovered unless a test says so.
    gui_->Context().injectMousePosition(GuiHarness::kWidth - 1, GuiHarness::kHeight - 1);
    // Only messages logged after this point count against the current test. Errors from earlier
    // tests, or from the harness start-up, are not reported again.
    errors_before_ = gui_->Errors().size();
  }
  void TearDown() override {
    // Returns when no harness exists, so no singleton is touched.
    if (!gui_) return;
    // Only windows made without a parent are listed. Children added under a parent, and items
    // handed to a list box, are left for the toolkit to remove together with that parent.
    for (CEGUI::Window* w : made_) CEGUI::WindowManager::getSingleton().destroyWindow(w);
    // The window manager only queues destroyed windows. Emptying the dead pool frees them now, so
    // anything their teardown logs falls inside this test's error window.
    CEGUI::WindowManager::getSingleton().cleanDeadPool();
    const auto& errors = gui_->Errors();
    // The std::min keeps the begin iterator inside the vector even if the log holds fewer messages
    // than were counted in SetUp.
    EXPECT_EQ(Join({errors.begin() + std::min(errors_before_, errors.size()), errors.end()}), "")
        << "the toolkit logged errors";
    // An OpenGL error left by any render in the test fails that test, even when its pixels looked
    // right.
    EXPECT_EQ(gui_->GlError(), 0u);
  }
  CEGUI::Window* Add(const std::string& type, float x, float y, float w, float h,
                     CEGUI::Window* parent = nullptr) {
    // A parent given to this call places the window relative to that parent. The window then
    // belongs to the parent's subtree rather than to made_.
    CEGUI::Window* window = gui_->Add(type, x, y, w, h, parent);
    // Recording only parentless windows avoids destroying a child twice: once directly, and again
    // with its parent.
    if (!parent) made_.push_back(window);
    return window;
  }

  // Shared by every test in the suite. It is set only between SetUpTestSuite and
  // TearDownTestSuite.
  static GuiHarness* gui_;
  std::vector<CEGUI::Window*> made_;
  std::size_t errors_before_ = 0;
};

// Stays null until the suite starts.
GuiHarness* GuiScheme::gui_ = nullptr;

// The channels are plain ints, so differences between them can go negative before std::abs is
// applied.
struct Rgb {
  int r, g, b;
};

// Reads the first three bytes at (x, y) and ignores any alpha. The caller must keep x and y inside
// the image.
Rgb PixelAt(const Image& image, int x, int y) {
  const auto* p = image.At(x, y);
  return {p[0], p[1], p[2]};
}

// Eight chars hold six hex digits plus the terminator, which fits because each channel is 0 to
// 255. For example {0x43, 0x5B, 0x72} gives "435B72".
std::string Hex(Rgb c) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", c.r, c.g, c.b);
  return text;
}

// Measures the largest single-channel gap, not a sum. For example 5D5D5D against 606060 gives 3.
int MaxChannelDistance(Rgb a, Rgb b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// The brightest pixel of a rectangle by channel sum.
Rgb Brightest(const Image& image, int x0, int y0, int w, int h) {
  // Starting from black means an all-black rectangle returns {0, 0, 0}. The strict > keeps the
  // first pixel found when two share the same sum.
  Rgb best{0, 0, 0};
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      const Rgb c = PixelAt(image, x, y);
      if (c.r + c.g + c.b > best.r + best.g + best.b) best = c;
    }
  return best;
}

// Pixels of two equally sized images whose colour differs by more than tol.
int CountDifferent(const Image& a, const Image& b, int tol = 0) {
  // Loops over a's size, so b must be at least as large as a.
  int n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (MaxChannelDistance(PixelAt(a, x, y), PixelAt(b, x, y)) > tol) ++n;
  return n;
}

// ---------------------------------------------------------------------------
// Loading

TEST_F(GuiScheme, LoadsWithEveryFontImageAndTypeTheFrameworkNames) {
  for (const char* font : {"InriaSans-9-Normal", "InriaSans-9-Italic", "InriaSans-10-Normal",
                           "InriaSans-10-Bold", "InriaSans-11-Bold", "InriaSans-12-Normal"}) {
    SCOPED_TRACE(font);
    // ASSERT rather than EXPECT, because the get() on the next line needs the font to exist.
    ASSERT_TRUE(CEGUI::FontManager::getSingleton().isDefined(font));
    // Pixel sizes stay fixed whatever the window size.
    EXPECT_EQ(CEGUI::FontManager::getSingleton().get(font).getAutoScaled(), CEGUI::ASM_Disabled);
  }
  for (const char* image :
       {"Icons16px/left", "Icons16px/right", "Icons16px/home", "Icons16px/back",
        "Icons16px/close", "Icons16px/zoom", "Icons16px/pin", "Icons18px/check",
        "Icons18px/close", "Icons18px/list", "Icons18px/list_crossed", "Icons18px/list_split",
        "Icons18px/colored_info", "Icons18px/colored_warn", "Icons18px/colored_error",
        "Icons18px/colored_question", "DarkOrvoImg/WaitCircle"}) {
    SCOPED_TRACE(image);
    // ASSERT here too, since get() below needs the image to be defined.
    ASSERT_TRUE(CEGUI::ImageManager::getSingleton().isDefined(image));
    // Each icon is as large as its set's name says.
    const CEGUI::Sizef size = CEGUI::ImageManager::getSingleton().get(image).getRenderedSize();
    // rfind(prefix, 0) == 0 is a starts-with test. "DarkOrvoImg/WaitCircle" matches neither
    // prefix, so its expected size is its own width. The width check then always passes for it,
    // and the height check only demands that it be square.
    const float expected = std::string(image).rfind("Icons16px", 0) == 0   ? 16.f
                           : std::string(image).rfind("Icons18px", 0) == 0 ? 18.f
                                                                            : size.d_width;
    EXPECT_EQ(size.d_width, expected);
    EXPECT_EQ(size.d_height, expected);
  }
  // Every type the framework creates by name must be a falagard mapping known to the factory
  // manager.
  auto& factories = CEGUI::WindowFactoryManager::getSingleton();
  for (const std::string& type : SchemeWindowTypes()) {
    SCOPED_TRACE(type);
    EXPECT_TRUE(factories.isFalagardMappedType(type));
  }
  // What the GUI system re-targets or aliases: looks for the widget classes.
  for (const auto& [type, target] : std::vector<std::pair<std::string, std::string>>{
           {"DarkOrvo/WaitCircle", "DefaultWindow"},
           {"DarkOrvo/WaitCircleLarge", "DefaultWindow"},
           {"DarkOrvo/ArrayPanel", "DefaultWindow"},
           {"DarkOrvo/StatusIcon", "DefaultWindow"},
           {"DarkOrvo/Combobox", "CEGUI/Combobox"},
           {"DarkOrvo/Editbox", "CEGUI/Editbox"},
           {"DarkOrvo/Spinner", "CEGUI/Spinner"},
           {"DarkOrvo/Tooltip", "CEGUI/Tooltip"}}) {
    SCOPED_TRACE(type);
    // d_baseType is the widget class that a mapped type is built on. The aliases and re-targets
    // above depend on exactly these names.
    EXPECT_EQ(std::string(factories.getFalagardMappingForType(type).d_baseType.c_str()), target);
  }
  // The context's default font and default tooltip are set as the scheme starts up, so they are
  // checked on the live context.
  EXPECT_EQ(std::string(gui_->Context().getDefaultFont()->getName().c_str()), "InriaSans-9-Normal");
  ASSERT_NE(gui_->Context().getDefaultTooltipObject(), nullptr);
  EXPECT_EQ(std::string(gui_->Context().getDefaultTooltipObject()->getType().c_str()),
            "DarkOrvo/Tooltip");
}

TEST_F(GuiScheme, LoadTimeBesideStockTaharezLook) {
  // The path is built by joining string literals with the build's binary-directory macro. Per the
  // harness, the DarkOrvo defaults are back in place after this call.
  const double taharez = gui_->LoadTaharezLookMs(ORVO_TEST_BINARY_DIR "/taharez_flat");
  const double ours = gui_->SchemeLoadMs();
  // Prints the two times and their ratio. No limit is placed on the ratio; it is only reported.
  std::cout << "scheme load: DarkOrvo " << ours << " ms, TaharezLook " << taharez
            << " ms, ratio " << ours / taharez << "\n";
  // RecordProperty adds both timings to the test's entry in the gtest XML report, so they can be
  // tracked across runs.
  RecordProperty("darkorvo_ms", std::to_string(ours));
  RecordProperty("taharezlook_ms", std::to_string(taharez));
  // The only check is that a time was measured at all.
  EXPECT_GT(taharez, 0.0);
}

// ---------------------------------------------------------------------------
// Properties the framework sets, by window type

enum class Kind { Colour, Number, Text };

// Each row sets one property on one window, or on a child of that window, and checks how it reads
// back. The kind chooses how the two strings are compared.
struct PropertyCase {
  const char* type;
  // Looked up with getChild, so a path such as
  // "__auto_droplist__/__auto_vscrollbar__/__auto_thumb__" walks down the auto-created children.
  const char* child;  // path below the window, "" for the window itself
  // A row with an empty property still creates the window and looks up the child. It passes as
  // long as neither step throws.
  const char* property;  // "" when the row only creates the window (and child)
  const char* value;
  Kind kind;
};

// Single-letter aliases keep each table row on one line.
constexpr Kind C = Kind::Colour;
constexpr Kind N = Kind::Number;
constexpr Kind T = Kind::Text;

// Rows of one type must be consecutive, because a change of type makes a new window. Order within
// a type matters: the Slider sets MaximumValue before CurrentValue. Repeated rows, such as the six
// Panel colours, each set and read back on the same window. "ff435b72" compares equal to its
// upper-case form through the colour parser, and "1e+009" compares as 1e9.
const PropertyCase kPropertyCases[] = {
    {"DarkOrvo/Tooltip", "", "", "", T},
    {"DarkOrvo/PushButton", "", "BackColorNormal", "FF0098E7", C},
    {"DarkOrvo/PushButton", "", "BackColorHovered", "FF11B252", C},
    {"DarkOrvo/PushButton", "", "BackColorPushed", "FF16DF67", C},
    {"DarkOrvo/PushButton", "", "BackColorDisabled", "FF435B72", C},
    {"DarkOrvo/PushButton", "", "LabelColorNormal", "FF000000", C},
    {"DarkOrvo/PushButton", "", "LabelColorHovered", "FF5D5D5D", C},
    {"DarkOrvo/PushButton", "", "LabelColorPushed", "FF000000", C},
    {"DarkOrvo/PushButton", "", "LabelColorDisabled", "FF454545", C},
    {"DarkOrvo/PushButton", "", "Glyph", "Icons16px/right", T},
    {"DarkOrvo/PushButton", "", "Glyph", "Icons18px/list_crossed", T},
    {"DarkOrvo/PushButton", "", "Glyph", "Icons16px/pin", T},
    {"DarkOrvo/PushButton", "", "RenderBackground", "false", T},
    {"DarkOrvo/PushButton", "", "Text", "Reset camera view", T},
    {"DarkOrvo/Label", "", "HorzFormatting", "LeftAligned", T},
    {"DarkOrvo/Label", "", "VertFormatting", "BottomAligned", T},
    {"DarkOrvo/Label", "", "NormalTextColor", "FF5F96C9", C},
    {"DarkOrvo/Label", "", "DisabledTextColor", "FF435B72", C},
    {"DarkOrvo/Label", "", "BackgroundVisible", "true", T},
    {"DarkOrvo/Label", "", "Font", "InriaSans-10-Bold", T},
    {"DarkOrvo/StaticText", "", "FrameEnabled", "false", T},
    {"DarkOrvo/StaticText", "", "BackgroundEnabled", "false", T},
    {"DarkOrvo/StaticText", "", "HorzFormatting", "CentreAligned", T},
    {"DarkOrvo/StaticText", "", "VertFormatting", "TopAligned", T},
    {"DarkOrvo/StaticText", "", "HorzScrollPageSize", "472", N},
    {"DarkOrvo/StaticText", "", "VertScrollPageSize", "22", N},
    {"DarkOrvo/StaticText", "", "HorzScrollDocumentSize", "69", N},
    {"DarkOrvo/StaticText", "", "VertScrollDocumentSize", "11.3289", N},
    {"DarkOrvo/StaticText", "", "Text", "[padding='l:0 t:5 r:0 b:5']Loading", T},
    {"DarkOrvo/StaticText", "__auto_hscrollbar__/__auto_incbtn__", "Visible", "false", T},
    {"DarkOrvo/StaticText", "__auto_hscrollbar__/__auto_decbtn__", "Visible", "false", T},
    {"DarkOrvo/StaticText", "__auto_vscrollbar__/__auto_incbtn__", "Visible", "false", T},
    {"DarkOrvo/StaticText", "__auto_vscrollbar__/__auto_decbtn__", "Visible", "false", T},
    {"DarkOrvo/FrameWindow", "", "TitlebarFont", "InriaSans-11-Bold", T},
    {"DarkOrvo/FrameWindow", "", "CloseButtonEnabled", "false", T},
    {"DarkOrvo/FrameWindow", "", "DragMovingEnabled", "false", T},
    {"DarkOrvo/FrameWindow", "", "Font", "InriaSans-9-Italic", T},
    {"DarkOrvo/FrameWindow", "", "Text", "[image='Icons18px/colored_warn']   Warning", T},
    {"DarkOrvo/FrameWindow", "__auto_titlebar__", "Font", "InriaSans-11-Bold", T},
    {"DarkOrvo/FrameWindow", "__auto_titlebar__", "DraggingEnabled", "false", T},
    {"DarkOrvo/Panel", "", "Color", "AA000000", C},
    {"DarkOrvo/Panel", "", "Color", "55FFFFFF", C},
    {"DarkOrvo/Panel", "", "Color", "00454545", C},
    {"DarkOrvo/Panel", "", "Color", "FF5D5D5D", C},
    {"DarkOrvo/Panel", "", "Color", "FF435B72", C},
    {"DarkOrvo/Panel", "", "Color", "ff435b72", C},
    {"DarkOrvo/Checkbox", "", "Text", "Draw global axes", T},
    {"DarkOrvo/Checkbox", "", "Selected", "true", T},
    {"DarkOrvo/Spinner", "", "StepSize", "0.1", N},
    {"DarkOrvo/Spinner", "", "CurrentValue", "1", N},
    {"DarkOrvo/Spinner", "", "MinimumValue", "0", N},
    {"DarkOrvo/Spinner", "", "MaximumValue", "1e+009", N},
    {"DarkOrvo/Spinner", "", "TextInputMode", "FloatingPoint", T},
    {"DarkOrvo/Spinner", "__auto_editbox__", "Text", "10", T},
    {"DarkOrvo/Spinner", "__auto_incbtn__", "MouseAutoRepeatEnabled", "true", T},
    {"DarkOrvo/Spinner", "__auto_decbtn__", "MouseAutoRepeatEnabled", "true", T},
    {"DarkOrvo/Slider", "", "MaximumValue", "10", N},
    {"DarkOrvo/Slider", "", "ClickStepSize", "1", N},
    {"DarkOrvo/Slider", "", "CurrentValue", "3", N},
    {"DarkOrvo/Slider", "__auto_thumb__", "", "", T},
    {"DarkOrvo/Combobox", "__auto_editbox__", "ReadOnly", "true", T},
    {"DarkOrvo/Combobox", "__auto_editbox__", "NormalTextColour", "FFBEBEBE", C},
    {"DarkOrvo/Combobox", "__auto_editbox__", "SelectedTextColour", "FFF0F0F0", C},
    {"DarkOrvo/Combobox", "__auto_editbox__", "NormalTextColour", "FF828282", C},
    {"DarkOrvo/Combobox", "__auto_droplist__/__auto_hscrollbar__/__auto_incbtn__", "Visible", "false", T},
    {"DarkOrvo/Combobox", "__auto_droplist__/__auto_hscrollbar__/__auto_decbtn__", "RestoreOldCapture", "true", T},
    {"DarkOrvo/Combobox", "__auto_droplist__/__auto_hscrollbar__/__auto_thumb__", "RestoreOldCapture", "true", T},
    {"DarkOrvo/Combobox", "__auto_droplist__/__auto_vscrollbar__/__auto_incbtn__", "RestoreOldCapture", "true", T},
    {"DarkOrvo/Combobox", "__auto_droplist__/__auto_vscrollbar__/__auto_decbtn__", "Visible", "false", T},
    {"DarkOrvo/Combobox", "__auto_droplist__/__auto_vscrollbar__/__auto_thumb__", "RestoreOldCapture", "true", T},
    {"DarkOrvo/Combobox", "__auto_button__", "", "", T},
    {"DarkOrvo/Editbox", "", "NormalTextColour", "FF828282", C},
    {"DarkOrvo/Editbox", "", "SelectedTextColour", "FFF0F0F0", C},
    {"DarkOrvo/Editbox", "", "Text", "points", T},
    {"DarkOrvo/ProgressBar", "", "StepSize", "0.01", N},
    {"DarkOrvo/ProgressBar", "", "CurrentProgress", "0.25", N},
    {"DarkOrvo/ArrayPanel", "", "", "", T},
    {"DarkOrvo/StatusIcon", "", "Image", "DarkOrvoImg/WaitCircle", T},
    {"DarkOrvo/StatusIcon", "", "Image", "Icons18px/check", T},
    {"DarkOrvo/StatusIcon", "", "Image", "Icons18px/close", T},
    {"DarkOrvo/StatusIcon", "", "Image", "", T},
    {"DarkOrvo/StatusIcon", "", "Color", "FFFFFFFF", C},
    {"DarkOrvo/StatusIcon", "", "Color", "FF11B252", C},
    {"DarkOrvo/StatusIcon", "", "Color", "FFF23C50", C},
    {"DarkOrvo/WaitCircle", "", "", "", T},
    {"DarkOrvo/WaitCircleLarge", "", "", "", T},
    {"DarkOrvo/SeparatorHor", "", "", "", T},
    {"DarkOrvo/SeparatorVer", "", "", "", T},
    {"DarkOrvo/ColorRect", "", "Color", "ff11b252", C},
    {"DarkOrvo/ColorRect", "", "Color", "ffffffff", C},
    {"DarkOrvo/ItemListbox", "", "SortEnabled", "true", T},
    {"DarkOrvo/ItemListbox", "__auto_content_pane__", "MouseInputPropagationEnabled", "true", T},
    {"DarkOrvo/ItemListbox", "__auto_vscrollbar__", "AlwaysOnTop", "true", T},
    {"DarkOrvo/ItemListbox", "__auto_hscrollbar__/__auto_incbtn__", "Visible", "false", T},
    {"DarkOrvo/ItemListbox", "__auto_vscrollbar__/__auto_decbtn__", "Visible", "false", T},
    {"DarkOrvo/ListboxItem", "", "TextColour", "FF797979", C},
    {"DarkOrvo/ListboxItem", "", "Text", "meshes/", T},
    {"DarkOrvo/ScrollablePane", "", "", "", T},
};

// Decides whether the value read back matches the value set, according to the row's kind.
bool SameValue(Kind kind, const std::string& set, const std::string& got) {
  switch (kind) {
    case Kind::Colour: {
      // The toolkit reads a colour rectangle back in its four-corner form.
      const auto a = CEGUI::PropertyHelper<CEGUI::ColourRect>::fromString(set);
      // Both strings are parsed into colour rectangles and compared corner by corner. A single
      // ARGB value set this way equals its four-corner read-back when all four corners match it.
      const auto b = CEGUI::PropertyHelper<CEGUI::ColourRect>::fromString(got);
      return a.d_top_left == b.d_top_left && a.d_top_right == b.d_top_right &&
             a.d_bottom_left == b.d_bottom_left && a.d_bottom_right == b.d_bottom_right;
    }
    case Kind::Number: {
      const double a = std::strtod(set.c_str(), nullptr);
      const double b = std::strtod(got.c_str(), nullptr);
      // Uses a relative tolerance of 1e-6 times |a|, and an absolute 1e-6 below magnitude 1. For
      // "1e+009" a read-back within 1000 passes; for "0.1" the read-back must be within 1e-6.
      return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(a));
    }
    case Kind::Text:
      // Text values, including enum names and "true"/"false", must come back character for
      // character.
      return set == got;
  }
  // Reached only for a value outside the three enumerators.
  return false;
}

// Consecutive rows of one type share a window, as the properties of one
// window in a layout do (a slider's value only fits under its new maximum).
TEST_F(GuiScheme, EveryPropertyTheFrameworkSetsReadsBack) {
  // Kept across iterations, so every row of one type acts on the same window.
  CEGUI::Window* window = nullptr;
  std::string type;
  for (const PropertyCase& c : kPropertyCases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.child + " " + c.property + " = " + c.value);
    try {
      if (type != c.type) {
        type = c.type;
        // The previous window is not destroyed here; it stays in made_ until TearDown.
        window = Add(c.type, 10, 10, 200, 80);
      }
      // *c.child is true for a non-empty path. A missing child makes getChild throw, and the catch
      // below turns that into a failure for this row.
      CEGUI::Window* target = *c.child ? window->getChild(c.child) : window;
      if (*c.property) {
        target->setProperty(c.property, c.value);
        // Reads back from the same target that was set, converted to std::string for comparison
        // and for the failure message.
        const std::string got = target->getProperty(c.property).c_str();
        EXPECT_TRUE(SameValue(c.kind, c.value, got)) << "read back " << got;
      }
    } catch (const CEGUI::Exception& e) {
      // A throw fails only this row, and the loop goes on to the rest of the table.
      ADD_FAILURE() << "toolkit exception: " << e.getMessage().c_str();
    }
  }
}

// The edit box inside spinners and combo boxes must be made under a type that
// targets "CEGUI/Editbox": the GUI system aliases that name to its own edit
// box class, and only so do these edit boxes become the framework's.
TEST_F(GuiScheme, EditBoxesInsideSpinnersAndComboBoxesTargetTheToolkitEditBox) {
  auto& factories = CEGUI::WindowFactoryManager::getSingleton();
  for (const char* type : {"DarkOrvo/Spinner", "DarkOrvo/Combobox"}) {
    SCOPED_TRACE(type);
    CEGUI::Window* editbox = Add(type, 10, 10, 120, 24)->getChild("__auto_editbox__");
    // The dynamic_cast checks the object's real class, whatever type name it was made under.
    EXPECT_NE(dynamic_cast<CEGUI::Editbox*>(editbox), nullptr);
    // getType gives the name the window was created under, which is what the factory mapping is
    // keyed by.
    const CEGUI::String made_as = editbox->getType();
    ASSERT_TRUE(factories.isFalagardMappedType(made_as)) << made_as.c_str();
    EXPECT_EQ(std::string(factories.getFalagardMappingForType(made_as).d_baseType.c_str()),
              "CEGUI/Editbox");
  }
  // The inspector's search field holds its clear button.
  CEGUI::Window* edit = Add("DarkOrvo/Editbox", 10, 50, 200, 24);
  // Placed at x 178 and 22 wide inside a 200-wide edit box, so its right edge meets the edit box's
  // right edge. Because it has a parent, it is not added to made_.
  CEGUI::Window* clear = Add("DarkOrvo/PushButton", 178, 0, 22, 24, edit);
  clear->setProperty("Glyph", "Icons16px/close");
  EXPECT_EQ(clear->getParent(), edit);
}

// ---------------------------------------------------------------------------
// Pixels

void SetGreyTheme(CEGUI::Window* button) {
  // The Grey row of the themes, in the order the theme function sets them.
  const char* const names[] = {"BackColorNormal",  "BackColorHovered", "BackColorPushed",
                               "BackColorDisabled", "LabelColorNormal", "LabelColorHovered",
                               "LabelColorPushed", "LabelColorDisabled"};
  // Parallel to names: values[i] is the colour for names[i].
  const char* const values[] = {"FF5D5D5D", "FF828282", "FF5D5D5D", "FF5D5D5D",
                                "FFBEBEBE", "FFF0F0F0", "FFBEBEBE", "FF828282"};
  // Both arrays have eight entries, matching the fixed count.
  for (int i = 0; i < 8; ++i) button->setProperty(names[i], values[i]);
}

TEST_F(GuiScheme, PushButtonShowsItsThemeColoursPerState) {
  // The button covers pixels 20 to 139 across and 20 to 49 down.
  CEGUI::Window* button = Add("DarkOrvo/PushButton", 20, 20, 120, 30);
  SetGreyTheme(button);
  button->setText("Select all");
  struct State {
    const char* name;
    std::function<void()> apply;
    Rgb back, label;
  };
  // States are applied in order and build on each other. "disabled" still has the mouse over the
  // button from "hovered", so the disabled colours must win over the hover colours. "normal" comes
  // first because SetUp parked the mouse in the far corner.
  const State states[] = {
      {"normal", [] {}, {0x5D, 0x5D, 0x5D}, {0xBE, 0xBE, 0xBE}},
      {"hovered", [&] { gui_->Context().injectMousePosition(80, 35); }, {0x82, 0x82, 0x82},
       {0xF0, 0xF0, 0xF0}},
      {"disabled", [&] { button->setEnabled(false); }, {0x5D, 0x5D, 0x5D}, {0x82, 0x82, 0x82}},
  };
  for (const State& s : states) {
    SCOPED_TRACE(s.name);
    // Changes the state before rendering, so each image shows exactly one state.
    s.apply();
    const Image image = gui_->Render();
    // A corner of the button holds no text: the back colour exactly.
    EXPECT_EQ(Hex(PixelAt(image, 22, 22)), Hex(s.back));
    EXPECT_EQ(Hex(PixelAt(image, 137, 47)), Hex(s.back));
    // In the Grey theme each label colour is brighter than its back colour (BEBEBE over 5D5D5D,
    // F0F0F0 over 828282, 828282 over 5D5D5D), so the brightest pixel is taken to be text. The
    // tolerance of 8 allows for edge smoothing of the glyphs.
    const Rgb label = Brightest(image, 20, 20, 120, 30);
    EXPECT_LE(MaxChannelDistance(label, s.label), 8) << Hex(label);
  }
}

TEST_F(GuiScheme, GlyphButtonWithoutBackgroundChangesOnlyTheGlyphPixels) {
  CEGUI::Window* parent = Add("DarkOrvo/Panel", 10, 10, 100, 60);
  parent->setProperty("Color", "FF435B72");
  // Rendered before the button exists, to serve as the reference image.
  const Image without = gui_->Render();
  // Relative to the panel at (10, 10), the button covers 30 to 69 across and 20 to 59 down,
  // centred at (50, 40). A centred 16 x 16 glyph therefore covers 42 to 57 and 32 to 47.
  CEGUI::Window* button = Add("DarkOrvo/PushButton", 20, 10, 40, 40, parent);
  button->setProperty("RenderBackground", "false");
  button->setProperty("Glyph", "Icons16px/home");
  const Image with = gui_->Render();
  // The glyph is drawn centred at its own size: 16 x 16 from (42, 32) here.
  int inside = 0;
  for (int y = 0; y < with.height; ++y)
    for (int x = 0; x < with.width; ++x) {
      // Pixels that are the same in both images are skipped.
      if (MaxChannelDistance(PixelAt(with, x, y), PixelAt(without, x, y)) == 0) continue;
      const bool in_glyph = x >= 42 && x < 58 && y >= 32 && y < 48;
      EXPECT_TRUE(in_glyph) << "changed pixel outside the glyph at " << x << "," << y;
      // Stops at the first stray pixel rather than reporting hundreds of them.
      if (!in_glyph) return;
      ++inside;
    }
  // The 16 x 16 box holds 256 pixels. More than 40 changed pixels means a glyph was really drawn.
  EXPECT_GT(inside, 40) << "the glyph was not drawn";
}

TEST_F(GuiScheme, PanelFillsWithItsColourAndBlendsItsAlpha) {
  CEGUI::Window* solid = Add("DarkOrvo/Panel", 10, 10, 50, 50);
  solid->setProperty("Color", "FF435B72");
  CEGUI::Window* white = Add("DarkOrvo/Panel", 100, 10, 80, 80);
  white->setProperty("Color", "FFFFFFFF");
  CEGUI::Window* shade = Add("DarkOrvo/Panel", 10, 10, 60, 60, white);
  shade->setProperty("Color", "AA000000");
  // The clear colour is red, so any pixel a panel fails to cover shows red instead of black.
  const Image image = gui_->Render(1, 0, 0);
  EXPECT_EQ(Hex(PixelAt(image, 35, 35)), "435B72");
  // (10, 10) and (59, 59) are the first and last pixels of the 50 x 50 panel, which checks that
  // the fill reaches both edges.
  EXPECT_EQ(Hex(PixelAt(image, 10, 10)), "435B72");
  EXPECT_EQ(Hex(PixelAt(image, 59, 59)), "435B72");
  // The shade covers 110 to 169 across and 20 to 79 down. AA (170 of 255) black over white leaves
  // 255 × 85 / 255 = 85, which is 0x55. One step of tolerance allows for rounding.
  EXPECT_LE(MaxChannelDistance(PixelAt(image, 140, 50), {0x55, 0x55, 0x55}), 1)
      << Hex(PixelAt(image, 140, 50));
  // (175, 85) lies inside the white parent (100 to 179) but right of the shade, which ends at 169.
  EXPECT_EQ(Hex(PixelAt(image, 175, 85)), "FFFFFF");  // the white parent beside the shade
}

TEST_F(GuiScheme, StatusIconTintsItsImageInsideTheWindowOnly) {
  CEGUI::Window* icon = Add("DarkOrvo/StatusIcon", 30, 30, 18, 18);
  icon->setProperty("Color", "FF11B252");
  // Rendered with a colour but no image yet set, so this image is the blank reference.
  const Image empty = gui_->Render();
  // Rendering twice with nothing changed must give identical pixels.
  EXPECT_EQ(CountDifferent(empty, gui_->Render()), 0);
  // The clear colour is black, so any green in this region would come from the icon.
  EXPECT_EQ(Brightest(empty, 0, 0, 100, 100).g, 0) << "an empty image draws nothing";

  icon->setProperty("Image", "Icons18px/check");
  const Image check = gui_->Render();
  int green = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const Rgb c = PixelAt(check, x, y);
      // The icon window covers 30 to 47 in both directions.
      const bool inside = x >= 30 && x < 48 && y >= 30 && y < 48;
      if (!inside) {
        // ASSERT stops at the first pixel outside the window, instead of flooding the log.
        ASSERT_EQ(Hex(c), "000000") << "drawn outside the window at " << x << "," << y;
        continue;
      }
      if (c.g > 0) {
        ++green;
        // The tint FF11B252 has green as its largest channel, so every tinted pixel should keep
        // green on top.
        EXPECT_TRUE(c.g >= c.r && c.g >= c.b) << Hex(c);
      }
    }
  EXPECT_GT(green, 20);
  // The brightest pixel inside the window must equal the tint within one step.
  EXPECT_LE(MaxChannelDistance(Brightest(check, 30, 30, 18, 18), {0x11, 0xB2, 0x52}), 1);

  icon->setProperty("Image", "");
  // Clearing the image must bring back exactly the blank picture.
  EXPECT_EQ(CountDifferent(empty, gui_->Render()), 0);
}

TEST_F(GuiScheme, WaitCircleLooksDifferentWhenTurned) {
  for (const char* type : {"DarkOrvo/WaitCircle", "DarkOrvo/WaitCircleLarge"}) {
    SCOPED_TRACE(type);
    CEGUI::Window* circle = Add(type, 20, 20, 60, 60);
    // Cropping to the window's own 60 x 60 rectangle lets the two pictures be compared pixel for
    // pixel.
    const Image upright = gui_->Render().Crop(20, 20, 60, 60);
    // Turns the window a quarter turn about the axis pointing out of the screen.
    circle->setRotation(CEGUI::Quaternion::eulerAnglesDegrees(0, 0, 90));
    const Image turned = gui_->Render().Crop(20, 20, 60, 60);
    // More than 200 pixels differing by over 32 shows that the picture is not the same under the
    // turn, so rotation has a visible effect.
    EXPECT_GT(CountDifferent(upright, turned, 32), 200);
    // Turned by a quarter it is the same picture: compare with the upright one
    // turned in the image (either sense; the toolkit's angle sign is its own).
    int best = upright.width * upright.height;
    for (int sense : {1, -1}) {
      int differ = 0;
      for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
          // For sense 1, turned(x, y) is compared with upright(y, 59 − x); for example turned(0,
          // 0) with upright(0, 59). Sense −1 maps turned(x, y) to upright(59 − y, x).
          const int sx = sense > 0 ? y : 59 - y;
          const int sy = sense > 0 ? 59 - x : x;
          // A gap above 64 in any channel counts as a mismatch, which leaves room for resampling
          // at edges.
          if (MaxChannelDistance(PixelAt(turned, x, y), PixelAt(upright, sx, sy)) > 64) ++differ;
        }
      best = std::min(best, differ);
    }
    // Fewer than 60 mismatched pixels, under 2% of the crop, in the better of the two senses.
    EXPECT_LT(best, 60);
    CEGUI::WindowManager::getSingleton().destroyWindow(circle);
    // The circle is the last entry in made_. Popping it stops TearDown from destroying it a second
    // time, and the next type draws on an empty root.
    made_.pop_back();
  }
}

// Activating a window raises it above its siblings: an edit box lying under
// the combo box's button would hide the button as soon as it is clicked.
TEST_F(GuiScheme, ComboBoxButtonStaysVisibleWhileItsEditBoxIsActive) {
  CEGUI::Window* combo = Add("DarkOrvo/Combobox", 20, 20, 150, 22);
  // Activating the edit box raises it within the combo box, which is the state in which it could
  // cover the button.
  combo->getChild("__auto_editbox__")->activate();
  const Image image = gui_->Render();
  // Looks at the rightmost 16 px of the combo box: 154 to 169 across and 20 to 39 down.
  const Rgb arrow = Brightest(image, 170 - 16, 20, 16, 20);
  // The arrow is drawn bright, so a red channel of 0xB0 or more there means the button is still on
  // top.
  EXPECT_GE(arrow.r, 0xB0) << "no arrow at the right end: " << Hex(arrow);
}

// ---------------------------------------------------------------------------
// Fonts

TEST_F(GuiScheme, FontsGrowWithTheirSizeAndTheItalicIsSlanted) {
  struct FontCase {
    const char* name;
    int size;
  };
  const FontCase fonts[] = {{"InriaSans-9-Normal", 9},  {"InriaSans-9-Italic", 9},
                            {"InriaSans-10-Normal", 10}, {"InriaSans-10-Bold", 10},
                            {"InriaSans-11-Bold", 11},  {"InriaSans-12-Normal", 12}};
  std::vector<Image> glyphs;
  for (int i = 0; i < 6; ++i) {
    // Rows are 40 px apart and 36 px high, so labels never overlap. The sixth label covers 210 to
    // 245 down.
    CEGUI::Window* label = Add("DarkOrvo/Label", 10, 10 + 40 * i, 80, 36);
    label->setProperty("Font", fonts[i].name);
    label->setProperty("NormalTextColor", "FFFFFFFF");
    // "Hg" has both a tall capital and a descender, so its ink height follows the font size.
    label->setText("Hg");
  }
  const Image image = gui_->Render();
  int previous_height = 0;
  int previous_size = 0;
  std::map<int, int> tallest;
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(fonts[i].name);
    glyphs.push_back(image.Crop(10, 10 + 40 * i, 80, 36));
    int top = -1, bottom = -1;
    // Finds the first and last rows whose red channel is above 64. With white text on black, these
    // are the rows holding ink.
    for (int y = 0; y < 36; ++y)
      for (int x = 0; x < 80; ++x)
        if (glyphs.back().At(x, y)[0] > 64) {
          if (top < 0) top = y;
          bottom = y;
        }
    ASSERT_GE(top, 0) << "nothing drawn";
    // Sizes 9 and 10 each have two fonts, so the map keeps the taller of each pair.
    tallest[fonts[i].size] = std::max(tallest[fonts[i].size], bottom - top + 1);
  }
  // std::map iterates in key order, so the heights print from size 9 up to size 12.
  for (const auto& [size, height] : tallest) std::cout << "\"Hg\" at size " << size << ": " << height << " px\n";
  for (const auto& [size, height] : tallest) {
    SCOPED_TRACE(size);
    // Heights may stay equal between neighbouring sizes but must never drop.
    EXPECT_GE(height, previous_height) << "shrank from size " << previous_size;
    previous_height = height;
    previous_size = size;
  }
  EXPECT_GT(tallest[12], tallest[9]);
  // The normal and italic fonts share size 9. More than 20 clearly different pixels shows that the
  // italic is not drawn the same as the normal.
  EXPECT_GT(CountDifferent(glyphs[0], glyphs[1], 64), 20) << "the italic looks like the normal";
}

// ---------------------------------------------------------------------------
// Every type once, for the eye.

TEST_F(GuiScheme, SheetOfEveryType) {
  // Sized to the whole window, so the sheet's grey is the background of the picture.
  CEGUI::Window* sheet = Add("DarkOrvo/Panel", 0, 0, GuiHarness::kWidth, GuiHarness::kHeight);
  sheet->setProperty("Color", "FF353535");
  // Four columns 197 px apart and rows 84 px apart. For example i = 5 gives (207, 92).
  auto cell = [&](int i) { return CEGUI::Vector2f(10.f + 197.f * (i % 4), 8.f + 84.f * (i / 4)); };
  int i = 0;
  // Puts a caption label at the cell's top and the window 16 px below it. Both are children of the
  // sheet, so only the sheet is in made_.
  auto add = [&](const std::string& type, float w, float h) {
    const CEGUI::Vector2f at = cell(i++);
    CEGUI::Window* caption = gui_->Add("DarkOrvo/Label", at.d_x, at.d_y, 190, 14, sheet);
    caption->setProperty("HorzFormatting", "LeftAligned");
    caption->setProperty("Font", "InriaSans-9-Italic");
    caption->setProperty("NormalTextColor", "FF5F96C9");
    caption->setText(type);
    return gui_->Add(type, at.d_x, at.d_y + 16, w, h, sheet);
  };
  add("DarkOrvo/PushButton", 120, 26)->setText("Push button");
  CEGUI::Window* glyph = add("DarkOrvo/PushButton", 26, 26);
  glyph->setProperty("Glyph", "Icons16px/zoom");
  glyph->setProperty("RenderBackground", "false");
  CEGUI::Window* label = add("DarkOrvo/Label", 180, 24);
  label->setText("View options");
  label->setProperty("Font", "InriaSans-10-Bold");
  label->setProperty("BackgroundVisible", "true");
  CEGUI::Window* text = add("DarkOrvo/StaticText", 185, 40);
  text->setText("[padding='l:0 t:5 r:0 b:5']Static text on two\nlines of the dialog");
  text->setProperty("Font", "InriaSans-10-Normal");
  add("DarkOrvo/Panel", 180, 30)->setProperty("Color", "FF435B72");
  CEGUI::Window* check = add("DarkOrvo/Checkbox", 180, 20);
  check->setText("Draw global axes");
  check->setProperty("Selected", "true");
  CEGUI::Window* spinner = add("DarkOrvo/Spinner", 90, 22);
  spinner->setProperty("TextInputMode", "FloatingPoint");
  spinner->setProperty("CurrentValue", "1.5");
  CEGUI::Window* slider = add("DarkOrvo/Slider", 180, 18);
  slider->setProperty("MaximumValue", "10");
  slider->setProperty("CurrentValue", "4");
  CEGUI::Window* combo = add("DarkOrvo/Combobox", 150, 22);
  combo->setText("Orbit Pos Z");
  add("DarkOrvo/Editbox", 180, 24)->setText("Search");
  add("DarkOrvo/ProgressBar", 180, 6)->setProperty("CurrentProgress", "0.6");
  add("DarkOrvo/ArrayPanel", 180, 30);
  CEGUI::Window* icon = add("DarkOrvo/StatusIcon", 18, 18);
  icon->setProperty("Image", "Icons18px/check");
  icon->setProperty("Color", "FF11B252");
  add("DarkOrvo/WaitCircle", 24, 24);
  add("DarkOrvo/WaitCircleLarge", 40, 40);
  add("DarkOrvo/SeparatorHor", 180, 15);
  add("DarkOrvo/SeparatorVer", 9, 40);
  add("DarkOrvo/ColorRect", 8, 15)->setProperty("Color", "ff11b252");
  CEGUI::Window* list = add("DarkOrvo/ItemListbox", 180, 38);
  for (const char* name : {"meshes/", "scan_01"}) {
    // Made directly by the window manager, with no parent, and then handed to the list box.
    CEGUI::Window* item = CEGUI::WindowManager::getSingleton().createWindow("DarkOrvo/ListboxItem");
    item->setText(name);
    // Only "meshes/" starts with 'm', so only that item gets the dimmer text colour.
    if (name[0] == 'm') item->setProperty("TextColour", "FF797979");
    static_cast<CEGUI::ItemListbox*>(list)->addItem(static_cast<CEGUI::ItemEntry*>(item));
  }
  add("DarkOrvo/ListboxItem", 180, 20)->setText("A list item");
  CEGUI::Window* pane = add("DarkOrvo/ScrollablePane", 180, 38);
  gui_->Add("DarkOrvo/Panel", 0, 0, 160, 90, pane)->setProperty("Color", "FF5D5D5D");
  CEGUI::Window* frame = add("DarkOrvo/FrameWindow", 185, 60);
  frame->setProperty("TitlebarFont", "InriaSans-11-Bold");
  frame->setText("[image='Icons18px/colored_info']   Information");
  CEGUI::Window* tooltip = add("DarkOrvo/Tooltip", 120, 22);
  tooltip->setText("A tooltip");
  // Shows the tooltip as a plain window in its cell.
  tooltip->show();
  for (const char* title : {"[image='Icons18px/colored_warn']   Warning",
                            "[image='Icons18px/colored_error']  Error",
                            "[image='Icons18px/colored_question']   Confirmation"}) {
    CEGUI::Window* dialog = add("DarkOrvo/FrameWindow", 185, 50);
    dialog->setProperty("TitlebarFont", "InriaSans-11-Bold");
    dialog->setProperty("CloseButtonEnabled", "false");
    dialog->setText(title);
  }
  // add runs 26 times: once per type, plus a second push button and three more frame windows. The
  // sheet and the captions go through gui_->Add and are not counted. The last cell, i = 25, starts
  // at y 512 and its window ends at 578, still inside the 600 px height.
  EXPECT_EQ(i, int(SchemeWindowTypes().size()) + 4);
  const Image image = gui_->Render();
  const std::string path = ORVO_TEST_BINARY_DIR "/darkorvo_sheet.png";
  // Writes the picture next to the build output so it can be inspected by eye. The test checks
  // only that the file was written.
  EXPECT_TRUE(image.WritePng(path));
  std::cout << "sheet: " << path << "\n";
}

}  // namespace
}  // namespace orvo_test
