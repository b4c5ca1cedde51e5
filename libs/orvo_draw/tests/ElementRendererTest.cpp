/*
 * Exercises the element renderer's drawing operations against a real GL context, with one test per
 * rule. A fixture compiles a small program whose uniforms, material block and samplers mirror the
 * inputs the points and faces draws set, makes it current and clears texture units 0 to 3. Each
 * test hands RenderPoints, RenderFaces or RenderNormals a style and a draw callback, then reads GL
 * state back twice: inside the callback, to see what the draw sees, and after the call returns, to
 * see what is left behind. ProbeRenderer counts which overridden hook Render reaches, and
 * LoadRequiredShaderPrograms is checked against shader files staged in a scratch folder.
 */
#include <orvo_draw/ElementRenderer.h>
#include <orvo_draw/Style.h>

#include "GlTestUtil.h"
#include "TestUtil.h"

#include <kbr/ProgramList.h>
#include <kbr/Queries.h>
#include <kbr/Texture.h>

#include <glbinding/gl/gl.h>

#include <gtest/gtest.h>

#include <limits>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace gl;
using orvo::draw::FacesStyle;
using orvo::draw::NormalsStyle;
using orvo::draw::PointsStyle;

namespace {

// Counts the element operations Render reaches and opens the protected
// drawing operations to the tests.
class ProbeRenderer final : public orvo::draw::ElementRenderer
{
public:
    // Accepts every style, so the style check never refuses a test.
    bool IsCompatibileWithStyle(const orvo::draw::Style*) override { return true; }

    // Each counter goes up by one in its hook. The dispatch test builds a fresh renderer per case,
    // so every count belongs to a single program name.
    int points = 0;
    int faces = 0;
    int normals = 0;

    using ElementRenderer::LoadRequiredShaderPrograms;
    using ElementRenderer::Render;
    using ElementRenderer::RenderFaces;
    using ElementRenderer::RenderNormals;
    using ElementRenderer::RenderPoints;

protected:
    // These replace the real drawing, so Render's dispatch can be counted without buffers or a
    // matching program.
    void OnRenderPoints() override { ++points; }
    void OnRenderFaces() override { ++faces; }
    void OnRenderNormals() override { ++normals; }
};

// Passes the position through unchanged. The tests only query uniforms, bindings and modes, so
// what this stage rasterises never matters.
const char* const VERTEX = R"(#version 430
layout(location = 0) in vec3 position;
void main() { gl_Position = vec4(position, 1.0); }
)";

// The inputs of the points and faces draws: unsigned uniforms 12 to 15, the
// material block at binding 4 and samplers on units 0 to 2. Everything feeds
// the output so that nothing is optimised away.
const char* const ELEMENT_FRAGMENT = R"(#version 430
layout(location = 12) uniform uint u12;
layout(location = 13) uniform uint u13;
layout(location = 14) uniform uint u14;
layout(location = 15) uniform uint u15;
layout(std140, binding = 4) uniform MaterialBlock {
    vec3 color; float specular; float shininess; bool metallic; bool useLighting;
};
layout(binding = 0) uniform sampler2D unit0;
layout(binding = 1) uniform sampler2D unit1;
layout(binding = 2) uniform sampler2D unit2;
out vec4 result;
void main() {
    float flags = float(u12 + u13 + u14 + u15) + float(metallic) + float(useLighting);
    result = vec4(color, specular + shininess + flags) + texture(unit0, vec2(0.5)) +
             texture(unit1, vec2(0.5)) + texture(unit2, vec2(0.5));
}
)";

// The normals draw's inputs: a float at 12 and a vec3 at 13.
const char* const NORMALS_FRAGMENT = R"(#version 430
layout(location = 12) uniform float lineLength;
layout(location = 13) uniform vec3 lineColour;
out vec4 result;
void main() { result = vec4(lineColour, lineLength); }
)";

class ElementRendererTest : public ::testing::Test
{
protected:
    // Runs before each test. The window supplies the GL context. The program is compiled and made
    // current before its name is kept for the uniform queries. The units are then emptied, so a
    // binding left by an earlier test cannot pass for one the renderer made.
    void SetUp() override
    {
        kbr_test::GetWindow();
        ASSERT_TRUE(orvo_draw_test::UseSourceProgram(programs, "elements", VERTEX, "", ELEMENT_FRAGMENT));
        program = orvo_draw_test::CurrentProgram();
        UnbindTextures();
    }

    static void UnbindTextures()
    {
        // Units 0 to 3 are emptied, one more than the draws use, so every test starts from the
        // same four empty units.
        for (unsigned unit = 0; unit < 4; ++unit)
        {
            glActiveTexture(orvo_draw_test::TextureUnit(unit));
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glActiveTexture(GL_TEXTURE0);
    }

    static GLuint TextureOnUnit(unsigned unit)
    {
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        // Switches to the asked unit only for the query and then restores the saved active unit.
        // Reading a binding therefore never changes which unit later binds land on.
        glActiveTexture(orvo_draw_test::TextureUnit(unit));
        GLint name = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        glActiveTexture(static_cast<GLenum>(active));
        return static_cast<GLuint>(name);
    }

    GLuint Uint(GLint location) const
    {
        // glGetUniformuiv writes nothing when it fails, so this preset comes back instead. A
        // failed read cannot be mistaken for a 0 the renderer set.
        GLuint value = 0xDEADBEEF;
        glGetUniformuiv(program, location, &value);
        return value;
    }

    // The 28 bytes at the start of the buffer bound to uniform binding 4.
    static std::vector<uint8_t> MaterialAtBinding4()
    {
        GLint buffer = 0;
        glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 4, &buffer);
        // With no buffer on binding 4 an empty vector comes back. It never equals a material's
        // bytes, so a missing material block fails the comparison.
        if (buffer == 0)
            return {};
        std::vector<uint8_t> bytes = orvo_draw_test::ReadBuffer(static_cast<GLuint>(buffer));
        // 28 is the std140 size of the test shader's MaterialBlock. The vec3 colour takes 12
        // bytes, then specular, shininess and the two bools take 4 each: 12 + 4 * 4 = 28. Anything
        // the buffer holds past that is cut off.
        bytes.resize(std::min<size_t>(bytes.size(), 28));
        return bytes;
    }

    static std::vector<uint8_t> Bytes(const orvo::shader::Material& material)
    {
        // Copies the material's raw bytes. The comparison with MaterialAtBinding4 can only succeed
        // while sizeof(Material) and its field order match those 28 bytes.
        std::vector<uint8_t> bytes(sizeof(material));
        std::memcpy(bytes.data(), &material, sizeof(material));
        return bytes;
    }

    static std::shared_ptr<kbr::Texture2D> MakeTexture()
    {
        // The texture is never filled: only its GL name is compared.
        return kbr::Texture2D::Create(2, 2, 0x8058 /* GL_RGBA8 */);
    }

    kbr::ProgramList programs;
    GLuint program = 0;
};

// Each input gets a value unlike its default, so every uniform shows where it came from. Culling
// on must arrive as 1 at location 12, colour source 4 at 13 and matcap on as 1 at 14. Location 15
// is preset to 77 to show the points draw leaves it alone.
TEST_F(ElementRendererTest, RenderPointsSetsItsInputsThenDraws)
{
    ProbeRenderer renderer;
    PointsStyle style;
    style.material = orvo::shader::Material(tesk::Color3f(0.25f, 0.5f, 0.75f));
    style.material.metallic = true;
    style.material.shininess = 12.0f;
    style.cullBackFacing = true;
    style.pointSize = 7.5f;
    style.colorSource = 4;
    style.useMatcap = true;
    style.matcapTexture = MakeTexture();
    ASSERT_TRUE(style.matcapTexture);
    glUniform1ui(15, 77);

    int draws = 0;
    // The callback takes the place of the draw call, so the checks inside it see the state at draw
    // time.
    renderer.RenderPoints(style, [&] {
        ++draws;
        // Everything is set before the draw runs.
        EXPECT_EQ(Uint(12), 1u);
        EXPECT_EQ(Uint(13), 4u);
        EXPECT_EQ(Uint(14), 1u);
        EXPECT_EQ(MaterialAtBinding4(), Bytes(style.material));
    });
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(Uint(15), 77u) << "location 15 is not a points input";
    // Point size and texture units are read after the call returns. The points draw leaves the
    // size in place, the matcap on unit 0 and nothing on units 1 and 2.
    GLfloat pointSize = 0;
    glGetFloatv(GL_POINT_SIZE, &pointSize);
    EXPECT_EQ(pointSize, 7.5f);
    EXPECT_EQ(TextureOnUnit(0), style.matcapTexture->GetID());
    EXPECT_EQ(TextureOnUnit(1), 0u);
    EXPECT_EQ(TextureOnUnit(2), 0u);
}

TEST_F(ElementRendererTest, PointSizesBelowOneDrawAtOne)
{
    ProbeRenderer renderer;
    // Zero, negative, 0.5 and NaN must each be drawn at 1 without a GL error. Before each case a
    // draw at 6 sets another size, so a 1 afterwards shows the renderer wrote it. The GetError
    // call then clears earlier errors, so only this draw's errors are seen.
    for (const float size : {0.0f, -3.0f, 0.5f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(size);
        PointsStyle previous;
        previous.pointSize = 6.0f;
        renderer.RenderPoints(previous, [] {});
        PointsStyle style;
        style.pointSize = size;
        kbr::GetError();
        renderer.RenderPoints(style, [] {});
        EXPECT_EQ(kbr::GetError(), "");
        GLfloat pointSize = 0;
        glGetFloatv(GL_POINT_SIZE, &pointSize);
        EXPECT_EQ(pointSize, 1.0f) << "not the previous style's size";
    }
}

TEST_F(ElementRendererTest, RenderFacesSetsItsInputsThenDraws)
{
    ProbeRenderer renderer;
    FacesStyle style;
    style.material.specular = 0.125f;
    style.material.useLighting = false;
    style.cullBackFacing = false;
    style.colorSource = 6;
    style.colorTexture = MakeTexture();
    style.normalSource = FacesStyle::NORMAL_MAP;
    style.normalTexture = MakeTexture();
    style.useMatcap = true;
    style.matcapTexture = MakeTexture();
    style.wireframe = true;
    // Location 12 is preset to 9, so the 0 expected inside the draw (culling off) proves it was
    // written. The other expectations are colour source 6 at 13, the normal-map source as 2 at 14
    // and matcap on as 1 at 15.
    glUniform1ui(12, 9);

    int draws = 0;
    renderer.RenderFaces(style, [&] {
        ++draws;
        EXPECT_EQ(Uint(12), 0u);
        EXPECT_EQ(Uint(13), 6u);
        EXPECT_EQ(Uint(14), 2u);
        EXPECT_EQ(Uint(15), 1u);
        EXPECT_EQ(MaterialAtBinding4(), Bytes(style.material));
        GLint mode[2] = {0, 0};
        glGetIntegerv(GL_POLYGON_MODE, mode);
        EXPECT_EQ(static_cast<GLenum>(mode[0]), GL_LINE) << "wireframe draws lines";
    });
    EXPECT_EQ(draws, 1);
    // All three conditions hold here, so colour, normal and matcap textures sit on units 0, 1 and
    // 2 after the call. The polygon mode is back to fill.
    EXPECT_EQ(TextureOnUnit(0), style.colorTexture->GetID());
    EXPECT_EQ(TextureOnUnit(1), style.normalTexture->GetID());
    EXPECT_EQ(TextureOnUnit(2), style.matcapTexture->GetID());
    GLint mode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(static_cast<GLenum>(mode[0]), GL_FILL);
}

TEST_F(ElementRendererTest, TexturesAreBoundOnlyUnderTheirConditions)
{
    struct Case
    {
        const char* name;
        uint32_t colorSource;
        bool colorTexture;
        FacesStyle::NormalSource normalSource;
        bool normalTexture;
        bool useMatcap;
        bool matcapTexture;
        bool unit0, unit1, unit2;
    };
    // Each row holds the style's inputs, then the expected units. A colour texture is bound only
    // with colour source 6: source 5 with a texture leaves unit 0 empty. A normal texture needs
    // NORMAL_MAP, and a matcap needs useMatcap. A request without its texture binds nothing. GetID
    // is reached only on rows whose unit flag is true, and each of those rows supplies the
    // texture.
    const std::vector<Case> cases = {
        {"nothing asked", 0, true, FacesStyle::FLAT, true, false, true, false, false, false},
        {"colour texture asked", 6, true, FacesStyle::VERTEX, true, false, true, true, false, false},
        {"colour texture asked, none given", 6, false, FacesStyle::FLAT, false, false, false, false, false, false},
        {"colour source 5", 5, true, FacesStyle::FLAT, false, false, false, false, false, false},
        {"normal map asked", 0, true, FacesStyle::NORMAL_MAP, true, false, true, false, true, false},
        {"normal map asked, none given", 0, false, FacesStyle::NORMAL_MAP, false, false, false, false, false, false},
        {"matcap asked", 3, true, FacesStyle::VERTEX, true, true, true, false, false, true},
        {"matcap asked, none given", 3, false, FacesStyle::FLAT, false, true, false, false, false, false},
        {"all asked", 6, true, FacesStyle::NORMAL_MAP, true, true, true, true, true, true},
    };
    ProbeRenderer renderer;
    for (const Case& c : cases)
    {
        // Every case starts from empty units, so a binding from the previous case cannot meet the
        // expectation.
        UnbindTextures();
        FacesStyle style;
        style.colorSource = c.colorSource;
        style.normalSource = c.normalSource;
        style.useMatcap = c.useMatcap;
        if (c.colorTexture)
            style.colorTexture = MakeTexture();
        if (c.normalTexture)
            style.normalTexture = MakeTexture();
        if (c.matcapTexture)
            style.matcapTexture = MakeTexture();
        renderer.RenderFaces(style, [] {});
        EXPECT_EQ(TextureOnUnit(0), c.unit0 ? style.colorTexture->GetID() : 0u) << c.name;
        EXPECT_EQ(TextureOnUnit(1), c.unit1 ? style.normalTexture->GetID() : 0u) << c.name;
        EXPECT_EQ(TextureOnUnit(2), c.unit2 ? style.matcapTexture->GetID() : 0u) << c.name;

        // The points draw knows only the matcap, on unit 0.
        UnbindTextures();
        PointsStyle points;
        points.useMatcap = c.useMatcap;
        // The points style gets the same matcap pointer, or none. Its unit-0 result must follow
        // the faces' unit-2 column.
        points.matcapTexture = style.matcapTexture;
        renderer.RenderPoints(points, [] {});
        EXPECT_EQ(TextureOnUnit(0), c.unit2 ? points.matcapTexture->GetID() : 0u) << c.name << " (points)";
        EXPECT_EQ(TextureOnUnit(1), 0u) << c.name << " (points)";
        EXPECT_EQ(TextureOnUnit(2), 0u) << c.name << " (points)";
    }
}

TEST_F(ElementRendererTest, FacesLeavePolygonModeAtFillAlsoWithoutWireframe)
{
    ProbeRenderer renderer;
    // Line mode is set beforehand. The fill mode read after the call was therefore written by
    // RenderFaces, even with wireframe off.
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    FacesStyle style;
    style.wireframe = false;
    GLenum during = GL_NONE;
    renderer.RenderFaces(style, [&] {
        GLint mode[2] = {0, 0};
        glGetIntegerv(GL_POLYGON_MODE, mode);
        during = static_cast<GLenum>(mode[0]);
    });
    EXPECT_EQ(during, GL_LINE) << "without wireframe the mode is not touched before the draw";
    GLint mode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(static_cast<GLenum>(mode[0]), GL_FILL);
}

TEST_F(ElementRendererTest, RenderNormalsSetsLengthColourAndLineWidth)
{
    // The normals draw writes a float at 12 and a vec3 at 13, so it needs its own program. A
    // second list compiles it and makes it current, and every later query targets that program.
    kbr::ProgramList normalsPrograms;
    ASSERT_TRUE(orvo_draw_test::UseSourceProgram(normalsPrograms, "normals", VERTEX, "", NORMALS_FRAGMENT));
    const GLuint normalsProgram = orvo_draw_test::CurrentProgram();
    ProbeRenderer renderer;
    NormalsStyle style;
    style.color = tesk::Color3f(0.1f, 0.2f, 0.3f);
    style.length = 0.35f;
    int draws = 0;
    renderer.RenderNormals(style, [&] { ++draws; });
    EXPECT_EQ(draws, 1);
    GLfloat length = 0;
    glGetUniformfv(normalsProgram, 12, &length);
    EXPECT_EQ(length, 0.35f);
    GLfloat colour[3] = {0, 0, 0};
    glGetUniformfv(normalsProgram, 13, colour);
    EXPECT_EQ(colour[0], 0.1f);
    EXPECT_EQ(colour[1], 0.2f);
    EXPECT_EQ(colour[2], 0.3f);
    GLfloat width = 0;
    // The normals draw leaves the line width at 1.
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 1.0f);
}

// Calling an empty std::function throws std::bad_function_call. Each block therefore shows what
// was already written before the draw: the points' colour source and size, the faces' sources with
// VERTEX arriving as 1, and the normals' length.
TEST_F(ElementRendererTest, AnEmptyDrawThrowsAfterTheInputsAreSet)
{
    ProbeRenderer renderer;
    {
        PointsStyle style;
        style.colorSource = 3;
        style.pointSize = 4.0f;
        EXPECT_THROW(renderer.RenderPoints(style, {}), std::bad_function_call);
        EXPECT_EQ(Uint(13), 3u);
        GLfloat pointSize = 0;
        glGetFloatv(GL_POINT_SIZE, &pointSize);
        EXPECT_EQ(pointSize, 4.0f);
        EXPECT_EQ(MaterialAtBinding4(), Bytes(style.material));
    }
    {
        FacesStyle style;
        style.colorSource = 5;
        style.normalSource = FacesStyle::VERTEX;
        style.wireframe = true;
        EXPECT_THROW(renderer.RenderFaces(style, {}), std::bad_function_call);
        EXPECT_EQ(Uint(13), 5u);
        EXPECT_EQ(Uint(14), 1u);
        GLint mode[2] = {0, 0};
        glGetIntegerv(GL_POLYGON_MODE, mode);
        EXPECT_EQ(static_cast<GLenum>(mode[0]), GL_FILL) << "the fill mode comes back also when the draw throws";
    }
    {
        kbr::ProgramList normalsPrograms;
        ASSERT_TRUE(orvo_draw_test::UseSourceProgram(normalsPrograms, "normals", VERTEX, "", NORMALS_FRAGMENT));
        NormalsStyle style;
        style.length = 2.0f;
        EXPECT_THROW(renderer.RenderNormals(style, {}), std::bad_function_call);
        GLfloat length = 0;
        glGetUniformfv(orvo_draw_test::CurrentProgram(), 12, &length);
        EXPECT_EQ(length, 2.0f);
    }
}

TEST_F(ElementRendererTest, RenderReachesExactlyTheOperationOfItsProgramName)
{
    struct Case
    {
        const char* name;
        int points, faces, normals;
    };
    // Only the three exact names reach a hook. Other program names, another letter case, a
    // trailing space and the empty string reach none.
    const std::vector<Case> cases = {
        {"VIS_GEOM_POINTS", 1, 0, 0},  {"VIS_GEOM_FACES", 0, 1, 0},  {"VIS_GEOM_NORMALS", 0, 0, 1},
        {"VIS_SIMPLE_COLOR", 0, 0, 0}, {"VIS_DEFERRED", 0, 0, 0},    {"vis_geom_faces", 0, 0, 0},
        {"Vis_Geom_Points", 0, 0, 0},  {"VIS_GEOM_NORMALs", 0, 0, 0}, {"VIS_GEOM_FACES ", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        ProbeRenderer renderer;
        renderer.Render(c.name);
        EXPECT_EQ(renderer.points, c.points) << c.name;
        EXPECT_EQ(renderer.faces, c.faces) << c.name;
        EXPECT_EQ(renderer.normals, c.normals) << c.name;
    }
}

TEST_F(ElementRendererTest, LoadRequiredShaderProgramsAddsOnlyWhatIsMissing)
{
    // Stage files of the three element programs in a scratch shader folder.
    const std::filesystem::path dir = orvo_draw_test::ScratchPath("shaders");
    std::filesystem::create_directories(dir / "core");
    std::ofstream(dir / "core/points.vert") << VERTEX;
    std::ofstream(dir / "core/faces.vert") << VERTEX;
    // Every staged geometry stage declares max_vertices = 2. GeometryVerticesOut reads that back
    // below to show that a loaded program was built from these files.
    for (const char* geometry : {"core/points.geom", "core/faces.geom", "core/normals.geom"})
        std::ofstream(dir / geometry) << "#version 430\nlayout(points) in;\nlayout(points, max_vertices = 2) out;\n"
                                         "void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }\n";
    std::ofstream(dir / "core/points.frag") << ELEMENT_FRAGMENT;
    std::ofstream(dir / "core/faces.frag") << ELEMENT_FRAGMENT;
    std::ofstream(dir / "core/simple.frag") << NORMALS_FRAGMENT;
    kbr::SetShaderBuildDirectory(dir.string());

    kbr::ProgramList list;
    // VIS_GEOM_FACES exists before the load, built from the inline sources. Its GL name is kept to
    // prove the load does not replace it.
    ASSERT_TRUE(orvo_draw_test::UseSourceProgram(list, "VIS_GEOM_FACES", VERTEX, "", ELEMENT_FRAGMENT));
    const GLuint faces = orvo_draw_test::CurrentProgram();
    ProbeRenderer renderer;
    renderer.LoadRequiredShaderPrograms(&list);
    // The existing name stays first, and the two missing programs follow in the order the loader
    // adds them.
    EXPECT_EQ(list.GetAllProgramNames(),
              (std::vector<std::string>{"VIS_GEOM_FACES", "VIS_GEOM_POINTS", "VIS_GEOM_NORMALS"}));
    list.Use("VIS_GEOM_FACES");
    EXPECT_EQ(orvo_draw_test::CurrentProgram(), faces) << "the existing program stays";
    // The loaded ones carry their geometry stage.
    for (const char* name : {"VIS_GEOM_POINTS", "VIS_GEOM_NORMALS"})
    {
        list.Use(name);
        EXPECT_EQ(orvo_draw_test::GeometryVerticesOut(orvo_draw_test::CurrentProgram()), 2) << name;
    }

    renderer.LoadRequiredShaderPrograms(&list);
    EXPECT_EQ(list.GetAllProgramNames().size(), 3u) << "a second load adds nothing";
}

} // namespace
