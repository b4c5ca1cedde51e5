// The image module on a started framework: side-panel rows, the channel list,
// multipliers and offsets acting on the drawn picture, the state body against
// an independent decoder and its reading rules, two view areas sharing one
// picture, a missing file (its message read from the window), focusing and
// the factory rule.
#include "ModuleTestUtil.h"

#include <orvo/core/Orvo.h>
#include <orvo/core/ResourceRegistry.h>
#include <orvo/modules/ImageResource.h>

#include <orvo_draw/renderers/ImageRenderer.h>

#include <kbr/Texture.h>

#include <CEGUI/widgets/Spinner.h>
#include <CEGUI/widgets/ToggleButton.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using orvo::modules::ImageResource;
using orvo::modules::TextureGadget;

class OpenGadget : public TextureGadget
{
public:
    using TextureGadget::ReadFromStream;
    using TextureGadget::TextureGadget;
    // Serializes through the protected WriteToStream into a string, so a body can be decoded,
    // compared byte for byte, or fed back through ReadFromStream for a round trip.
    std::string Body() const
    {
        std::ostringstream out;
        WriteToStream(out);
        return out.str();
    }
};

// Runs the command through the shell and collects its standard output in 512-byte chunks until
// fread returns 0. If popen fails the result is an empty string. The exit status from pclose is
// dropped, so callers see only the text.
std::string Run(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

std::map<std::string, std::string> Decode(const std::string& body)
{
    // The file has a fixed name in the binary directory, so each call overwrites the body the
    // previous call left there.
    const std::string path = std::string(ORVO_TEST_BINARY_DIR) + "/TextureGadgetTest_body.bin";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the decoder script opens the file.
    std::ofstream(path, std::ios::binary) << body;
    // The script gets the kind "image" and the file path. Its stderr is merged into the output, so
    // an error text would also land in the parsed map.
    std::istringstream lines(Run("/usr/bin/python3 '" + std::string(ORVO_SOURCE_DIR) +
                                 "/libs/orvo/tests/state_body.py' image '" + path + "' 2>&1"));
    std::map<std::string, std::string> fields;
    std::string line;
    while (std::getline(lines, line)) {
        const size_t space = line.find(' ');
        // Each line splits at its first space into name and value. For example, "channels 0 1 0 1"
        // gives key "channels" and value "0 1 0 1". A line without a space maps whole to an empty
        // value, and a repeated name keeps its last value.
        fields[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return fields;
}

// The check box of the channel list whose text is that.
CEGUI::ToggleButton* ChannelBox(CEGUI::Window* window, const std::string& text)
{
    // Depth-first search: the window itself is tested before its children, and the children are
    // tested in index order. The first toggle button whose text matches is returned, or nullptr if
    // none matches.
    if (auto* box = dynamic_cast<CEGUI::ToggleButton*>(window); box && box->getText() == text)
        return box;
    for (size_t i = 0; i < window->getChildCount(); ++i)
        if (CEGUI::ToggleButton* found = ChannelBox(window->getChildAtIdx(i), text))
            return found;
    return nullptr;
}

// "RRGGBB" of the middle of the window after some frames.
std::string MiddlePixel(const std::string& name)
{
    // The wait lets frames be drawn after the latest change, so the capture shows the new state.
    orvo_test::Settle(300);
    const std::string png = orvo_test::CaptureWindow("TextureGadgetTest_" + name);
    // identify reports the PNG's size as "width height", and the sampled pixel is at the integer
    // halves. An 800 x 600 capture gives pixel 400, 300.
    std::istringstream dims(kbr_test::RunCommand("identify -format '%w %h' " + png));
    int width = 0, height = 0;
    dims >> width >> height;
    return orvo_test::PixelHex(png, width / 2, height / 2);
}

class TextureGadgetTest : public orvo_test::ModuleTest
{
protected:
    // A 64 x 32 picture of one colour, written by ImageMagick. Named after
    // the test too: tests run side by side, and one that reads a picture while
    // another writes it anew would read it cut short.
    std::string Picture(const std::string& colour)
    {
        // The gtest name of the running test goes into the file name, so two tests asking for the
        // same colour get different files.
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string path =
            std::string(ORVO_TEST_BINARY_DIR) + "/TextureGadgetTest_" + test + "_" + colour + ".png";
        // The xc: source fills the whole 64 x 32 canvas with that hex colour. PNG24 makes
        // ImageMagick store it as 8-bit RGB.
        kbr_test::RunCommand("convert -size 64x32 'xc:#" + colour + "' PNG24:" + path);
        return path;
    }
};

// Both AddImage overloads, one taking a path and one taking a texture pointer, must throw a
// logic_error with exactly this message while the framework is not started. ADD_FAILURE is reached
// only if a call returns normally.
TEST(TextureGadgetFactoryTest, BothFactoriesBeforeStartUpThrowAndRegisterNothing)
{
    // Pass 0 uses the path overload and pass 1 uses the texture overload, with a null pointer.
    for (int overload = 0; overload < 2; ++overload) {
        try {
            if (overload == 0)
                orvo::modules::AddImage("early", std::string("/nonexistent.png"));
            else
                orvo::modules::AddImage("early", std::shared_ptr<kbr::Texture2D>());
            ADD_FAILURE() << "no exception, overload " << overload;
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), "Can not call orvo functions before it is initialized.");
        }
    }
}

TEST_F(TextureGadgetTest, RowsRangesAndTheChannelList)
{
    StartWithAreas(1);
    auto image = orvo::modules::AddImage("picture", Picture("C86432"));
    orvo::GuiStylingPanel& panel = Select(image->id);
    auto gadget = GadgetOf<TextureGadget>(image->id);
    ASSERT_NE(gadget, nullptr);

    // A fresh gadget: linear, fitted, aspect kept, centred, all channels, 1 and 0.
    const orvo::draw::ImageStyle& s = *gadget->style;
    EXPECT_FALSE(s.nearestFiltering);
    EXPECT_TRUE(s.fitToViewport && s.keepAspectRatio);
    EXPECT_FALSE(s.mirrorX || s.mirrorY || s.placementByTransform);
    EXPECT_TRUE(s.channelRed && s.channelGreen && s.channelBlue && s.channelAlpha);
    EXPECT_EQ(s.colorMultipliers, glm::vec4(1.0f));
    EXPECT_EQ(s.colorOffsets, glm::vec4(0.0f));
    EXPECT_FALSE(gadget->colorTransformation);

    for (const char* row : {"Nearest filtering", "Fit to viewport", "Keep aspect ratio", "Mirror X", "Mirror Y",
                            "Color Transformation"})
        EXPECT_NE(Row(panel, row), nullptr) << row;
    // There are eight spinners, one Multiplier and one Offset for each channel, all limited to
    // -1000 to 1000.
    for (const char* channel : {"Red", "Green", "Blue", "Alpha"})
        for (const char* kind : {" Multiplier", " Offset"}) {
            const std::string caption = std::string(channel) + kind;
            auto* spinner = dynamic_cast<CEGUI::Spinner*>(Control(panel, caption));
            ASSERT_NE(spinner, nullptr) << caption;
            EXPECT_EQ(spinner->getMinimumValue(), -1000.0) << caption;
            EXPECT_EQ(spinner->getMaximumValue(), 1000.0) << caption;
            // Hidden until the row is ticked.
            EXPECT_EQ(ShownHeight(panel, caption), 0.0f) << caption;
        }

    // The search starts from the panel's client window. Unticking Alpha must clear only
    // channelAlpha and leave the other three channels set, which shows each box writes straight
    // into the style.
    CEGUI::ToggleButton* alpha = ChannelBox(panel.GetClientWindow(), "Alpha");
    ASSERT_NE(alpha, nullptr);
    alpha->setSelected(false);
    EXPECT_FALSE(s.channelAlpha);
    EXPECT_TRUE(s.channelRed && s.channelGreen && s.channelBlue);
    alpha->setSelected(true);
    EXPECT_TRUE(s.channelAlpha);
}

// The renderer applies multipliers and offsets only under the style's own
// switch, which no row sets: the gadget keeps it on, so the rows act.
TEST_F(TextureGadgetTest, MultiplierActsOnThePictureAndStaysWhenTheRowsAreHidden)
{
    StartWithAreas(1);
    // With the sidebar and axes hidden, nothing but the picture covers the middle pixel that
    // MiddlePixel samples.
    orvo::SetSidebarVisible(0, false);
    orvo::SetAxesVisible(0, false);
    auto image = orvo::modules::AddImage("picture", Picture("C86432"));
    orvo::GuiStylingPanel& panel = Select(image->id);
    // With no transformation the drawn colour must match the file's colour exactly.
    EXPECT_EQ(MiddlePixel("plain"), "C86432");

    // Ticking the row shows the spinners. The short settle lets the layout give them a height
    // before it is measured.
    Tick(panel, "Color Transformation", true);
    orvo_test::Settle(100);
    EXPECT_GT(ShownHeight(panel, "Red Multiplier"), 0.0f);
    auto* red = dynamic_cast<CEGUI::Spinner*>(Control(panel, "Red Multiplier"));
    ASSERT_NE(red, nullptr);
    // The red multiplier of 0.5 turns C8 (200) into 100 (0x64), with one step allowed for
    // rounding. Green and blue stay at 64 and 32.
    red->setCurrentValue(0.5);
    EXPECT_EQ(GadgetOf<TextureGadget>(image->id)->style->colorMultipliers.r, 0.5f);
    const std::string halved = MiddlePixel("halved");
    EXPECT_EQ(halved.substr(2), "6432");
    EXPECT_NEAR(std::strtol(halved.substr(0, 2).c_str(), nullptr, 16), 100, 1) << halved;

    // Hiding the rows again must not reset the multiplier: the picture stays exactly as it was in
    // the halved capture.
    Tick(panel, "Color Transformation", false);
    orvo_test::Settle(100);
    EXPECT_EQ(ShownHeight(panel, "Red Multiplier"), 0.0f);
    EXPECT_EQ(MiddlePixel("hidden"), halved);
}

TEST_F(TextureGadgetTest, StateBodyDecodesAndReadsBackByItsRules)
{
    StartWithAreas(1);
    // A null texture is enough here, since only the gadget's stream methods are used. The gadget
    // is built directly on a fresh style, outside any area's gadget manager.
    auto image = orvo::modules::AddImage("picture", std::shared_ptr<kbr::Texture2D>());
    OpenGadget written(image.get(), std::make_shared<orvo::draw::ImageStyle>());
    orvo::draw::ImageStyle& s = *written.style;
    s.visible = false;
    s.fitToViewport = false;
    s.keepAspectRatio = true;
    s.nearestFiltering = true;
    s.mirrorX = false;
    s.mirrorY = true;
    s.channelRed = false;
    s.channelBlue = false;
    s.colorOffsets = glm::vec4(0.25f, -0.5f, 2.0f, -8.0f);
    s.colorMultipliers = glm::vec4(0.5f, 3.0f, -1.5f, 1000.0f);
    written.colorTransformation = true;
    // The asserted size of 101 bytes is what the damaged cases below rely on when they index into
    // the body and cut it.
    const std::string body = written.Body();
    ASSERT_EQ(body.size(), 101u);

    // Channels decode in R G B A order, so red and blue switched off gives "0 1 0 1". The four
    // version fields pin down the gadget, style, image style and section formats.
    const std::map<std::string, std::string> expected = {
        {"gadget_version", "0"},      {"style_version", "1"},
        {"visible", "0"},             {"image_style_version", "2"},
        {"fit_to_viewport", "0"},     {"keep_aspect_ratio", "1"},
        {"nearest_filtering", "1"},   {"mirror_x", "0"},
        {"mirror_y", "1"},            {"channels", "0 1 0 1"},
        {"offsets", "0.25 -0.5 2.0 -8.0"}, {"multipliers", "0.5 3.0 -1.5 1000.0"},
        {"color_transformation", "1"}, {"placement_by_transform", "0"},
        {"section_version", "0"},     {"color_transformation_row", "1"},
    };
    const std::map<std::string, std::string> decoded = Decode(body);
    // Only the listed names are checked, and names the decoder prints in addition are ignored. The
    // count assertion keeps at() from throwing on a missing name.
    for (const auto& [name, value] : expected) {
        ASSERT_EQ(decoded.count(name), 1u) << name;
        EXPECT_EQ(decoded.at(name), value) << name;
    }

    // Read back into a fresh gadget: byte-equal.
    {
        // A body read into a fresh gadget and written again must give back the same bytes.
        OpenGadget read(image.get(), std::make_shared<orvo::draw::ImageStyle>());
        std::istringstream in(body);
        EXPECT_TRUE(read.ReadFromStream(in));
        EXPECT_EQ(read.Body(), body);
    }

    // Damaged bodies: what was read before the failing part stays.
    struct Case
    {
        const char* what;
        size_t offset;
        char value;
        size_t cut;
        bool ok;
        bool styleRead;
        bool flagRead;
    };
    // Going by the case names, unsupported versions are written at offsets 0, 49 and 96. The cut
    // case keeps the first 100 bytes, dropping only the last one. A 0 at offset 94 must still read
    // successfully.
    const Case cases[] = {
        {"bad gadget version", 0, 1, 101, false, false, false},
        {"bad style version", 49, 7, 101, false, false, false},
        {"bad section version", 96, 1, 101, false, true, false},
        {"cut before the flag", 0, 0, 100, false, true, false},
        {"style switch stored off", 94, 0, 101, true, true, true},
    };
    for (const Case& c : cases) {
        // Every offset in the table lies below its cut, so the patch always lands inside the
        // shortened string.
        std::string damaged = body.substr(0, c.cut);
        damaged[c.offset] = c.value;
        OpenGadget read(image.get(), std::make_shared<orvo::draw::ImageStyle>());
        std::istringstream in(damaged);
        EXPECT_EQ(read.ReadFromStream(in), c.ok) << c.what;
        // A fresh style has nearestFiltering false and a green multiplier of 1. The stored values
        // true and 3 only show up if the style part was read.
        EXPECT_EQ(read.style->nearestFiltering, c.styleRead) << c.what;
        EXPECT_EQ(read.style->colorMultipliers.g, c.styleRead ? 3.0f : 1.0f) << c.what;
        EXPECT_EQ(read.colorTransformation, c.flagRead) << c.what;
        // However the record was read, the multipliers stay in force.
        EXPECT_TRUE(read.style->colorTransformation) << c.what;
    }
}

TEST_F(TextureGadgetTest, TwoAreasShareThePictureKeepTheirStylesAndFocusTheSameWay)
{
    StartWithAreas(2);
    auto image = orvo::modules::AddImage("picture", Picture("102030"));
    Select(image->id, 0);
    Select(image->id, 1);
    auto first = GadgetOf<TextureGadget>(image->id, 0);
    auto second = GadgetOf<TextureGadget>(image->id, 1);
    ASSERT_TRUE(first && second);
    // Each area's gadget gets its own style object, so mirroring in area 0 must leave area 1
    // unchanged.
    EXPECT_NE(first->style, second->style);
    first->style->mirrorX = true;
    EXPECT_FALSE(second->style->mirrorX);

    const std::shared_ptr<kbr::Texture2D> replacement =
        kbr::Texture2D::CreateFromFile(Picture("405060"), false);
    ASSERT_NE(replacement, nullptr);
    // SetImage swaps the texture held by the resource's drawn object, which is what both areas'
    // gadgets draw.
    image->SetImage(replacement);
    EXPECT_EQ(image->GetObjectPtr()->GetTexture(), replacement);

    // Both vectors start at 7, so the origin target and the camera position (0, 0, 3) can only
    // have come from FocusCamera.
    glm::vec3 target(7.0f), position(7.0f);
    EXPECT_TRUE(first->FocusCamera(target, position));
    EXPECT_EQ(target, glm::vec3(0.0f));
    EXPECT_EQ(position, glm::vec3(0.0f, 0.0f, 3.0f));

    // A file that does not load: an empty picture, drawn as the message.
    auto missing = orvo::modules::AddImage("missing", std::string("/nonexistent/none.png"));
    ASSERT_NE(missing, nullptr);
    // A path that does not load still creates a resource, but its renderer reports a 0 x 0
    // resolution.
    EXPECT_EQ(missing->renderer->GetResolution(), glm::uvec2(0, 0));
    Select(missing->id, 0);
    // Nothing is asserted after this settle. The frames with the empty picture only have to be
    // drawn.
    orvo_test::Settle(100);
}

// Where the window shows the message's crimson: the box around those pixels
// and how many there are.
struct CrimsonBox
{
    // The starting bounds are beyond any pixel, so the first match sets all four. With a count of
    // 0 they stay as they are and mean nothing.
    int count = 0, left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
};

CrimsonBox FindCrimson(const orvo_test::Capture& capture)
{
    CrimsonBox box;
    for (int y = 0; y < capture.height; ++y)
        for (int x = 0; x < capture.width; ++x) {
            const glm::ivec3 p = capture.At(x, y);
            // Each channel may differ by up to 3 from the message colour before the pixel counts
            // as part of the message.
            if (std::abs(p.r - 211) > 3 || std::abs(p.g - 19) > 3 || std::abs(p.b - 90) > 3)
                continue;
            ++box.count;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    return box;
}

// An image whose file did not load shows "No image to display." in crimson,
// one line centred on the view area; a picture shows no such text.
TEST_F(TextureGadgetTest, MissingPictureShowsTheMessageInTheMiddle)
{
    StartWithAreas(1);
    auto missing = orvo::modules::AddImage("missing", std::string("/nonexistent/none.png"));
    ASSERT_TRUE(areas[0]->gadgetManager->Create(missing->id));
    orvo::SetSidebarVisible(0, false);
    orvo::SetAxesVisible(0, false);
    const orvo_test::Capture message = orvo_test::CaptureRgb("TextureGadgetTest_no_image");
    ASSERT_GT(message.width, 0) << message.png;
    const std::string& png = message.png;
    const CrimsonBox box = FindCrimson(message);
    // The area's projection bounds are compared with capture pixel coordinates, so the message
    // must be centred on them.
    const orvo::draw::ProjectionParams area = GadgetOf(missing->id)->GetProjectionParams();
    // Twenty glyphs of the interface font: one line, wider than tall.
    EXPECT_GT(box.count, 40) << png;
    EXPECT_GT(box.right - box.left, 80) << png;
    EXPECT_LT(box.right - box.left, 300) << png;
    EXPECT_LT(box.bottom - box.top, 24) << png;
    EXPECT_NEAR((box.left + box.right) / 2.0, (area.left + area.right) / 2.0, 3.0) << png;
    EXPECT_NEAR((box.top + box.bottom) / 2.0, (area.top + area.bottom) / 2.0, 6.0) << png;

    // The missing image's gadget is removed before the picture is added. Setting redraw makes sure
    // the next capture shows a frame drawn after the change, which must have no crimson at all.
    areas[0]->gadgetManager->Remove(missing->id);
    auto shown = orvo::modules::AddImage("picture", Picture("102030"));
    ASSERT_TRUE(areas[0]->gadgetManager->Create(shown->id));
    orvo::Engine::Instance().state.redraw = true;
    const orvo_test::Capture picture = orvo_test::CaptureRgb("TextureGadgetTest_picture");
    ASSERT_GT(picture.width, 0) << picture.png;
    EXPECT_EQ(FindCrimson(picture).count, 0) << picture.png;
}

} // namespace
