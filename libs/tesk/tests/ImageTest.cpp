/*
 * Checks the RGBA byte image through construction, pixel access, resizing, wrapped lookup, copy
 * and move, and file round trips. Pixels live in one array indexed y * width + x, and a
 * three-channel SetPixel stores alpha 255. GetColorAt maps a uv pair onto that array with
 * wrap-around and returns a reference into it, which IndexOf turns back into an index. The file
 * tests run the image reader and writer and a separate Python PIL process to pin row 0 as the
 * bottom row of the picture.
 */
#include <tesk/core/Image.h>

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

using tesk::Color3b;
using tesk::Color4b;
using tesk::Image;
using tesk_test::LogCapture;

// Prints all four channels, alpha included, as decimals, so that a failure shows readable values.
std::string Text(const Color4b& c)
{
    std::ostringstream s;
    s << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a);
    return s.str();
}

// Only meaningful when pixel refers into this image's own array.
size_t IndexOf(const Image& image, const Color4b& pixel)
{
    return size_t(&pixel - image.GetData());
}

// Every pixel distinct: red = 10 x, green = 20 y, blue = 7.
Image MakeNumbered(size_t width, size_t height)
{
    // The values stay distinct while x < 26 and y < 13, because the uint8_t casts wrap past 255.
    Image image(width, height);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x)
            image.SetPixel(int(x), int(y), Color3b(uint8_t(10 * x), uint8_t(20 * y), 7));
    return image;
}

TEST(Image, SizeConstructorAndPixelAccess)
{
    Image image(3, 2);
    EXPECT_EQ(image.GetWidth(), 3u);
    EXPECT_EQ(image.GetHeight(), 2u);
    // A new image starts with every channel at 0, alpha included.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(Text(image.GetData()[i]), "0,0,0,0");
    image.SetPixel(2, 1, Color3b(10, 20, 30));
    // In a 3-wide image, (2,1) is index 1 * 3 + 2 = 5.
    EXPECT_EQ(Text(image.GetData()[5]), "10,20,30,255");
    EXPECT_EQ(Text(image.GetPixel(2, 1)), "10,20,30,255");
}

TEST(Image, DefaultImageIsEmpty)
{
    const Image image;
    EXPECT_EQ(image.GetWidth(), 0u);
    EXPECT_EQ(image.GetHeight(), 0u);
    // No pixel to wrap onto: a transparent black answer instead of a division by zero.
    EXPECT_EQ(Text(image.GetColorAt({0.5f, 0.5f})), "0,0,0,0");
}

TEST(Image, SetResolutionKeepsIndicesNotRows)
{
    Image image = MakeNumbered(3, 2);
    const std::string fourth = Text(image.GetData()[3]);
    // Resizing keeps the flat array, not the rows: going from 3 by 2 to 2 by 2 keeps elements
    // 0..3, so element 3 moves from (0,1) to (1,1); growing to 4 by 4 keeps those and zeroes
    // 4..15.
    image.SetResolution(2, 2);
    EXPECT_EQ(Text(image.GetData()[3]), fourth);
    image.SetResolution(4, 4);
    EXPECT_EQ(Text(image.GetData()[3]), fourth);
    for (size_t i = 4; i < 16; ++i)
        EXPECT_EQ(Text(image.GetData()[i]), "0,0,0,0") << i;
}

TEST(Image, ColorAtWrapsAround)
{
    struct Case
    {
        size_t width, height;
        glm::vec2 uv;
        size_t index;
    };
    // The index is x + width * y, with each coordinate the truncated product uv * size, taken as a
    // 64-bit unsigned value and reduced modulo the size. For example, 4x4 at (0.5, 0.25) gives x =
    // 2, y = 1, index 6; u = -0.25 gives -1, read as 2^64 - 1, which is 3 mod 4; on width 3, u =
    // -0.5 gives -1, which is 0 mod 3.
    const std::vector<Case> cases = {
        {4, 4, {0.5f, 0.25f}, 6},   {4, 4, {1.0f, 1.0f}, 0},  {4, 4, {-0.25f, 0.0f}, 3},
        {4, 4, {0.0f, -0.25f}, 12}, {4, 4, {0.99f, 0.0f}, 3}, {3, 1, {-0.5f, 0.0f}, 0}, // -1 mod 3 as u64
        {3, 2, {0.5f, 0.5f}, 4},    {4, 4, {NAN, 0.0f}, 0},   {4, 4, {1e12f, 0.0f}, 0},
    };
    for (const Case& c : cases)
    {
        const Image image = MakeNumbered(c.width, c.height);
        EXPECT_EQ(IndexOf(image, image.GetColorAt(c.uv)), c.index)
            << c.width << "x" << c.height << " at (" << c.uv.x << ", " << c.uv.y << ")";
    }
}

TEST(Image, CopyAndMove)
{
    Image image = MakeNumbered(2, 2);
    Image copy(image);
    copy.SetPixel(0, 0, Color3b(1, 1, 1));
    // The copy owns separate pixels, so changing it leaves the original untouched.
    EXPECT_EQ(Text(image.GetPixel(0, 0)), "0,0,7,255");
    copy = copy;
    EXPECT_EQ(Text(copy.GetPixel(0, 0)), "1,1,1,255");

    // Move construction hands the pixel buffer over to the new image.
    Image moved(std::move(image));
    EXPECT_EQ(moved.GetWidth(), 2u);
    EXPECT_EQ(Text(moved.GetPixel(1, 1)), "10,20,7,255");
    // The moved-from image keeps its size but has no pixels.
    EXPECT_EQ(image.GetWidth(), 2u);
    EXPECT_EQ(image.GetHeight(), 2u);
    EXPECT_EQ(image.GetData(), nullptr);
    EXPECT_EQ(Text(image.GetColorAt({0.5f, 0.5f})), "0,0,0,0");
    Image assigned;
    assigned = std::move(moved);
    EXPECT_EQ(Text(assigned.GetPixel(1, 0)), "10,0,7,255");
}

// Saving and loading through the utilities' writer and reader keeps every
// pixel in its row, for the lossless formats.
TEST(Image, RoundTripThroughFiles)
{
    // Only lossless formats are used, so every channel must come back exactly.
    for (const std::string extension : {"png", "bmp"})
    {
        const Image image = MakeNumbered(5, 3);
        const std::string path = tesk_test::ScratchPath("round." + extension);
        // The writer picks the format from the extension.
        image.SaveToFile(path);
        const Image loaded(path);
        ASSERT_EQ(loaded.GetWidth(), 5u) << extension;
        ASSERT_EQ(loaded.GetHeight(), 3u) << extension;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(Text(loaded.GetPixel(x, y)), Text(image.GetPixel(x, y))) << extension;
    }
}

// Row 0 of an image is the bottom row of the picture, as an independent
// reader (Python's PIL, origin at the top) sees the file.
TEST(Image, RowZeroIsTheBottomRowOfThePicture)
{
    const Image image = MakeNumbered(4, 3);
    const std::string path = tesk_test::ScratchPath("rows.png");
    image.SaveToFile(path);
    int status = -1;
    const std::string out = tesk_test::Run(
        "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + path +
            "').convert('RGBA'); print(im.size, im.getpixel((1, im.size[1] - 1)), im.getpixel((3, 0)))\"",
        &status);
    // Run writes the process's exit status through the pointer, and the printed line ends with the
    // newline that print adds.
    ASSERT_EQ(status, 0);
    // PIL's (1, bottom) is our (1, 0); its (3, top) is our (3, 2).
    EXPECT_EQ(out, "(4, 3) (10, 0, 7, 255) (30, 40, 7, 255)\n");
}

TEST(Image, ThreeChannelJpgGetsOpaqueAlphaAndBottomRowFirst)
{
    const std::string path = tesk_test::ScratchPath("photo.jpg");
    int status = -1;
    // Top half red, bottom half blue, in blocks large enough to survive compression.
    tesk_test::Run("/usr/bin/python3 -c \"from PIL import Image; im = Image.new('RGB', (16, 16), (255, 0, 0)); "
                   "im.paste((0, 0, 255), (0, 8, 16, 16)); im.save('" +
                       path + "', quality=95)\"",
                   &status);
    ASSERT_EQ(status, 0);
    // A three-channel file loads with alpha 255 everywhere; since row 0 is the file's bottom, y =
    // 2 falls in the blue half and y = 13 in the red half.
    const Image image(path);
    ASSERT_EQ(image.GetWidth(), 16u);
    ASSERT_EQ(image.GetHeight(), 16u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(image.GetPixel(x, y).a, 255);
    EXPECT_GT(image.GetPixel(4, 2).b, 200) << "row 0 is the bottom (blue) row";
    EXPECT_GT(image.GetPixel(4, 13).r, 200);
}

TEST(Image, FailedLoadLeavesTheImageAndSaveReportsNothing)
{
    LogCapture log;
    Image image = MakeNumbered(2, 2);
    // A failed load keeps the previous size and pixels and leaves one entry from the reader.
    image.LoadFromFile(tesk_test::ScratchPath("missing.png"));
    EXPECT_EQ(image.GetWidth(), 2u);
    EXPECT_EQ(Text(image.GetPixel(1, 1)), "10,20,7,255");
    EXPECT_EQ(log.Count(), 1u) << "the reader reports why";

    // Constructing from a missing file instead gives a 0-wide image with null data.
    const Image fromMissing(tesk_test::ScratchPath("missing.png"));
    EXPECT_EQ(fromMissing.GetWidth(), 0u);
    EXPECT_EQ(fromMissing.GetData(), nullptr);

    // The unsupported extension adds two entries, bringing the total from 1 to 3.
    image.SaveToFile(tesk_test::ScratchPath("picture.gif"));
    EXPECT_EQ(log.Count(), 3u) << "the writer reports an unsupported extension";
}

} // namespace
