// The render system's fixed frame cost and its text pass against bare GL
// programs doing the same work at 1920 x 1080 on the same context. Needs a
// display (run under xvfb-run).
//
// Frame: one empty scene, no axes or grid; the bare side clears five
// attachments and the depth of a G-buffer with the same formats and sample
// count, clears the colour attachment's integer bytes, and runs the same
// lighting and averaging stages as full-screen draws.
// Text: 2,000 characters per frame; the bare side issues the same per-glyph
// work (one texture bind, one matrix upload and one quad draw per character).

#include <orvo_draw/RenderSystem.h>
#include <orvo_draw/Scene.h>
#include <orvo_draw/TextRenderer.h>

#include <kbr/ProgramList.h>
#include <kbr/Window.h>

#include <glbinding/gl/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace gl;

namespace {

// The frame size of every target here, the G-buffer and the text projection.
const int WIDTH = 1920;
const int HEIGHT = 1080;
// Used both as the render system's shader directory and as the place the bare side reads the same
// shader sources from.
const std::string SHADERS = ORVO_SOURCE_DIR "/assets/shaders/";
// Both text benchmarks load this font file at size 12.
const std::string FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

kbr::Window& Context()
{
    static std::unique_ptr<kbr::Window> window = [] {
        kbr::Window::InitParameters parameters;
        parameters.caption = "render system bench";
        parameters.swapInterval = 0;
        auto w = std::make_unique<kbr::Window>(parameters);
        kbr::SetShaderBuildDirectory(SHADERS);
        return w;
    }();
    return *window;
}

// Returns the whole file as one string. If the file cannot be opened, nothing is copied and the
// result is empty.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each search restarts just past the inserted value, so text brought in by the value is not
// searched again. For example, "a K b K" with K replaced by "4" gives "a 4 b 4".
std::string Replace(std::string text, const std::string& key, const std::string& value)
{
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

// The shaders are deleted right after linking. They stay attached until the program is deleted, so
// callers only free the program handle.
GLuint Program(const std::string& vertex, const std::string& fragment)
{
    const auto stage = [](GLenum kind, const std::string& source) {
        GLuint shader = glCreateShader(kind);
        const char* text = source.c_str();
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        return shader;
    };
    GLuint program = glCreateProgram();
    GLuint v = stage(GL_VERTEX_SHADER, vertex);
    GLuint f = stage(GL_FRAGMENT_SHADER, fragment);
    glAttachShader(program, v);
    glAttachShader(program, f);
    glLinkProgram(program);
    glDeleteShader(v);
    glDeleteShader(f);
    return program;
}

// An RGB8 output target, as a window's back buffer would be.
struct Output
{
    GLuint framebuffer = 0;
    GLuint texture = 0;
    // Single-level immutable storage. The constructor leaves the framebuffer bound.
    Output()
    {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, WIDTH, HEIGHT);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    }
    ~Output()
    {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
    }
};

// The Arg is cast directly to the anti-aliasing method, and the registered values are 0 and 2.
void BM_RenderSystemFrame(benchmark::State& state)
{
    Context();
    Output output;
    orvo::draw::RenderSystem system(glm::uvec2(WIDTH, HEIGHT), orvo::draw::RenderSystem::Visualization);
    system.SetAntiAliasingMethod(static_cast<orvo::draw::AntiAliasing>(state.range(0)));
    system.LoadShaders();
    auto scene = std::make_shared<orvo::draw::Scene>(0, 0, WIDTH, HEIGHT);
    scene->drawAxes = false;
    system.AddScene(scene);
    for (auto _ : state)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        system.Render(orvo::draw::RenderLoad::NoText);
        glFinish();
    }
}

void BM_BareFrame(benchmark::State& state)
{
    Context();
    Output output;
    // Arg 2 selects 4 samples and any other Arg 1 sample, and the shader placeholder at 421
    // follows the same rule.
    const int samples = state.range(0) == 2 ? 4 : 1;
    // The five G-buffer formats. The third one, RGBA8UI, is an integer format and is cleared on
    // its own in the loop.
    const GLenum formats[5] = {GL_RGBA32F, GL_RGBA32F, GL_RGBA8UI, GL_R32UI, GL_R8};
    // Indices 0 to 4 are the G-buffer attachments and index 5 is the lighting output.
    GLuint textures[6];
    glGenTextures(6, textures);
    GLuint gBuffer = 0, lighting = 0;
    glGenFramebuffers(1, &gBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, gBuffer);
    GLenum buffers[5];
    for (int i = 0; i < 5; ++i)
    {
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, textures[i]);
        // Multisample storage is used even for 1 sample, so the same GL_TEXTURE_2D_MULTISAMPLE
        // binds in the loop serve both sample counts.
        glTexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, formats[i], WIDTH, HEIGHT, GL_TRUE);
        // glbinding's GLenum is a scoped enum, so the attachment enums are formed by adding i to
        // GL_COLOR_ATTACHMENT0 through casts.
        buffers[i] = static_cast<GLenum>(static_cast<unsigned>(GL_COLOR_ATTACHMENT0) + i);
        glFramebufferTexture2D(GL_FRAMEBUFFER, buffers[i], GL_TEXTURE_2D_MULTISAMPLE, textures[i], 0);
    }
    // Enables all five outputs, so the glClear in the loop reaches every attachment.
    glDrawBuffers(5, buffers);
    GLuint depth = 0;
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, WIDTH, HEIGHT);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    glGenFramebuffers(1, &lighting);
    glBindFramebuffer(GL_FRAMEBUFFER, lighting);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, textures[5]);
    glTexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, GL_RGB8, WIDTH, HEIGHT, GL_TRUE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, textures[5], 0);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);

    // Substituted for the _SHADER_SAMPLES_ placeholder in both fragment sources, keeping the
    // shaders in step with the storage's sample count.
    const std::string count = state.range(0) == 2 ? "4" : "1";
    const std::string vertex = ReadText(SHADERS + "fullscreen_quad.vert");
    GLuint lightingProgram =
        Program(vertex, Replace(ReadText(SHADERS + "system/lighting_pass.frag"), "_SHADER_SAMPLES_", count));
    GLuint averageProgram =
        Program(vertex, Replace(ReadText(SHADERS + "system/msaa.frag"), "_SHADER_SAMPLES_", count));
    GLuint emptyArray = 0;
    glGenVertexArrays(1, &emptyArray);
    glBindVertexArray(emptyArray);
    // Three uniform buffers, bound at binding points 1 to 3 with the byte sizes listed. Their
    // storage is allocated but never filled.
    const GLuint ubos = 3;
    GLuint buffers3[ubos];
    glGenBuffers(ubos, buffers3);
    const GLsizeiptr sizes[ubos] = {2048, 2816, 1792};
    for (GLuint i = 0; i < ubos; ++i)
    {
        glBindBuffer(GL_UNIFORM_BUFFER, buffers3[i]);
        glBufferData(GL_UNIFORM_BUFFER, sizes[i], nullptr, GL_DYNAMIC_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, i + 1, buffers3[i]);
    }
    // glClear with a float clear colour does not define what lands in integer attachments, so the
    // integer attachment gets these bytes through glClearTexImage.
    const uint8_t background[4] = {255, 255, 255, 0};
    for (auto _ : state)
    {
        // Each frame clears the G-buffer, runs the lighting program into the lighting target while
        // reading units 0 to 4, then runs the averaging program into the output while reading
        // textures[5].
        glBindFramebuffer(GL_FRAMEBUFFER, gBuffer);
        glViewport(0, 0, WIDTH, HEIGHT);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearTexImage(textures[2], 0, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, background);
        glBindFramebuffer(GL_FRAMEBUFFER, lighting);
        glUseProgram(lightingProgram);
        for (int i = 0; i < 5; ++i)
        {
            glActiveTexture(static_cast<GLenum>(static_cast<unsigned>(GL_TEXTURE0) + i));
            glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, textures[i]);
        }
        // Switches back to unit 0, so the bind before the averaging draw puts textures[5] on unit
        // 0.
        glActiveTexture(GL_TEXTURE0);
        // No vertex attributes are enabled, so the four corners of the full-screen quad come from
        // the vertex shader alone.
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        glUseProgram(averageProgram);
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, textures[5]);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        glFinish();
    }
    // Releases everything made above. Output's destructor then frees the output target.
    glUseProgram(0);
    glDeleteProgram(lightingProgram);
    glDeleteProgram(averageProgram);
    glDeleteVertexArrays(1, &emptyArray);
    glDeleteBuffers(ubos, buffers3);
    glDeleteRenderbuffers(1, &depth);
    glDeleteFramebuffers(1, &gBuffer);
    glDeleteFramebuffers(1, &lighting);
    glDeleteTextures(6, textures);
}

// Each frame prints TEXTS lines of LINE, and items processed counts TEXTS times LINE.size()
// characters.
const int TEXTS = 40;
const std::string LINE = "The quick brown fox jumps over the lazy dog 0123456"; // 50 characters

void BM_TextRenderer(benchmark::State& state)
{
    Context();
    Output output;
    orvo::draw::RenderSystem system(glm::uvec2(WIDTH, HEIGHT), orvo::draw::RenderSystem::Visualization);
    system.LoadShaders();
    orvo::draw::TextRenderer* text = system.GetTextRenderer();
    // The font is loaded once, outside the timed loop.
    text->LoadFont(FONT, 12.0f);
    for (auto _ : state)
    {
        // Lines start at y = 10, 30, 50 and so on, which matches the bare side's placement.
        for (int i = 0; i < TEXTS; ++i)
            text->Print(glm::ivec2(10, 10 + 20 * i), LINE);
        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        system.Render(orvo::draw::RenderLoad::TextOnly);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * TEXTS * static_cast<int64_t>(LINE.size()));
}

void BM_BareText(benchmark::State& state)
{
    Context();
    Output output;
    // A Font of its own with the same file and size, so glyph metrics and textures match the
    // render system's text.
    const orvo::draw::Font font(FONT, 12.0f);
    const std::string vertex =
        "#version 430\nlayout (location = 0) in vec2 position;layout (location = 1) in vec2 texCoord;"
        "layout (location = 0) out vec2 outCoord;layout(location = 0) uniform mat4 matModel;"
        "layout(location = 4) uniform mat4 matProjView;void main () { gl_Position = matProjView * matModel * "
        "vec4(position, 0.0, 1.0); outCoord = texCoord; }";
    const std::string fragment =
        "#version 430\nlayout (location = 0) in vec2 coord;layout (binding = 0) uniform sampler2D map;"
        "layout (location = 8) uniform vec4 color;out vec4 frag_color;void main() { frag_color = color * "
        "vec4(1,1,1,texture(map, coord).r); }";
    GLuint program = Program(vertex, fragment);
    // A unit square drawn as a triangle strip. Both attributes read this one buffer, so each
    // texture coordinate equals its position.
    const float square[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    GLuint array = 0, buffer = 0;
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(square), square, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    // Top is 0 and bottom is HEIGHT, so y grows downward and glyph positions are in window pixels.
    const glm::mat4 projection = glm::ortho(0.0f, float(WIDTH), float(HEIGHT), 0.0f, -1.0f, 1.0f);
    for (auto _ : state)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
        glViewport(0, 0, WIDTH, HEIGHT);
        glUseProgram(program);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBindVertexArray(array);
        for (int i = 0; i < TEXTS; ++i)
        {
            // The projection and colour are uploaded once per line, inside the loop.
            glUniformMatrix4fv(4, 1, GL_FALSE, glm::value_ptr(projection));
            glUniform4f(8, 1, 1, 1, 1);
            float pen = 10.0f;
            const float baseline = float(10 + 20 * i + 12);
            for (char c : LINE)
            {
                const orvo::draw::Glyph* glyph = font.FindGlyph(c);
                // Characters with no glyph are skipped and do not move the pen.
                if (!glyph)
                    continue;
                // Glyphs with zero width or height draw nothing but still advance the pen.
                if (glyph->size.x > 0 && glyph->size.y > 0)
                {
                    // Puts the quad's corner at the pen plus the horizontal bearing, and the
                    // vertical bearing above the baseline, then scales it to the glyph's size.
                    glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(pen + glyph->bearing.x,
                                                                                baseline - glyph->bearing.y, 0));
                    model = glm::scale(model, glm::vec3(glyph->size.x, glyph->size.y, 0));
                    glBindTexture(GL_TEXTURE_2D, glyph->texture);
                    glUniformMatrix4fv(0, 1, GL_FALSE, glm::value_ptr(model));
                    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
                }
                // The advance is divided by 64 before it becomes a float. If it is an integer, any
                // remainder is dropped; for example 450 / 64 gives 7.
                pen += float(glyph->advance / 64);
            }
        }
        glDisable(GL_BLEND);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * TEXTS * static_cast<int64_t>(LINE.size()));
    // Deletes the bare objects. The font and the output free their own resources when they go out
    // of scope.
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &array);
    glDeleteProgram(program);
}

} // namespace

// Args 0 and 2 pick the anti-aliasing method here and the sample count in BM_BareFrame.
BENCHMARK(BM_RenderSystemFrame)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFrame)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextRenderer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareText)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
