/*
 * Tests utils::WriteImage and utils::ImageReader against each other and against outside decoders:
 * PIL through python3, and ImageMagick's convert and identify, all run with RunCommand. Pixel
 * buffers hold the bottom row of the picture first, while PIL lists the top row first, so
 * comparisons flip the row with height - 1 - top. The fixture sends log output to a
 * RecordingHandler, so each failure is checked by its exact message. After successful, refused and
 * failed loads it also checks what the reader keeps: its data pointer, width, height and bytes per
 * pixel. Files are written under ScratchPath or read from the folder in ORVO_TEST_DATA_DIR.
 */
#include "TestUtil.h"

#include <kitbase/ImageReader.h>
#include <kitbase/ImageWriter.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using kitbase_test::LogStateFixture;
using kitbase_test::RecordingHandler;
using kitbase_test::RunCommand;
using kitbase_test::ScratchPath;
using kitbase_test::SplitLines;

namespace {

// Folder of prepared input files, given when the tests are built.
const std::string DATA = ORVO_TEST_DATA_DIR;

// A picture whose every byte tells its row, column and channel apart.
std::vector<unsigned char> Pattern(size_t width, size_t height, size_t channels)
{
    // Byte value is 40y + 9x + 3c + 1; at y = 1, x = 2, c = 1 that is 40 + 18 + 3 + 1 = 62. For
    // the 5x4, four-channel case the largest is 120 + 36 + 9 + 1 = 166, so no value wraps past
    // 255.
    std::vector<unsigned char> pixels(width * height * channels);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x)
            for (size_t c = 0; c < channels; ++c)
                pixels[(y * width + x) * channels + c] = static_cast<unsigned char>(40 * y + 9 * x + 3 * c + 1);
    return pixels;
}

// The pixels of a file as PIL decodes them, converted to RGBA, top row first.
std::vector<std::vector<int>> ReadWithPil(const std::string& path, size_t* width, size_t* height)
{
    int status = -1;
    // The script prints "width height" on the first line, then one line of four integers for each
    // pixel after converting to RGBA.
    const std::string output = RunCommand("/usr/bin/python3 -c 'import sys\nfrom PIL import Image\n"
                                   "im = Image.open(sys.argv[1]); print(im.size[0], im.size[1])\n"
                                   "im = im.convert(\"RGBA\")\n"
                                   "for p in im.getdata(): print(*p)' " +
                                       path,
                                   &status);
    EXPECT_EQ(status, 0) << output;
    std::vector<std::vector<int>> pixels;
    const auto lines = SplitLines(output);
    // With no output, no pixels are returned and width and height are left as the caller set them,
    // so the caller's size assertions fail instead of indexing.
    if (lines.empty())
        return pixels;
    std::istringstream(lines[0]) >> *width >> *height;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        // Four values per line, because the script converted every pixel to RGBA.
        std::vector<int> pixel(4);
        in >> pixel[0] >> pixel[1] >> pixel[2] >> pixel[3];
        pixels.push_back(pixel);
    }
    return pixels;
}

// What a pixel of `channels` bytes becomes in RGBA.
std::vector<int> AsRgba(const unsigned char* p, size_t channels)
{
    // Follows PIL's RGBA conversion: grey is copied into R, G and B, and a missing alpha becomes
    // 255. Two channels {7, 200} become {7, 7, 7, 200}.
    switch (channels) {
    case 1: return {p[0], p[0], p[0], 255};
    case 2: return {p[0], p[0], p[0], p[1]};
    case 3: return {p[0], p[1], p[2], 255};
    default: return {p[0], p[1], p[2], p[3]};
    }
}

class ImageReaderTest : public LogStateFixture
{
protected:
    // The base setup runs first, then the recorder is installed, so every message logged during
    // the test reaches it.
    void SetUp() override
    {
        LogStateFixture::SetUp();
        ulog::InstallHandler(log);
    }
    std::string LastMessage() const
    {
        const auto messages = log->Messages();
        // Formatted as "caller: message", the form the tests compare against; an empty string when
        // nothing was logged.
        return messages.empty() ? std::string() : messages.back().caller + ": " + messages.back().message;
    }
    size_t MessageCount() const { return log->Messages().size(); }
    // A fresh recorder for each test, shared with the log system once installed.
    std::shared_ptr<RecordingHandler> log = std::make_shared<RecordingHandler>();
};

// True when stat succeeds; used to show that refused writes leave no file behind.
bool Exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

TEST_F(ImageReaderTest, LosslessFilesReadByPilWithTheFirstRowAtTheBottom)
{
    // Odd widths exercise the BMP row padding.
    for (const std::string ext : {"png", "bmp"})
        for (size_t channels = 1; channels <= 4; ++channels) {
            const size_t width = 5, height = 4;
            SCOPED_TRACE(ext + " with " + std::to_string(channels) + " channels");
            const auto pixels = Pattern(width, height, channels);
            // A separate file for each channel count, so an earlier file cannot stand in for a
            // later one.
            const std::string path = ScratchPath("pattern" + std::to_string(channels) + "." + ext);
            ASSERT_TRUE(utils::WriteImage(path, pixels.data(), width, height, channels));
            size_t w = 0, h = 0;
            const auto decoded = ReadWithPil(path, &w, &h);
            ASSERT_EQ(w, width);
            ASSERT_EQ(h, height);
            ASSERT_EQ(decoded.size(), width * height);
            for (size_t top = 0; top < height; ++top)
                for (size_t x = 0; x < width; ++x) {
                    // PIL lists the top row first; our first row is the bottom one.
                    const size_t row = height - 1 - top;
                    std::vector<int> expected = AsRgba(&pixels[(row * width + x) * channels], channels);
                    std::vector<int> actual = decoded[top * width + x];
                    if (ext == "bmp" && channels != 4) // alpha-less BMPs read as opaque
                        expected[3] = 255;
                    EXPECT_EQ(actual, expected) << "x " << x << " top row " << top;
                }
        }
    // Successful writes must log nothing.
    EXPECT_EQ(MessageCount(), 0u);
}

TEST_F(ImageReaderTest, JpegReadByPilKeepsItsQuadrants)
{
    // Solid 16x16 quadrants survive JPEG compression closely enough to compare.
    const size_t size = 32;
    const unsigned char colours[4][3] = {{250, 10, 10}, {10, 250, 10}, {10, 10, 250}, {240, 240, 20}};
    std::vector<unsigned char> pixels(size * size * 3);
    for (size_t y = 0; y < size; ++y)
        for (size_t x = 0; x < size; ++x) {
            // Quadrant index: rows 0 to 15 are the bottom half of the picture and get 0 or 1, and
            // columns 16 to 31 add 1. At y = 20, x = 5 that is 2 + 0 = 2, blue.
            const int q = (y < size / 2 ? 0 : 2) + (x < size / 2 ? 0 : 1);
            std::copy(colours[q], colours[q] + 3, &pixels[(y * size + x) * 3]);
        }
    const std::string path = ScratchPath("quadrants.jpg");
    ASSERT_TRUE(utils::WriteImage(path, pixels.data(), size, size, 3));
    size_t w = 0, h = 0;
    const auto decoded = ReadWithPil(path, &w, &h);
    ASSERT_EQ(decoded.size(), size * size);
    // Confirms the file is really JPEG data and not another format with a .jpg name.
    EXPECT_EQ(RunCommand("identify -format %m " + path), "JPEG");
    for (int q = 0; q < 4; ++q) {
        // Our row 8 is the eighth row from the bottom.
        const size_t row = q < 2 ? 8 : 24, x = q % 2 == 0 ? 8 : 24;
        // Row 8 from the bottom is index 23 in PIL's top-first list.
        const auto& pixel = decoded[(size - 1 - row) * size + x];
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(pixel[c], colours[q][c], 12) << "quadrant " << q << " channel " << c;
    }
}

TEST_F(ImageReaderTest, ImageMadeByImageMagickIsReadBottomRowFirst)
{
    if (!kitbase_test::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    // 3x2, background (10,20,30); top-left red, bottom-right green.
    const std::string draw = "-size 3x2 xc:'rgb(10,20,30)' -fill 'rgb(200,0,0)' -draw 'point 0,0' "
                             "-fill 'rgb(0,200,0)' -draw 'point 2,1' ";
    // png24 and bmp3 make ImageMagick write 24-bit RGB. The first three characters name the file,
    // e.g. "png_magick.png".
    for (const std::string target : {"png24:", "bmp3:"}) {
        const std::string path = ScratchPath(target.substr(0, 3) + "_magick." + target.substr(0, 3));
        int status = -1;
        RunCommand("convert " + draw + target + path, &status);
        ASSERT_EQ(status, 0);
        utils::ImageReader reader;
        ASSERT_TRUE(reader.LoadFile(path)) << path;
        ASSERT_EQ(reader.GetWidth(), 3u);
        ASSERT_EQ(reader.GetHeight(), 2u);
        ASSERT_EQ(reader.GetBytesPerPixel(), 3u);
        // The point at 0,0 is the top-left corner, so red opens the top row. The point at 2,1 is
        // the bottom-right corner, so green ends the bottom row, which the reader returns first.
        const std::vector<unsigned char> expected = {
            10, 20, 30, 10, 20, 30, 0, 200, 0,   // bottom row
            200, 0, 0, 10, 20, 30, 10, 20, 30}; // top row
        EXPECT_EQ(std::vector<unsigned char>(reader.GetData(), reader.GetData() + 18), expected) << path;

        // Asking for four channels adds an opaque alpha to each RGB pixel.
        ASSERT_TRUE(reader.LoadFile(path, 4));
        EXPECT_EQ(reader.GetBytesPerPixel(), 4u);
        EXPECT_EQ(std::vector<unsigned char>(reader.GetData(), reader.GetData() + 8),
                  (std::vector<unsigned char>{10, 20, 30, 255, 10, 20, 30, 255}));
        // Asking for one channel reduces each pixel to a single byte; only the count is checked.
        ASSERT_TRUE(reader.LoadFile(path, 1));
        EXPECT_EQ(reader.GetBytesPerPixel(), 1u);
    }

    // A colour JPEG keeps three channels unless four are asked for.
    const std::string jpg = ScratchPath("magick.JPG");
    int status = -1;
    // 16x8 red, with a blue rectangle over picture rows 4 to 7, the bottom half.
    RunCommand("convert -size 16x8 xc:'rgb(200,40,40)' -fill 'rgb(40,40,200)' -draw 'rectangle 0,4 15,7' -quality 95 jpg:" +
            jpg,
        &status);
    ASSERT_EQ(status, 0);
    utils::ImageReader reader;
    ASSERT_TRUE(reader.LoadFile(jpg));
    EXPECT_EQ(reader.GetBytesPerPixel(), 3u);
    ASSERT_TRUE(reader.LoadFile(jpg, 4));
    EXPECT_EQ(reader.GetBytesPerPixel(), 4u);
    // 16 × 8 = 128 pixels.
    EXPECT_EQ(reader.GetWidth() * reader.GetHeight(), 128u);
    // The leftmost pixel of the bottom row is blue.
    EXPECT_NEAR(reader.GetData()[0], 40, 12);
    EXPECT_NEAR(reader.GetData()[2], 200, 12);
    // Alpha added to a JPEG is exactly opaque, unlike the compressed colour channels.
    EXPECT_EQ(reader.GetData()[3], 255);
    // 7 × 16 × 4 = 448 bytes skips seven rows of 16 four-byte pixels, reaching row 7, the top row,
    // which is red.
    const unsigned char* top = reader.GetData() + 7 * 16 * 4;
    EXPECT_NEAR(top[0], 200, 12);
    EXPECT_NEAR(top[2], 40, 12);
}

TEST_F(ImageReaderTest, JpegVariantsPassTheTableCheck)
{
    // Progressive scans with tables between them, restart markers, several
    // tables in one segment, and a comment whose bytes look like an oversized
    // table: all are valid and must load as PIL decodes them.
    const std::string folder = ScratchPath("");
    int status = -1;
    // The script draws a 40x24 gradient and saves it progressive and optimized. It also saves a
    // plain copy with a comment segment inserted right after the first two bytes, the
    // start-of-image marker.
    const std::string output = RunCommand(
        "/usr/bin/python3 -c 'import sys, io, struct\nfrom PIL import Image\n"
        "im = Image.new(\"RGB\", (40, 24))\n"
        "im.putdata([(x * 6, y * 10, (x + y) * 3) for y in range(24) for x in range(40)])\n"
        "im.save(sys.argv[1] + \"progressive.jpg\", quality=90, progressive=True)\n"
        "im.save(sys.argv[1] + \"optimized.jpg\", quality=90, optimize=True)\n"
        "b = io.BytesIO(); im.save(b, \"JPEG\", quality=90); d = b.getvalue()\n"
        "fake = bytes([0xff, 0xc4, 0, 200, 0]) + bytes([255] * 16)\n"
        "com = bytes([0xff, 0xfe]) + struct.pack(\">H\", 2 + len(fake)) + fake\n"
        "open(sys.argv[1] + \"comment.jpg\", \"wb\").write(d[:2] + com + d[2:])' " +
            folder,
        &status);
    ASSERT_EQ(status, 0) << output;
    std::vector<std::string> files = {"progressive.jpg", "optimized.jpg", "comment.jpg"};
    // The restart-marker variant needs ImageMagick, so it is only added when convert exists.
    if (kitbase_test::HaveTool("convert")) {
        RunCommand("convert " + folder + "optimized.jpg -define jpeg:restart-interval=1 " + folder + "restart.jpg",
                   &status);
        ASSERT_EQ(status, 0);
        files.push_back("restart.jpg");
    }
    for (const std::string& name : files) {
        const std::string path = folder + name;
        utils::ImageReader reader;
        // Four channels, so the stride used in the error sum below is 4.
        ASSERT_TRUE(reader.LoadFile(path, 4)) << name;
        size_t w = 0, h = 0;
        const auto decoded = ReadWithPil(path, &w, &h);
        ASSERT_EQ(reader.GetWidth(), w);
        ASSERT_EQ(reader.GetHeight(), h);
        // Decoders differ in rounding and upsampling; the content must agree.
        double error = 0;
        // Sums the absolute RGB difference per value, flipping rows for PIL's top-first order; the
        // mean must stay under 3 of 255.
        for (size_t top = 0; top < h; ++top)
            for (size_t x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    error += std::abs(int(reader.GetData()[((h - 1 - top) * w + x) * 4 + c]) -
                                      decoded[top * w + x][c]);
        EXPECT_LT(error / double(w * h * 3), 3.0) << name;
    }
}

TEST_F(ImageReaderTest, RoundTripThroughTheReaderKeepsRowOrder)
{
    for (const std::string ext : {"png", "bmp"})
        for (size_t channels : {1, 3, 4}) {
            // Width 7 is odd, which exercises BMP row padding on the reading side too.
            const auto pixels = Pattern(7, 3, channels);
            const std::string path = ScratchPath("round." + ext);
            ASSERT_TRUE(utils::WriteImage(path, pixels.data(), 7, 3, channels));
            utils::ImageReader reader;
            // Asking for the channel count that was written must give back the exact bytes, in the
            // same bottom-first order.
            ASSERT_TRUE(reader.LoadFile(path, channels));
            ASSERT_EQ(reader.GetWidth(), 7u);
            ASSERT_EQ(reader.GetHeight(), 3u);
            EXPECT_EQ(std::vector<unsigned char>(reader.GetData(), reader.GetData() + pixels.size()), pixels)
                << ext << " " << channels;
        }
}

TEST_F(ImageReaderTest, UnsupportedExtensionLeavesTheReaderUntouched)
{
    const auto pixels = Pattern(2, 2, 3);
    const std::string good = ScratchPath("good.png");
    ASSERT_TRUE(utils::WriteImage(good, pixels.data(), 2, 2, 3));
    utils::ImageReader reader;
    ASSERT_TRUE(reader.LoadFile(good));
    // Kept to show later that a refused load keeps the same buffer.
    const unsigned char* data = reader.GetData();

    // None of these files exist; getting the extension message instead of the load message shows
    // the refusal comes before any file access. The quoted extension is GetExtension's form, e.g.
    // "old.tga". gif and exr are known file types the reader does not take, and "jpeg" is not
    // "jpg".
    const std::pair<std::string, std::string> cases[] = {
        {"scan.tga", "tga"},
        {"readme", "readme"},
        {"C:\\data\\scan.old.tga", "old.tga"},
        {"picture.gif", "gif"},
        {"grid.exr", "exr"},
        {"photo.jpeg", "jpeg"},
    };
    for (const auto& [path, extension] : cases) {
        EXPECT_FALSE(reader.LoadFile(path));
        EXPECT_EQ(LastMessage(), "utils::ImageReader::LoadFile: Unsupported extension \"" + extension +
                                     "\" for image reading.");
        EXPECT_EQ(reader.GetData(), data);
        EXPECT_EQ(reader.GetWidth(), 2u);
    }
}

TEST_F(ImageReaderTest, UnreadableFilesFailAndEmptyTheReader)
{
    const auto pixels = Pattern(4, 4, 3);
    const std::string good = ScratchPath("good.bmp");
    ASSERT_TRUE(utils::WriteImage(good, pixels.data(), 4, 4, 3));
    // A folder with a .png name passes the extension check but cannot be read as a file.
    const std::string directory = ScratchPath("folder.png");
    ::mkdir(directory.c_str(), 0700);

    const std::string cases[] = {
        ScratchPath("missing.png"),
        directory,
        DATA + "/text.jpg",
        DATA + "/truncated.png",
        DATA + "/truncated.jpg",
        // Headers that claim far more pixels than their few bytes can hold.
        DATA + "/huge_header.png",
        DATA + "/huge_header.bmp",
        // Tables that the decoder would write past its arrays or read undefined.
        DATA + "/oversized_huffman_table.jpg",
        DATA + "/oversized_huffman_table_after_fill.jpg",
        DATA + "/undefined_huffman_table.jpg",
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        utils::ImageReader reader;
        // A good load first, so the emptying after the failure is visible.
        ASSERT_TRUE(reader.LoadFile(good));
        EXPECT_FALSE(reader.LoadFile(path));
        EXPECT_EQ(LastMessage(), "utils::ImageReader::LoadFile: Unable to load image from file \"" + path + "\".");
        EXPECT_EQ(reader.GetData(), nullptr);
        // No sizes are left behind that describe data the reader no longer has.
        EXPECT_EQ(reader.GetWidth(), 0u);
        EXPECT_EQ(reader.GetHeight(), 0u);
        EXPECT_EQ(reader.GetBytesPerPixel(), 0u);
    }

    utils::ImageReader reader;
    // Asking for five channels fails and also leaves no data.
    EXPECT_FALSE(reader.LoadFile(good, 5)) << "at most four channels";
    EXPECT_EQ(reader.GetData(), nullptr);
}

// Found by fuzzing: small PNGs whose IDAT chunk declares about 2 GB, which the
// decoder once allocated (or spent seconds filling) before finding the file
// short. Every channel count takes the same path through the chunk reader.
TEST_F(ImageReaderTest, ChunksLongerThanTheirFileAreRefused)
{
    for (const char* name : {"png-huge-idat-1.png", "png-huge-idat-2.png", "png-huge-idat-3.png", "png-slow-idat.png"}) {
        const std::string path = DATA + "/" + name;
        // Every channel count from 0 to 4 must fail the same way on each file.
        for (size_t channels = 0; channels <= 4; ++channels) {
            SCOPED_TRACE(std::string(name) + ", channels " + std::to_string(channels));
            utils::ImageReader reader;
            EXPECT_FALSE(reader.LoadFile(path, channels));
            EXPECT_EQ(LastMessage(), "utils::ImageReader::LoadFile: Unable to load image from file \"" + path + "\".");
            EXPECT_EQ(reader.GetData(), nullptr);
        }
    }
}

TEST_F(ImageReaderTest, CopiesOwnTheirPixels)
{
    const auto first = Pattern(3, 3, 4), second = Pattern(5, 2, 4);
    const std::string a = ScratchPath("a.png"), b = ScratchPath("b.png");
    ASSERT_TRUE(utils::WriteImage(a, first.data(), 3, 3, 4));
    ASSERT_TRUE(utils::WriteImage(b, second.data(), 5, 2, 4));

    // Held by pointer so it can be destroyed, proving the copies hold no pointer into it.
    auto original = std::make_unique<utils::ImageReader>();
    ASSERT_TRUE(original->LoadFile(a));
    utils::ImageReader copy(*original);
    utils::ImageReader assigned;
    ASSERT_TRUE(assigned.LoadFile(b));
    // Assignment replaces the 5x2 image that this reader had loaded.
    assigned = *original;
    EXPECT_NE(copy.GetData(), original->GetData());
    EXPECT_NE(assigned.GetData(), original->GetData());
    // The original is reloaded and then destroyed, so any pixels shared with it would no longer be
    // valid to read.
    ASSERT_TRUE(original->LoadFile(b)); // frees the first buffer
    original.reset();
    for (const utils::ImageReader* reader : {&copy, &assigned}) {
        ASSERT_EQ(reader->GetWidth(), 3u);
        ASSERT_EQ(reader->GetBytesPerPixel(), 4u);
        EXPECT_EQ(std::vector<unsigned char>(reader->GetData(), reader->GetData() + first.size()), first);
    }
    // Self-assignment must keep the image intact.
    copy = copy;
    EXPECT_EQ(copy.GetHeight(), 3u);
    utils::ImageReader empty;
    // Assigning an empty reader empties the target too.
    copy = empty;
    EXPECT_EQ(copy.GetData(), nullptr);
    EXPECT_EQ(copy.GetWidth(), 0u);
    // Only these three types are read, matching the extensions refused above.
    EXPECT_EQ(utils::ImageReader::GetSupportedFileTypes(),
              (std::set<fs::FileType>{fs::FileType::JPG, fs::FileType::PNG, fs::FileType::BMP}));
}

TEST_F(ImageReaderTest, WriteFailuresAreReported)
{
    const auto pixels = Pattern(2, 2, 3);
    const std::string caller = "Utils::ImageWriter::SaveData: ";
    // Each of these is refused before writing, so no file is created.
    for (const std::string ext : {"gif", "exr", "tga"}) {
        const std::string path = ScratchPath("out." + ext);
        EXPECT_FALSE(utils::WriteImage(path, pixels.data(), 2, 2, 3));
        EXPECT_EQ(LastMessage(), caller + "Can not save image \"" + path + "\": Unsupported extension.");
        EXPECT_FALSE(Exists(path));
    }

    // A folder that does not exist, and a device that refuses every byte.
    const std::string full = ScratchPath("full.png");
    // Any link left by an earlier run is removed so that symlink can succeed.
    std::remove(full.c_str());
    // /dev/full rejects every write with "no space left", so encoding works but writing fails.
    ASSERT_EQ(::symlink("/dev/full", full.c_str()), 0);
    for (const std::string ext : {"png", "bmp", "jpg"}) {
        const std::string missing = ScratchPath("no_such_folder/out." + ext);
        const size_t before = MessageCount();
        EXPECT_FALSE(utils::WriteImage(missing, pixels.data(), 2, 2, 3)) << ext;
        EXPECT_EQ(MessageCount(), before + 1);
        // Only the start of the message is fixed, since the reason after it varies; exactly one
        // message must be logged.
        EXPECT_EQ(LastMessage().rfind(caller + "Can not save image \"" + missing + "\": ", 0), 0u);

        const std::string device = ScratchPath("full." + ext);
        // The png link was made above, so only the other extensions need one here.
        if (ext != "png") {
            std::remove(device.c_str());
            ASSERT_EQ(::symlink("/dev/full", device.c_str()), 0);
        }
        EXPECT_FALSE(utils::WriteImage(device, pixels.data(), 2, 2, 3)) << ext;
        EXPECT_EQ(LastMessage(), caller + "Can not save image \"" + device + "\": Can not write file.");
    }

    // Sizes the encoders cannot take and missing pixels are refused, not written.
    struct Bad
    {
        const unsigned char* data;
        size_t width, height, channels;
    };
    // Null pixels; zero width, height or channels; five channels; a width of 2^32; and 65536 ×
    // 65536, which is 2^32 pixels.
    const Bad bad[] = {{nullptr, 2, 2, 3}, {pixels.data(), 0, 2, 3}, {pixels.data(), 2, 0, 3},
                       {pixels.data(), 2, 2, 0}, {pixels.data(), 2, 2, 5}, {pixels.data(), size_t(1) << 32, 1, 1},
                       {pixels.data(), 1 << 16, 1 << 16, 1}};
    for (const Bad& b : bad) {
        const std::string path = ScratchPath("bad.png");
        EXPECT_FALSE(utils::WriteImage(path, b.data, b.width, b.height, b.channels)) << b.width << "x" << b.height;
        // No file may be created for any of them.
        EXPECT_FALSE(Exists(path));
    }
}

TEST_F(ImageReaderTest, JpegWithoutPixelsLeavesAnEmptyFile)
{
    const std::string path = ScratchPath("empty.jpg");
    // A JPEG with null pixels is accepted, unlike the PNG case above, and writes nothing.
    ASSERT_TRUE(utils::WriteImage(path, nullptr, 4, 4, 3));
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    ASSERT_TRUE(in.is_open());
    // Opened at the end, so tellg gives the file size, 0.
    EXPECT_EQ(in.tellg(), 0);
}

} // namespace
