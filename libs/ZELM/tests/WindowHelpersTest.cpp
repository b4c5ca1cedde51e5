// Themes, positions, child lists, muted selection, image import and the dumps.
#include "TestUtil.h"

#include <ZELM/src/WindowHelpers.h>

#include <kbr/tests/support/LogRecorder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <unistd.h>

namespace {

using CEGUI::UDim;

// The eight colour properties a theme sets, in the order read() lists them.
const char* const kThemeProperties[] = {"BackColorNormal",  "BackColorHovered",  "BackColorPushed",
                                        "BackColorDisabled", "LabelColorNormal", "LabelColorHovered",
                                        "LabelColorPushed",  "LabelColorDisabled"};

class WindowHelpersTest : public ::testing::Test
{
protected:
    // Declared before gui, so the recorder is built before the toolkit starts and destroyed after
    // it stops.
    orvo_test::LogRecorder log;
    zelm_test::NullGui gui;
};

TEST_F(WindowHelpersTest, ThemesSetTheirEightColours)
{
    CEGUI::Window* button = gui.Make("DarkOrvo/PushButton");
    auto read = [&] {
        std::vector<std::string> values;
        for (const char* p : kThemeProperties)
            values.push_back(button->getProperty(p).c_str());
        return values;
    };
    // Blue gives its own disabled colours, and a pushed background equal to the normal one.
    zelm::SetTheme(zelm::Blue, button);
    using zelm_test::ColourOf;
    EXPECT_EQ("FF435B72", ColourOf(button, "BackColorDisabled"));
    EXPECT_EQ("FF454545", ColourOf(button, "LabelColorDisabled"));
    EXPECT_EQ(ColourOf(button, "BackColorNormal"), ColourOf(button, "BackColorPushed"));
    const auto blue = read();
    // Values 5 and −1, cast to the theme type, change none of the eight colours.
    zelm::SetTheme(static_cast<zelm::PushButtonTheme>(5), button);
    zelm::SetTheme(static_cast<zelm::PushButtonTheme>(-1), button);
    EXPECT_EQ(blue, read());
    zelm::SetTheme(zelm::Red, button);
    EXPECT_EQ("FFF23C50", ColourOf(button, "BackColorNormal"));
}

TEST_F(WindowHelpersTest, PositionsSizesAndTheirTexts)
{
    CEGUI::Window* parent = gui.Make("DefaultWindow");
    // The parent sits at (30, 40) and is 200 by 100. The child's x is 0.5 × 200 − 10 = 90 and its
    // y is 0 × 100 + 20 = 20, both relative to the parent; its width is 0.25 × 200 + 4 = 54.
    zelm::SetDestRect(parent, 30, 40, 200, 100);
    CEGUI::Window* w = CEGUI::WindowManager::getSingleton().createWindow("DefaultWindow");
    parent->addChild(w);
    zelm::SetPosition(w, 0.5f, -10, 0, 20);
    zelm::SetSize(w, 0.25f, 4, 0, 10);
    const CEGUI::Rectf rect = w->getUnclippedOuterRect().get();
    EXPECT_EQ(30 + 90, rect.left());
    EXPECT_EQ(40 + 20, rect.top());
    EXPECT_EQ(54, rect.getWidth());

    zelm::SetDestRect(w, 10, 20, 100, 50);
    // ToString prints each scale and offset with six decimals inside braces, and a negative zero
    // keeps its sign.
    EXPECT_EQ("{{0.000000,10.000000},{0.000000,20.000000}}", zelm::ToString(w->getPosition()));
    EXPECT_EQ("{{0.000000,100.000000},{0.000000,50.000000}}", zelm::ToString(w->getSize()));
    EXPECT_EQ("{0.500000,10.000000}", zelm::ToString(UDim(0.5f, 10)));
    EXPECT_EQ("{-1.250000,-0.000000}", zelm::ToString(UDim(-1.25f, -0.0f)));
    EXPECT_EQ("{{0.000000,5.000000},{1.000000,-10.000000}}",
              zelm::ToString(CEGUI::USize(UDim(0, 5), UDim(1, -10))));
}

TEST_F(WindowHelpersTest, ChildListsRemovalAndDestruction)
{
    CEGUI::Window* box = gui.Make("DarkOrvo/Combobox");
    // The combobox's own parts, created with it; at least three are expected.
    const size_t parts = box->getChildCount();
    ASSERT_GE(parts, 3u);
    CEGUI::Window* mine = CEGUI::WindowManager::getSingleton().createWindow("DefaultWindow", "mine");
    box->addChild(mine);
    // With false, every child in index order, parts included; with true, only the child added
    // here.
    const auto all = zelm::GetChildWidgets(box, false);
    ASSERT_EQ(parts + 1, all.size());
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(box->getChildAtIdx(i), all[i]);
    EXPECT_EQ(std::vector<CEGUI::Window*>{mine}, zelm::GetChildWidgets(box, true));

    // Removing the non-part children detaches mine without destroying it, so it can be attached
    // elsewhere below.
    zelm::RemoveChildWidgets(box, true);
    EXPECT_EQ(parts, box->getChildCount());
    EXPECT_TRUE(CEGUI::WindowManager::getSingleton().isAlive(mine));
    EXPECT_EQ(nullptr, mine->getParent());

    CEGUI::Window* panel = gui.Make("DefaultWindow");
    CEGUI::Window* a = CEGUI::WindowManager::getSingleton().createWindow("DefaultWindow");
    panel->addChild(a);
    panel->addChild(mine);
    // With false, every child is destroyed, the plain window and the reused one alike.
    zelm::DestroyChildWidgets(panel, false);
    EXPECT_EQ(0u, panel->getChildCount());
    EXPECT_FALSE(CEGUI::WindowManager::getSingleton().isAlive(a));
    EXPECT_FALSE(CEGUI::WindowManager::getSingleton().isAlive(mine));
}

TEST_F(WindowHelpersTest, MutedSelectionFiresNothingAndUnmutes)
{
    auto* check = static_cast<CEGUI::ToggleButton*>(gui.Make("DarkOrvo/Checkbox"));
    int fired = 0;
    check->subscribeEvent(CEGUI::ToggleButton::EventSelectStateChanged, [&](const CEGUI::EventArgs&) {
        ++fired;
        return true;
    });
    // Whether muted before or not, the call leaves the checkbox unmuted; the two toggles end
    // unselected with no event fired.
    for (bool mutedBefore : {false, true}) {
        check->setMutedState(mutedBefore);
        zelm::SetSelectedMuted(!check->isSelected(), check);
        EXPECT_FALSE(check->isMuted());
    }
    EXPECT_EQ(0, fired);
    EXPECT_FALSE(check->isSelected());
    // An ordinary change fires once, showing that the subscription itself works.
    check->setSelected(true);
    EXPECT_EQ(1, fired);
}

TEST_F(WindowHelpersTest, ImportImage)
{
    namespace fs = std::filesystem;
    // A folder of this test's own as the resource folder, so the shared build
    // copy of the assets stays untouched.
    const std::string dir = (fs::temp_directory_path() / ("zelm_import_" + std::to_string(::getpid()))).string() + "/";
    fs::create_directories(dir);
    // Points the tests' resource group at this folder, where the imported files are looked up.
    static_cast<CEGUI::DefaultResourceProvider*>(CEGUI::System::getSingleton().getResourceProvider())
        ->setResourceGroupDirectory("orvo_resource_group", dir.c_str());
    const std::string png = dir + "zelm_test_photo.png";
    // ImageMagick's convert writes a 66 by 34 red PNG; the test needs that command on the path.
    ASSERT_EQ(0, std::system(("convert -size 66x34 xc:red " + png).c_str()));
    struct Case
    {
        const char* name;
        const char* file;
        bool result;
    };
    fs::create_directories(dir + "zelm_test_folder");
    // Refused: a name with no slash, a name with two, one of only slashes, a missing file, and a
    // folder in place of a file.
    const Case refused[] = {
        {"photo", "zelm_test_photo.png", false},
        {"a/b/c", "zelm_test_photo.png", false},
        {"//", "zelm_test_photo.png", false},
        {"Thumbs/x", "zelm_test_missing.png", false},
        {"Thumbs/x", "zelm_test_folder", false},
    };
    for (const Case& c : refused)
        EXPECT_EQ(c.result, zelm::ImportImage(c.name, c.file, {64, 32})) << c.name << " " << c.file;

    // Leading, doubled and trailing slashes are accepted, and the image is defined as
    // Thumbs/photo.
    ASSERT_TRUE(zelm::ImportImage("/Thumbs//photo/", "zelm_test_photo.png", {64, 32}));
    const CEGUI::Image& image = CEGUI::ImageManager::getSingleton().get("Thumbs/photo");
    // The image keeps its pixel area to itself; reach it through a subclass.
    struct Area : CEGUI::BasicImage
    {
        // A pointer to the protected member, taken through the subclass, can be applied to any
        // BasicImage.
        static CEGUI::Rectf Of(const CEGUI::BasicImage& image) { return image.*(&Area::d_area); }
    };
    const CEGUI::Rectf area = Area::Of(dynamic_cast<const CEGUI::BasicImage&>(image));
    // The 64 by 32 area sits centred in the 66 by 34 picture: (66 − 64) / 2 = 1 and (34 − 32) / 2
    // = 1 give left and top 1, right 65 and bottom 33.
    EXPECT_EQ(CEGUI::Rectf(1, 1, 65, 33), area);
    // The packaged toolkit keeps the imageset it has under that name, images
    // and all, when it is loaded again, and raises nothing to pass on.
    log.Clear();
    EXPECT_TRUE(zelm::ImportImage("Thumbs/photo", "zelm_test_photo.png", {32, 16})) << log.Dump();
    EXPECT_TRUE(CEGUI::ImageManager::getSingleton().isDefined("Thumbs/photo"));
    const CEGUI::Rectf again = Area::Of(dynamic_cast<const CEGUI::BasicImage&>(
        CEGUI::ImageManager::getSingleton().get("Thumbs/photo")));
    // The 32 by 16 request changes nothing: the area is still the first one.
    EXPECT_EQ(CEGUI::Rectf(1, 1, 65, 33), again);
    fs::remove_all(dir);
}

TEST_F(WindowHelpersTest, PrintHierarchyAndProperties)
{
    CEGUI::Window* root = CEGUI::WindowManager::getSingleton().createWindow("DefaultWindow", "root");
    root->addChild(CEGUI::WindowManager::getSingleton().createWindow("DarkOrvo/ArrayPanel", "panel"));
    std::ostringstream tree;
    zelm::PrintHierarchy(root, tree, 0);
    // One line per window, as "name (type)", with each level indented by a bar and two spaces.
    EXPECT_EQ("root (DefaultWindow)\n|  panel (DarkOrvo/ArrayPanel)\n", tree.str());

    std::ostringstream props;
    zelm::PrintProperties(root, props);
    std::istringstream lines(props.str());
    std::string line;
    size_t count = 0;
    bool sawName = false;
    // Every line must read "key = value", one per property the window's property iterator yields.
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_NE(std::string::npos, line.find(" = ")) << line;
        sawName = sawName || line == "Name = root";
    }
    EXPECT_TRUE(sawName);
    size_t expected = 0;
    for (auto it = root->getPropertyIterator(); !it.isAtEnd(); ++it)
        ++expected;
    EXPECT_EQ(expected, count);
    // Created without a parent, so it is destroyed here directly.
    CEGUI::WindowManager::getSingleton().destroyWindow(root);
}

} // namespace
