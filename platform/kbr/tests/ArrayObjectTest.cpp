/*
 * Draws small vertex sets through kbr::ArrayObject into a 16 x 16 offscreen target and checks the
 * pixels that result. The fixture builds one program whose vertex shader maps pixel positions to
 * clip space and shifts each instance by uniform 0. It also sets attribute 1's constant colour to
 * white and clears to black, so a lit pixel is one that a primitive covered. Each test adds
 * buffers, draws, reads the target back and checks lit counts, single pixels, the GL error state
 * and the recorded log.
 */
#include <kbr/ArrayObject.h>
#include <kbr/ProgramList.h>
#include <kbr/Queries.h>
#include <kbr/tests/support/GlTest.h>
#include <kbr/tests/support/LogRecorder.h>

#include <glbinding/gl/gl.h>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <gtest/gtest.h>

#include <vector>

using namespace gl;
using kbr::DrawMode;

namespace {

// Positions in pixels of a 16 x 16 target (GL orientation, y up); each copy of
// an instanced draw moves right by the offset at uniform location 0.
const char* const VERTEX = R"(#version 430
layout(location = 0) in vec2 position;
layout(location = 1) in vec3 colour;
layout(location = 0) uniform float instanceOffset;
out vec3 vColour;
void main()
{
    vec2 p = position + vec2(float(gl_InstanceID) * instanceOffset, 0.0);
    gl_Position = vec4(p / 8.0 - 1.0, 0.0, 1.0);
    gl_PointSize = 1.0;
    vColour = colour;
})";
// Passes the colour through with full alpha, so covered pixels read 255, 255, 255, 255 and
// uncovered ones keep the cleared black.
const char* const FRAGMENT = R"(#version 430
in vec3 vColour;
out vec4 colour;
void main() { colour = vec4(vColour, 1.0); })";

class ArrayObjectTest : public ::testing::Test
{
protected:
    // GetWindow runs first so that a context is current before any GL call. The ASSERT stops the
    // test if the program did not build.
    void SetUp() override
    {
        kbr_test::GetWindow();
        kbr::ShaderPipeline pipeline;
        pipeline.SetVert(VERTEX);
        pipeline.SetFrag(FRAGMENT);
        programs.AddFromSource("draw", pipeline, {});
        ASSERT_TRUE(programs.Exist("draw"));
        programs.Use("draw");
        // With offset 0 every instance lands in the same place until a test sets another value.
        glUniform1f(0, 0.0f);
        // Attribute 1 reads this constant where no buffer is attached: white.
        glVertexAttrib3f(1, 1.0f, 1.0f, 1.0f);
        // Opaque black is the value Lit and IsLit count against.
        target.Clear({0, 0, 0, 1});
    }

    // Pixels drawn (not black), with x right and y down in the image.
    static size_t Lit(const kbr_test::Image& image) { return 256 - image.Count({0, 0, 0, 255}); }
    // Image rows run top-down and GL rows bottom-up, so GL row glY is image row 15 - glY; glY 0 is
    // the last image row.
    static bool IsLit(const kbr_test::Image& image, int x, int glY) { return image.At(x, 15 - glY) != glm::u8vec4(0, 0, 0, 255); }

    kbr::ProgramList programs;
    // Its 16 x 16 size matches the 256-pixel total in Lit and the shader's p / 8 - 1 mapping.
    kbr_test::Target target{16, 16};
    orvo_test::LogRecorder log;
};

// One draw-mode check: the vertices, the inclusive range the lit count must fall in, and the
// pixels that must and must not be covered.
struct ModeCase
{
    const char* name;
    DrawMode mode;
    std::vector<glm::vec2> vertices;
    size_t minLit, maxLit;
    // Pixels (GL orientation) that must be drawn and that must not.
    std::vector<glm::ivec2> on, off;
};

TEST_F(ArrayObjectTest, EveryDrawModeGivesItsPattern)
{
    // The shader's p / 8 - 1 maps 0 to -1 and 16 to 1, so 2.5 is the centre of pixel 2. In the
    // lines case, row 3.5 and column 5.5 each span 16 pixels and share pixel (5, 3), giving 31.
    // Plain lines on three vertices draw only the first segment, from -1 to 8.5, which covers 8 or
    // 9 pixels. The strip adds the column at x 8. Plain triangles on strip vertices fill only the
    // lower-left half, 100 to 156 pixels depending on the diagonal.
    const std::vector<ModeCase> cases = {
        {"points", DrawMode::POINTS, {{2.5f, 2.5f}, {8.5f, 8.5f}, {13.5f, 4.5f}}, 3, 3, {{2, 2}, {8, 8}, {13, 4}}, {}},
        // Two separate segments through the target: a row and a column.
        {"lines", DrawMode::LINES, {{-1, 3.5f}, {17, 3.5f}, {5.5f, -1}, {5.5f, 17}}, 31, 31, {{0, 3}, {15, 3}, {5, 0}, {5, 15}}, {{6, 4}}},
        // Three vertices: lines draws one segment, a strip two.
        {"lines of a strip's vertices", DrawMode::LINES, {{-1, 3.5f}, {8.5f, 3.5f}, {8.5f, 17}}, 8, 9, {{0, 3}, {7, 3}}, {{8, 10}, {12, 3}}},
        {"line strip", DrawMode::LINE_STRIP, {{-1, 3.5f}, {8.5f, 3.5f}, {8.5f, 17}}, 20, 21, {{0, 3}, {7, 3}, {8, 10}, {8, 15}}, {{12, 3}, {3, 10}}},
        {"triangles", DrawMode::TRIANGLES, {{0, 0}, {16, 0}, {16, 16}, {0, 0}, {16, 16}, {0, 16}}, 256, 256, {}, {}},
        {"triangles of a strip's vertices", DrawMode::TRIANGLES, {{0, 0}, {16, 0}, {0, 16}, {16, 16}}, 100, 156, {{1, 1}}, {{14, 14}}},
        {"triangle strip", DrawMode::TRIANGLE_STRIP, {{0, 0}, {16, 0}, {0, 16}, {16, 16}}, 256, 256, {}, {}},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        target.Clear({0, 0, 0, 1});
        // A fresh array for each case, sized to that case's vertex count.
        kbr::ArrayObject array(c.vertices.size());
        array.Bind();
        array.AddBufferBinding2f(0, c.vertices.data());
        array.SetDrawMode(c.mode);
        // Uses the mode set just above.
        array.Draw();
        array.Unbind();
        const kbr_test::Image image = target.Read();
        EXPECT_GE(Lit(image), c.minLit);
        EXPECT_LE(Lit(image), c.maxLit);
        for (const glm::ivec2& p : c.on)
            EXPECT_TRUE(IsLit(image, p.x, p.y)) << p.x << "," << p.y;
        for (const glm::ivec2& p : c.off)
            EXPECT_FALSE(IsLit(image, p.x, p.y)) << p.x << "," << p.y;
        // An empty string means no GL error is pending.
        EXPECT_EQ(kbr::GetError(), "");
        kbr_test::DumpIfFailed(image, c.name);
    }
}

TEST_F(ArrayObjectTest, DrawGoesThroughTheElementBufferWhenThereIsOne)
{
    // Corners in order around the square: as a plain strip they leave the left
    // triangle empty; the indices (1, 2, 0, 3) make it the whole square.
    const std::vector<glm::vec2> corners = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
    // In a plain strip, triangles (0, 1, 2) and (1, 2, 3) leave the left quarter, 64 pixels,
    // empty: 192 lit. Indices (1, 2, 0) and (2, 0, 3) cover all 256.
    const std::vector<uint32_t> indices = {1, 2, 0, 3};
    struct Case
    {
        bool elements;
        size_t lit;
    };
    // The plain strip gets up to 8 pixels of slack for rasterisation along its diagonal edges. The
    // indexed draw must be exact.
    for (const Case c : {Case{false, 192}, Case{true, 256}}) {
        target.Clear({0, 0, 0, 1});
        auto array = kbr::ArrayObject::Create(4);
        array->Bind();
        array->AddBufferBinding2f(0, corners.data());
        if (c.elements)
            array->AddElementBuffer(indices.data(), indices.size());
        array->SetDrawMode(DrawMode::TRIANGLE_STRIP);
        array->Draw();
        array->Unbind();
        const kbr_test::Image image = target.Read();
        EXPECT_NEAR(static_cast<double>(Lit(image)), static_cast<double>(c.lit), c.elements ? 0.0 : 8.0) << c.elements;
        // Pixel (1, 8) lies in the left quarter that the plain strip misses, so it is lit exactly
        // when indices are used.
        EXPECT_EQ(IsLit(image, 1, 8), c.elements);
        // DrawVertices ignores the element buffer.
        target.Clear({0, 0, 0, 1});
        // In the elements case the index buffer is still attached, yet (1, 8) stays dark.
        array->DrawVertices(DrawMode::TRIANGLE_STRIP);
        EXPECT_FALSE(IsLit(target.Read(), 1, 8));
    }
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(ArrayObjectTest, InstancedDrawsGiveShiftedCopiesAndCountsLimitVertices)
{
    // A 2 x 2 pixel square at (1, 1); each copy 5 pixels further right.
    const std::vector<glm::vec2> square = {{1, 1}, {3, 1}, {1, 3}, {3, 3}};
    // Identity indices, so the element path draws the same strip as the plain one.
    const std::vector<uint32_t> indices = {0, 1, 2, 3};
    // Instance n moves 5n pixels right.
    glUniform1f(0, 5.0f);
    struct Case
    {
        const char* name;
        bool elements;
        bool vertices;
    };
    for (const Case c : {Case{"DrawInstanced", false, false}, Case{"DrawInstanced with elements", true, false},
                         Case{"DrawVerticesInstanced", false, true}}) {
        SCOPED_TRACE(c.name);
        target.Clear({0, 0, 0, 1});
        kbr::ArrayObject array(4);
        array.Bind();
        array.AddBufferBinding2f(0, square.data());
        if (c.elements)
            array.AddElementBuffer(indices.data(), indices.size());
        array.SetDrawMode(DrawMode::TRIANGLE_STRIP);
        if (c.vertices)
            array.DrawVerticesInstanced(3, DrawMode::TRIANGLE_STRIP);
        else
            array.DrawInstanced(3);
        const kbr_test::Image image = target.Read();
        // Three 2 x 2 copies make 12 lit pixels. Copy n covers x 1 + 5n to 2 + 5n and y 1 to 2;
        // the loop below checks two opposite corners of each.
        EXPECT_EQ(Lit(image), 12u);
        for (int copy = 0; copy < 3; ++copy)
            EXPECT_TRUE(IsLit(image, 1 + 5 * copy, 1) && IsLit(image, 2 + 5 * copy, 2)) << copy;
        kbr_test::DumpIfFailed(image, "instanced");
    }
    // Reset so the point draws below are not shifted.
    glUniform1f(0, 0.0f);

    // Only the first count vertices; a count past the end draws what there is.
    const std::vector<glm::vec2> points = {{2.5f, 2.5f}, {8.5f, 8.5f}, {13.5f, 4.5f}};
    kbr::ArrayObject array(3);
    array.AddBufferBinding2f(0, points.data());
    struct CountCase
    {
        size_t count;
        size_t lit;
    };
    // Count 0 draws nothing, and 2 and 3 draw that many points. Count 7 exceeds the three
    // vertices, so it draws all three and logs one error.
    for (const CountCase c : {CountCase{0, 0}, CountCase{2, 2}, CountCase{3, 3}, CountCase{7, 3}}) {
        target.Clear({0, 0, 0, 1});
        array.DrawVertices(c.count, DrawMode::POINTS);
        EXPECT_EQ(Lit(target.Read()), c.lit) << c.count;
    }
    // Exactly one such entry across the four counts, coming from the count of 7.
    EXPECT_EQ(log.Count(utils::LogEntry::Error, "Cannot draw 7 vertices of an array of 3.", "kbr::ArrayObject::DrawVertices"), 1u)
        << log.Dump();
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(ArrayObjectTest, EmptyArrayDrawsNothingWithoutError)
{
    // Every draw call on a zero-vertex array must do nothing, raise no GL error and log nothing.
    // The first buffer still gets id 0.
    auto array = kbr::ArrayObject::Create(0);
    std::vector<glm::vec3> none;
    array->Bind();
    EXPECT_EQ(array->AddBufferBinding3f(0, none.data()), 0u);
    array->SetDrawMode(DrawMode::TRIANGLES);
    array->Draw();
    array->DrawInstanced(4);
    array->DrawVertices(DrawMode::POINTS);
    array->DrawVerticesInstanced(2, DrawMode::LINES);
    array->Unbind();
    EXPECT_EQ(array->GetVertexCount(), 0u);
    EXPECT_EQ(Lit(target.Read()), 0u);
    EXPECT_EQ(kbr::GetError(), "");
    EXPECT_EQ(log.Count(), 0u) << log.Dump();
}

TEST_F(ArrayObjectTest, BufferIdsBindingsAndContents)
{
    const std::vector<float> ones(4, 1.0f);
    const std::vector<glm::vec2> uv(4, glm::vec2(0.5f));
    const std::vector<glm::vec3> colours(4, glm::vec3(0.25f));
    kbr::ArrayObject array(4);
    array.Bind();
    // Ids count up from 0 in the order buffers are added, whether or not the buffer gets an
    // attribute binding.
    EXPECT_EQ(array.AddBufferBinding1f(5, ones.data()), 0u);
    EXPECT_EQ(array.AddBufferBinding2f(2, uv.data()), 1u);
    EXPECT_EQ(array.AddBufferBinding3f(3, colours.data()), 2u);
    // 12 is the element size, three floats per vertex. AddBuffer makes no attribute binding.
    EXPECT_EQ(array.AddBuffer(colours.data(), 12, 35048 /* GL_DYNAMIC_DRAW */), 3u);

    // Only locations 5, 2 and 3, the ones passed to the binding calls, report a binding.
    for (uint32_t location = 0; location < 8; ++location)
        EXPECT_EQ(array.ExistsBinding(location), location == 2 || location == 3 || location == 5) << location;
    for (size_t id : {size_t(0), size_t(3)})
        EXPECT_TRUE(array.IsBufferValid(id));
    // Id 4 is one past the last buffer. The larger values test ids near the top of 32 and 64 bits.
    for (size_t id : {size_t(4), size_t(0xFFFFFFFF), ~size_t(0)})
        EXPECT_FALSE(array.IsBufferValid(id));

    // SetBuffer replaces the whole buffer: read it back through the buffer
    // attribute 3 reads.
    const std::vector<glm::vec3> replaced = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    // Buffer 2 is the one feeding attribute 3.
    array.SetBuffer(2, replaced.data(), 12);
    // Attribute queries read the currently bound vertex array, so it is bound before the query.
    array.Bind();
    GLint buffer = 0;
    glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
    std::vector<glm::vec3> back(4);
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(buffer));
    // 48 bytes is four vec3 values of 12 bytes each.
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, 48, back.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(back, replaced);

    // Refused: unknown ids and a wrong element size.
    array.SetBuffer(9, replaced.data(), 12);
    array.SetBuffer(2, replaced.data(), 8);
    array.SetBinding(1, 1, 0xFFFFFFFF);
    EXPECT_EQ(log.Count(), 3u) << log.Dump();
    // The refused SetBinding left location 1 without a binding.
    EXPECT_FALSE(array.ExistsBinding(1));
    array.Unbind();
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(ArrayObjectTest, SetBindingRepointsAnAttributeToAnotherBuffer)
{
    // A horizontal line whose colour comes from buffer A, then from buffer B.
    const std::vector<glm::vec2> line = {{-1, 8.5f}, {17, 8.5f}};
    const std::vector<glm::vec3> red(2, glm::vec3(1, 0, 0)), green(2, glm::vec3(0, 1, 0));
    kbr::ArrayObject array(2);
    array.Bind();
    array.AddBufferBinding2f(0, line.data());
    // Buffers with no binding; SetBinding below attaches one at a time to location 1, the colour.
    const size_t a = array.AddBuffer(red.data(), 12, 35048);
    const size_t b = array.AddBuffer(green.data(), 12, 35048);
    EXPECT_FALSE(array.ExistsBinding(1));
    struct Case
    {
        size_t id;
        glm::u8vec4 colour;
    };
    // Returning to a shows that a binding can be repointed more than once.
    for (const Case c : {Case{a, {255, 0, 0, 255}}, Case{b, {0, 255, 0, 255}}, Case{a, {255, 0, 0, 255}}}) {
        target.Clear({0, 0, 0, 1});
        array.SetBinding(1, 1, c.id);
        EXPECT_TRUE(array.ExistsBinding(1));
        array.DrawVertices(DrawMode::LINES);
        const kbr_test::Image image = target.Read();
        // The line at y 8.5 from -1 to 17 covers all 16 pixels of row 8 in the buffer's colour.
        EXPECT_EQ(image.Count(c.colour), 16u) << c.id;
    }
    array.Unbind();
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(ArrayObjectTest, AttributeLessDrawAfterUnbindingEveryVertexArray)
{
    // The full-screen passes make their quad from the vertex index alone.
    kbr::ProgramList quad;
    kbr::ShaderPipeline pipeline;
    pipeline.SetVert(R"(#version 430
void main() { vec2 c = vec2(gl_VertexID == 1 || gl_VertexID == 2 ? 1.0 : -1.0, gl_VertexID >= 2 ? 1.0 : -1.0);
              gl_Position = vec4(c, 0.0, 1.0); })");
    pipeline.SetFrag("#version 430\nout vec4 colour; void main() { colour = vec4(1.0, 0.5, 0.0, 1.0); }");
    quad.AddFromSource("quad", pipeline, {});
    // No ArrayObject is involved here. Vertex array 0 is bound before Use, and the checks expect
    // no error and a fully covered target.
    glBindVertexArray(0);
    quad.Use("quad");
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    EXPECT_EQ(kbr::GetError(), "");
    // Orange 1.0, 0.5, 0.0 is counted as 255, 128, 0 on all 256 pixels.
    EXPECT_EQ(target.Read().Count({255, 128, 0, 255}, 1), 256u);

    // Unbind leaves a vertex array bound for the same kind of draw.
    kbr::ArrayObject array(3);
    array.Bind();
    array.Unbind();
    GLint bound = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    // Unbind leaves a nonzero array bound, so the following attribute-less draw still has one.
    EXPECT_NE(bound, 0);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(ArrayObjectTest, MovedArrayKeepsItsBuffers)
{
    const std::vector<glm::vec2> points = {{2.5f, 2.5f}, {8.5f, 8.5f}};
    kbr::ArrayObject first(2);
    first.AddBufferBinding2f(0, points.data());
    first.SetDrawMode(DrawMode::POINTS);
    // Second must take over the vertex count, buffer 0 and the POINTS mode set before the move,
    // since its Draw below relies on all three.
    kbr::ArrayObject second(std::move(first));
    EXPECT_EQ(second.GetVertexCount(), 2u);
    EXPECT_TRUE(second.IsBufferValid(0));
    second.Draw();
    // Two points light two pixels.
    EXPECT_EQ(Lit(target.Read()), 2u);
    EXPECT_EQ(kbr::GetError(), "");
}

} // namespace
