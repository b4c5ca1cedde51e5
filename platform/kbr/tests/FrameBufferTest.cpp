/*
 * Creates kbr::FrameBuffer objects from Settings and checks them through GL queries. The checks
 * cover completeness, each attachment's internal format and sample count, depth textures, texture
 * and draw-buffer bindings, and refused settings. Settings are brace lists used here in this
 * order: width, height, multisample flag, sample count, depth kind, depth format and colour
 * attachments. LevelParameter restores the binding it changes, and Status unbinds after its query.
 * The fixture makes a context current and records log entries for the log checks.
 */
#include <kbr/FrameBuffer.h>
#include <kbr/ProgramList.h>
#include <kbr/Queries.h>
#include <kbr/tests/support/GlTest.h>
#include <kbr/tests/support/LogRecorder.h>

#include <glbinding/gl/gl.h>

#include <gtest/gtest.h>

#include <vector>

using namespace gl;
using kbr::ColorFormat;

namespace {

const uint32_t DEPTH24 = 33190;   // GL_DEPTH_COMPONENT24
const uint32_t DEPTH32F = 36012;  // GL_DEPTH_COMPONENT32F

// Five colour attachments with depth kind 1, which the first test shows yields no depth texture.
kbr::FrameBuffer::Settings GBuffer(uint32_t samples)
{
    return {16, 16, true, samples, 1, DEPTH24,
            {ColorFormat(11, 4), ColorFormat(11, 4), ColorFormat(4, 4), ColorFormat(8, 1), ColorFormat(0, 1)}};
}

// Saves and restores the binding of target on the active unit around the level-0 query, leaving
// the caller's bindings as they were. The value stays -1 if the query writes nothing.
GLint LevelParameter(const kbr::Texture& texture, GLenum target, GLenum name)
{
    GLint value = -1;
    // Handles only the two targets these tests pass.
    const GLenum binding = target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_2D_MULTISAMPLE;
    GLint previous = 0;
    glGetIntegerv(binding, &previous);
    glBindTexture(target, texture.GetID());
    glGetTexLevelParameteriv(target, 0, name, &value);
    glBindTexture(target, static_cast<GLuint>(previous));
    return value;
}

GLenum Status(const kbr::FrameBuffer& framebuffer)
{
    // glCheckFramebufferStatus inspects whatever is bound to GL_FRAMEBUFFER, so the framebuffer is
    // bound first.
    framebuffer.Bind();
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    framebuffer.Unbind();
    return status;
}

class FrameBufferTest : public ::testing::Test
{
protected:
    void SetUp() override { kbr_test::GetWindow(); }
    orvo_test::LogRecorder log;
};

TEST_F(FrameBufferTest, GBufferIsCompleteWithTheMappedFormatsAndFourSamples)
{
    auto gbuffer = kbr::FrameBuffer::Create(GBuffer(4));
    ASSERT_TRUE(gbuffer);
    EXPECT_EQ(Status(*gbuffer), GL_FRAMEBUFFER_COMPLETE);
    EXPECT_EQ(gbuffer->GetResolution(), glm::uvec2(16, 16));
    EXPECT_EQ(gbuffer->GetWidth(), 16u);
    EXPECT_EQ(gbuffer->GetHeight(), 16u);
    // Expected formats in the order of GBuffer's five ColorFormat entries.
    const GLenum formats[] = {GL_RGBA32F, GL_RGBA32F, GL_RGBA8UI, GL_R32UI, GL_R8};
    for (size_t i = 0; i < 5; ++i) {
        auto texture = gbuffer->GetTexture(i);
        ASSERT_TRUE(texture);
        EXPECT_EQ(LevelParameter(*texture, GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_INTERNAL_FORMAT),
                  static_cast<GLint>(formats[i]))
            << i;
        EXPECT_EQ(LevelParameter(*texture, GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_SAMPLES), 4) << i;
        EXPECT_EQ(LevelParameter(*texture, GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_FIXED_SAMPLE_LOCATIONS), 1) << i;
    }
    // Depth kind 1 gives no depth texture.
    EXPECT_FALSE(gbuffer->GetDepthTexture());
    EXPECT_EQ(log.Count(), 0u) << log.Dump();
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(FrameBufferTest, ClearTexImageOnTheIntegerAttachmentSetsEverySample)
{
    auto gbuffer = kbr::FrameBuffer::Create(GBuffer(4));
    ASSERT_TRUE(gbuffer);
    gbuffer->Bind();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const uint8_t background[4] = {12, 34, 56, 0};
    // Only attachment 2, the unsigned-integer one, is cleared to 12, 34, 56, 0. Integer textures
    // take the GL_RGBA_INTEGER pixel format.
    glClearTexImage(gbuffer->GetTexture(2)->GetID(), 0, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, background);
    gbuffer->Unbind();

    // Green where every sample of the texel holds the bytes, red elsewhere.
    kbr::ProgramList programs;
    kbr::ShaderPipeline pipeline;
    pipeline.SetVert(R"(#version 430
void main() { vec2 c = vec2(gl_VertexID == 1 || gl_VertexID == 2 ? 1.0 : -1.0, gl_VertexID >= 2 ? 1.0 : -1.0);
              gl_Position = vec4(c, 0.0, 1.0); })");
    pipeline.SetFrag(R"(#version 430
layout(binding = 2) uniform usampler2DMS colours;
out vec4 colour;
void main()
{
    bool all = true;
    for (int s = 0; s < _SAMPLES_; ++s)
        all = all && texelFetch(colours, ivec2(gl_FragCoord.xy), s) == uvec4(12, 34, 56, 0);
    colour = all ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0);
})");
    // _SAMPLES_ becomes 4, so the loop visits every sample of the 4-sample attachment.
    programs.AddFromSource("check", pipeline, {{"_SAMPLES_", "4"}});
    ASSERT_TRUE(programs.Exist("check"));
    kbr_test::Target target(16, 16);
    target.Clear({0, 0, 0, 1});
    programs.Use("check");
    // Attachment i goes on unit i, so the shader's binding = 2 reads attachment 2.
    gbuffer->BindTextures();
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    const kbr_test::Image image = target.Read();
    EXPECT_EQ(image.Count({0, 255, 0, 255}), 256u);
    kbr_test::DumpIfFailed(image, "samples");
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(FrameBufferTest, SampleCountsAboveTheDriversAreLoweredAndLogged)
{
    GLint maxColour = 0, maxInteger = 0;
    glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &maxColour);
    glGetIntegerv(GL_MAX_INTEGER_SAMPLES, &maxInteger);
    // Integer attachments limit the sample count too, so the usable maximum is the lower of the
    // two limits.
    const GLint allowed = std::min(maxColour, maxInteger);
    for (uint32_t requested : {8u, 16u, 1000u}) {
        // Counts the driver can meet are skipped; with a limit of 16, only 1000 is tried.
        if (static_cast<GLint>(requested) <= allowed)
            continue;
        log.Clear();
        auto gbuffer = kbr::FrameBuffer::Create(GBuffer(requested));
        ASSERT_TRUE(gbuffer);
        EXPECT_EQ(Status(*gbuffer), GL_FRAMEBUFFER_COMPLETE) << requested;
        // One warning per creation, naming the requested count.
        EXPECT_EQ(log.CountContaining(utils::LogEntry::Warning,
                                      {"Sample count " + std::to_string(requested) + " lowered to "}),
                  1u)
            << log.Dump();
        // What the driver granted, the same for every attachment.
        const GLint granted = LevelParameter(*gbuffer->GetTexture(0), GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_SAMPLES);
        EXPECT_GE(granted, 1);
        EXPECT_LE(granted, allowed);
        for (size_t i = 1; i < 5; ++i)
            EXPECT_EQ(LevelParameter(*gbuffer->GetTexture(i), GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_SAMPLES), granted);
    }
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(FrameBufferTest, MultisampleFlagWithOneSampleStillGivesMultisampleTextures)
{
    auto lighting = kbr::FrameBuffer::Create({16, 16, true, 1, 0, DEPTH24, {ColorFormat(0, 3)}});
    ASSERT_TRUE(lighting);
    EXPECT_EQ(Status(*lighting), GL_FRAMEBUFFER_COMPLETE);
    auto texture = lighting->GetTexture(0);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, texture->GetID());
    EXPECT_EQ(kbr::GetError(), ""); // binding to the multisample target is legal only for such textures
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    EXPECT_GE(LevelParameter(*texture, GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_SAMPLES), 1);
    // ColorFormat(0, 3) is expected to give GL_RGB8.
    EXPECT_EQ(LevelParameter(*texture, GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_INTERNAL_FORMAT), static_cast<GLint>(GL_RGB8));

    // Without the flag the sample count has no effect: plain 2D textures.
    auto gui = kbr::FrameBuffer::Create({16, 16, false, 4, 0, DEPTH24, {ColorFormat(0, 4)}});
    ASSERT_TRUE(gui);
    EXPECT_EQ(Status(*gui), GL_FRAMEBUFFER_COMPLETE);
    // ColorFormat(0, 4) is expected to give GL_RGBA8 as a plain 2D texture.
    EXPECT_EQ(LevelParameter(*gui->GetTexture(0), GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT), static_cast<GLint>(GL_RGBA8));
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(FrameBufferTest, DepthKindTwoGivesAReadableDepthTexture)
{
    // No colour attachments. A 32 x 16 size makes a swapped width and height visible.
    auto shadow = kbr::FrameBuffer::Create({32, 16, false, 4, 2, DEPTH32F, {}});
    ASSERT_TRUE(shadow);
    EXPECT_EQ(Status(*shadow), GL_FRAMEBUFFER_COMPLETE);
    auto depth = shadow->GetDepthTexture2D();
    ASSERT_TRUE(depth);
    // Both getters return the same shared object.
    EXPECT_EQ(shadow->GetDepthTexture(), depth);
    EXPECT_EQ(depth->GetResolution(), glm::uvec2(32, 16));
    EXPECT_EQ(LevelParameter(*depth, GL_TEXTURE_2D, GL_TEXTURE_INTERNAL_FORMAT), static_cast<GLint>(GL_DEPTH_COMPONENT32F));

    // Cleared depth reads back as a texture.
    shadow->Bind();
    // 0.25 is exact in float, so the texel comparisons can use equality.
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    // Reset to the default so later clears are unaffected.
    glClearDepth(1.0);
    shadow->Unbind();
    std::vector<float> values(32 * 16);
    glBindTexture(GL_TEXTURE_2D, depth->GetID());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, values.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(values.front(), 0.25f);
    EXPECT_EQ(values.back(), 0.25f);
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(FrameBufferTest, BindTexturesPutsAttachmentIOnUnitIAndUnbindReturnsToTheWindow)
{
    auto framebuffer = kbr::FrameBuffer::Create(
        {8, 8, false, 1, 0, DEPTH24, {ColorFormat(0, 4), ColorFormat(11, 2), ColorFormat(8, 1)}});
    ASSERT_TRUE(framebuffer);
    framebuffer->BindTextures();
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // BindTextures leaves unit 0 active.
    EXPECT_EQ(active, static_cast<GLint>(GL_TEXTURE0));
    for (GLuint unit = 0; unit < 3; ++unit) {
        glActiveTexture(static_cast<GLenum>(static_cast<GLuint>(GL_TEXTURE0) + unit));
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), framebuffer->GetTexture(unit)->GetID()) << unit;
        // Each unit is unbound after its check.
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);

    framebuffer->Bind();
    GLint draws[3] = {};
    for (int i = 0; i < 3; ++i)
        glGetIntegerv(static_cast<GLenum>(static_cast<GLuint>(GL_DRAW_BUFFER0) + static_cast<GLuint>(i)), &draws[i]);
    // With the framebuffer bound, draw buffer 2 is colour attachment 2.
    EXPECT_EQ(draws[2], static_cast<GLint>(GL_COLOR_ATTACHMENT2));
    framebuffer->Unbind();
    GLint draw = -1, read = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    // Unbind returns both the draw and read bindings to 0, the window's framebuffer.
    EXPECT_EQ(draw, 0);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(FrameBufferTest, TakenTextureOutlivesItsFrameBuffer)
{
    std::shared_ptr<kbr::Texture2D> texture;
    {
        auto framebuffer = kbr::FrameBuffer::Create({4, 4, false, 1, 0, DEPTH24, {ColorFormat(0, 4)}});
        ASSERT_TRUE(framebuffer);
        framebuffer->Bind();
        glViewport(0, 0, 4, 4);
        glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 0, 0);
        framebuffer->Unbind();
        // The shared pointer is taken before the framebuffer goes out of scope.
        texture = framebuffer->GetTexture2D(0);
    }
    // The GL name still names a texture after its framebuffer is gone.
    EXPECT_TRUE(glIsTexture(texture->GetID()) == GL_TRUE);
    std::vector<uint8_t> texels(4 * 4 * 4);
    glBindTexture(GL_TEXTURE_2D, texture->GetID());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // Red 1.0 stores as 255 and green 0.5 as 127 or 128. Byte 62 is blue of the last texel, since
    // 15 * 4 + 2 = 62.
    EXPECT_EQ(texels[0], 255);
    EXPECT_NEAR(texels[1], 128, 1);
    EXPECT_EQ(texels[62], 0);
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(FrameBufferTest, BadSettingsAreRefusedWithALogEntry)
{
    struct Case
    {
        const char* name;
        kbr::FrameBuffer::Settings settings;
    };
    // Each case breaks one rule. Creation returns null and logs at least once.
    const Case cases[] = {
        {"zero width", {0, 4, false, 1, 0, DEPTH24, {ColorFormat(0, 4)}}},
        {"unknown component type", {4, 4, false, 1, 0, DEPTH24, {ColorFormat(3, 4)}}},
        {"five channels", {4, 4, false, 1, 0, DEPTH24, {ColorFormat(0, 5)}}},
        {"depth kind 3", {4, 4, false, 1, 3, DEPTH24, {ColorFormat(0, 4)}}},
        {"colour format as depth", {4, 4, false, 1, 1, 0x8058, {}}},
    };
    for (const Case& c : cases) {
        log.Clear();
        EXPECT_FALSE(kbr::FrameBuffer::Create(c.settings)) << c.name;
        EXPECT_GE(log.Count(), 1u) << c.name;
    }
    log.Clear();
    auto framebuffer = kbr::FrameBuffer::Create({4, 4, false, 1, 0, DEPTH24, {ColorFormat(0, 4)}});
    ASSERT_TRUE(framebuffer);
    // Index 1 is past the single attachment and 7 is far past it. Each yields null and one log
    // entry, two in all.
    EXPECT_FALSE(framebuffer->GetTexture(1));
    EXPECT_FALSE(framebuffer->GetTexture2D(7));
    EXPECT_EQ(log.Count(), 2u) << log.Dump();
    EXPECT_EQ(kbr::GetError(), "");
}

} // namespace
