/*
 * Tests kbr::Texture2D against a live GL context. Textures are created, filled from memory or from
 * image files, and configured, then read back with direct GL queries: texel bytes via TexImage and
 * parameters via TexParameter. Both helpers restore the 2D binding they change. Image files are
 * produced by ImageMagick, and their expected pixels come from python3 with PIL, so file loading
 * is compared against an independent decoder. Error cases are checked through the log recorder,
 * and every test ends by requiring no GL error to be pending.
 */
#include <kbr/Queries.h>
#include <kbr/Texture.h>
#include <kbr/tests/support/GlTest.h>
#include <kbr/tests/support/LogRecorder.h>

#include <glbinding/gl/gl.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

using namespace gl;

namespace {

// Texel rows of a 2D texture as stored, row 0 first, RGBA8.
std::vector<uint8_t> TexImage(const kbr::Texture& texture, glm::uvec2 size)
{
    // Four bytes per texel: a 2 x 2 texture needs 16 bytes and a 4 x 3 texture needs 48.
    std::vector<uint8_t> texels(static_cast<size_t>(size.x) * size.y * 4);
    GLint previous = 0;
    // Saves the current 2D binding and restores it after reading, so a test's own binding is not
    // disturbed by the check.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture.GetID());
    // Packs rows with no padding, so the buffer sized above holds exactly what glGetTexImage
    // writes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return texels;
}

// Reads one integer parameter of a texture and restores the previous binding;
// SettersActOnTheirOwnTextureWhateverIsBound checks that binding after its setters run.
GLint TexParameter(GLuint texture, GLenum name)
{
    GLint previous = 0, value = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return value;
}

// A file path unique to the running test, in the test's build folder.
std::string Scratch(const std::string& name)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A relative path, so the file lands in the working directory; the suite and test names keep
    // runs of different tests apart.
    return std::string(info->test_suite_name()) + "_" + info->name() + "_" + name;
}

// RGBA pixels of the picture as python3-pil decodes it, top row first.
std::vector<uint8_t> PilPixels(const std::string& path, int* status)
{
    const std::string script = "import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGBA'); "
                               "print(' '.join(str(v) for p in im.getdata() for v in p))";
    // status receives the command's exit status; the output is a flat list of integers, four per
    // pixel, which the loop below collects.
    const std::string output = kbr_test::RunCommand("/usr/bin/python3 -c \"" + script + "\" " + path, status);
    std::vector<uint8_t> values;
    std::istringstream in(output);
    // Reading stops at the first token that is not an integer, so a failed script yields a short
    // vector, caught by the size check of 48.
    for (int v; in >> v;)
        values.push_back(static_cast<uint8_t>(v));
    return values;
}

class TextureTest : public ::testing::Test
{
protected:
    // The window is needed only for its GL context; log records what the library reports while the
    // test runs.
    void SetUp() override { kbr_test::GetWindow(); }
    orvo_test::LogRecorder log;
};

TEST_F(TextureTest, TwoByTwoRgbUploadArrivesInRowOrderWhateverTheUnpackAlignment)
{
    // The test model's texels: red, green, blue, grey; rows of 6 bytes.
    const uint8_t rgb[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 150, 150, 150};
    // The same four texels read back as RGBA, each with alpha 255 added.
    const std::vector<uint8_t> expected = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 150, 150, 150, 255};
    for (GLint alignment : {1, 2, 4, 8}) {
        // Rows of 6 bytes are not a multiple of 4 or 8, so with those alignments GL would look for
        // the second row at byte 8; the upload must still give the expected texels and leave the
        // caller's alignment as it found it.
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        auto texture = kbr::Texture2D::Create(2, 2, 0x8058);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->GetResolution(), glm::uvec2(2, 2));
        texture->Bind();
        texture->SetData(0x1907, 0x1401, rgb);
        texture->Unbind();
        EXPECT_EQ(TexImage(*texture, {2, 2}), expected) << "alignment " << alignment;
        GLint after = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &after);
        EXPECT_EQ(after, alignment);
    }
    // Puts GL's default unpack alignment back for later tests.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(TextureTest, FilesDecodeAsPilDoesWithTheBottomRowFirst)
{
    // Both ImageMagick and the reference decoder are external programs, so the test skips rather
    // than fails when either is absent.
    if (!kbr_test::HaveTool("convert") || !kbr_test::HaveTool("/usr/bin/python3"))
        GTEST_SKIP() << "ImageMagick or python3 missing";
    struct Case
    {
        const char* extension;
        const char* options;
        int tolerance;
    };
    // JPEG decoders differ in rounding: a tolerance, and no chroma subsampling
    // so the sharp colour edges stay comparable.
    for (const Case c : {Case{"png", "", 0}, Case{"bmp", "", 0},
                         Case{"jpg", "-quality 100 -sampling-factor 1x1", 6}}) {
        SCOPED_TRACE(c.extension);
        const std::string path = Scratch(std::string("picture.") + c.extension);
        // 4 x 3 pixels with a different colour in every row and column.
        int status = -1;
        // A 4 x 3 gradient with two single pixels overdrawn in another colour, written in the
        // case's format with its options.
        kbr_test::RunCommand(std::string("convert -size 4x3 gradient:red-blue -fill '#30c040' -draw 'point 0,0' "
                                         "-draw 'point 3,2' ") + c.options + " " + path + " 2>&1",
                             &status);
        ASSERT_EQ(status, 0);
        const std::vector<uint8_t> pil = PilPixels(path, &status);
        ASSERT_EQ(status, 0);
        // 4 x 3 pixels times 4 channels gives 48 values.
        ASSERT_EQ(pil.size(), 48u);

        auto texture = kbr::Texture2D::CreateFromFile(path, false);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->GetResolution(), glm::uvec2(4, 3));
        const std::vector<uint8_t> texels = TexImage(*texture, {4, 3});
        for (int row = 0; row < 3; ++row)
            for (int i = 0; i < 16; ++i) {
                // Texture row 0 is the picture's bottom row.
                const int expected = pil[static_cast<size_t>((2 - row) * 16 + i)];
                // Texture row 0 is compared with PIL row 2, the bytes starting at offset (2 - 0) *
                // 16 = 32, so the loaded texture must hold the picture upside down.
                const int actual = texels[static_cast<size_t>(row * 16 + i)];
                EXPECT_NEAR(actual, expected, c.tolerance) << "texture row " << row << " byte " << i;
            }
    }
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(TextureTest, UnreadableFilesGiveAnEmptyPointerAndALogEntry)
{
    const std::string text = Scratch("notes.png");
    std::ofstream(text) << "not a picture at all";
    const std::string truncated = Scratch("truncated.png");
    {
        // A PNG signature and the start of its header, then nothing.
        const unsigned char start[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0};
        std::ofstream(truncated, std::ios::binary).write(reinterpret_cast<const char*>(start), sizeof(start));
    }
    const std::string tga = Scratch("material.tga");
    if (kbr_test::HaveTool("convert"))
        kbr_test::RunCommand("convert -size 2x2 xc:red " + tga);
    else
        std::ofstream(tga) << "tga";
    // A missing path, plain text with a PNG name, a PNG cut off after its header start, a TGA, and
    // an empty path: each must give a null pointer without throwing.
    for (const std::string& path : {std::string("no/such/file.png"), text, truncated, tga, std::string("")}) {
        log.Clear();
        std::shared_ptr<kbr::Texture2D> texture;
        EXPECT_NO_THROW(texture = kbr::Texture2D::CreateFromFile(path, false)) << path;
        EXPECT_FALSE(texture) << path;
        // At least one error entry must name the path that failed.
        EXPECT_GE(log.CountContaining(utils::LogEntry::Error, {path}), 1u) << path << "\n" << log.Dump();
    }
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(TextureTest, SettersActOnTheirOwnTextureWhateverIsBound)
{
    auto texture = kbr::Texture2D::Create(4, 4, 0x8058);
    auto other = kbr::Texture2D::Create(4, 4, 0x8058);
    ASSERT_TRUE(texture && other);
    other->Bind();
    texture->SetFiltering(9728);      // GL_NEAREST
    texture->SetWrapping(0x812D);     // GL_CLAMP_TO_BORDER
    const float border[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    texture->SetParameterfv(0x1004, border); // GL_TEXTURE_BORDER_COLOR

    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // Setting filtering, wrapping and border colour must not change which texture is bound.
    EXPECT_EQ(static_cast<GLuint>(bound), other->GetID());
    EXPECT_EQ(TexParameter(texture->GetID(), GL_TEXTURE_MIN_FILTER), 9728);
    EXPECT_EQ(TexParameter(texture->GetID(), GL_TEXTURE_MAG_FILTER), 9728);
    EXPECT_EQ(TexParameter(texture->GetID(), GL_TEXTURE_WRAP_S), 0x812D);
    EXPECT_EQ(TexParameter(texture->GetID(), GL_TEXTURE_WRAP_T), 0x812D);
    // The other texture's filter is untouched, so the setters did not act on whatever happened to
    // be bound.
    EXPECT_NE(TexParameter(other->GetID(), GL_TEXTURE_MIN_FILTER), 9728);
    float back[4] = {};
    // The border colour is read with a direct bind of texture; other->Unbind below must still
    // leave nothing bound.
    glBindTexture(GL_TEXTURE_2D, texture->GetID());
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, back);
    EXPECT_EQ(std::vector<float>(back, back + 4), std::vector<float>(border, border + 4));
    other->Unbind();
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(TextureTest, BindToAUnitLeavesUnitZeroActive)
{
    auto texture = kbr::Texture2D::Create(1, 1, 0x8058);
    ASSERT_TRUE(texture);
    glActiveTexture(GL_TEXTURE0);
    // Binding to unit 2 must leave GL_TEXTURE0 active afterwards, while texture stays bound on
    // unit 2.
    texture->Bind(2);
    GLint active = 0, bound = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, static_cast<GLint>(GL_TEXTURE0));
    glActiveTexture(GL_TEXTURE2);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(static_cast<GLuint>(bound), texture->GetID());
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(TextureTest, BadCreationsAreRefusedWithALogEntry)
{
    struct Case
    {
        uint32_t width, height, format;
    };
    // A zero width, a zero height, a width of 1 << 20 = 1048576, and a format code outside the
    // accepted set: the test expects each one refused.
    for (const Case c : {Case{0, 2, 0x8058}, Case{2, 0, 0x8058}, Case{1u << 20, 1, 0x8058}, Case{2, 2, 0x1234}}) {
        log.Clear();
        EXPECT_FALSE(kbr::Texture2D::Create(c.width, c.height, c.format));
        // Exactly one log entry per refusal.
        EXPECT_EQ(log.Count(), 1u) << log.Dump();
    }
    // An unsized base format means its 8-bit form.
    auto rgb = kbr::Texture2D::Create(3, 1, 0x1907);
    ASSERT_TRUE(rgb);
    GLint format = 0;
    glBindTexture(GL_TEXTURE_2D, rgb->GetID());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The test expects the 8-bit sized format GL_RGB8 as the internal format.
    EXPECT_EQ(format, static_cast<GLint>(GL_RGB8));

    log.Clear();
    rgb->SetData(0x1907, 0x1401, nullptr);
    // A null data pointer is refused with this exact message and caller, and nothing is uploaded.
    EXPECT_EQ(log.Count(utils::LogEntry::Error, "No pixel data to upload.", "kbr::Texture2D::SetData"), 1u);
    EXPECT_EQ(kbr::GetError(), "");
}

} // namespace
