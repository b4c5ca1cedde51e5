// Geometry and mesh renderers drawn through the real render system: pixels
// are predicted from the scene's ProjectionParams and the arrays' own
// vertices, unlit materials make colours exact.

#include "Draw3D.h"
#include "TestUtil.h"

#include <orvo_draw/Light.h>
#include <orvo_draw/RenderSystem.h>
#include <orvo_draw/renderers/GeometryRenderer.h>
#include <orvo_draw/renderers/MeshRenderer.h>

#include <kbr/ArrayObject.h>
#include <kbr/Queries.h>
#include <kbr/Texture.h>
#include <kbr/tests/support/LogRecorder.h>
#include <tesk/core/Mesh.h>
#include <tesk/io/Importer.h>

#include <glbinding/gl/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <fstream>

using namespace gl;
using namespace orvo::draw;
using namespace orvo_draw_test;

namespace {

// Each colour is kept twice: as floats for the material, and as the bytes an unlit draw must
// produce.
const tesk::Color3f RED(tesk::Color3b(220, 30, 40));
const glm::u8vec4 RED_BYTES = Rgb(220, 30, 40);
const tesk::Color3f GREEN(tesk::Color3b(20, 200, 60));
const glm::u8vec4 GREEN_BYTES = Rgb(20, 200, 60);
const tesk::Color3f YELLOW(tesk::Color3b(250, 240, 10));
const glm::u8vec4 YELLOW_BYTES = Rgb(250, 240, 10);

// Lighting is off, so the material colour reaches the image unchanged and the tests can compare
// exact bytes.
std::shared_ptr<GeometryStyle> UnlitStyle(const tesk::Color3f& colour)
{
    auto style = std::make_shared<GeometryStyle>();
    style->material.color = colour;
    style->material.useLighting = false;
    return style;
}

class GeometryRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kbr_test::GetWindow();
        // Reads and drops GL errors left by earlier tests, so each test's final GetError check
        // sees only its own.
        kbr::GetError();
    }
};

// Attribute 3's buffer as the vertex array holds it.
GLint ColourBufferName(const kbr::ArrayObject& array)
{
    // The buffer behind attribute 3 is vertex-array state, so the array is bound only for the
    // query. The tests compare this name before and after SetCustomColors.
    array.Bind();
    GLint name = 0;
    glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &name);
    array.Unbind();
    return name;
}

// Two triangles side by side in z = 0, (-1..0) and (0..1) in x.
tesk::Mesh TwoTriangles(bool withColours)
{
    // Six separate vertices, three per triangle, so no corner is shared and each triangle can have
    // its own colour. Example: at y = -0.5 the left triangle's slanted edge lies at x = -0.1 - 0.9
    // * 0.1875, about -0.27. So (-0.75, -0.5) falls inside the left triangle, and by symmetry
    // (0.75, -0.5) falls inside the right one. These are the points the colour tests sample.
    tesk::Mesh mesh;
    mesh.points = std::make_shared<tesk::PointCloud>();
    mesh.faces = std::make_shared<tesk::Triangulation>();
    mesh.points->Resize(6);
    const glm::vec3 corners[6] = {{-1.0f, -0.8f, 0}, {-0.1f, -0.8f, 0}, {-1.0f, 0.8f, 0},
                                  {0.1f, -0.8f, 0},  {1.0f, -0.8f, 0},  {1.0f, 0.8f, 0}};
    auto positions = mesh.points->View<glm::vec3>(tesk::PointCloud::POSITIONS);
    for (int i = 0; i < 6; ++i)
        positions[i] = corners[i];
    if (withColours)
    {
        mesh.points->AddColors();
        auto colours = mesh.points->View<tesk::Color3f>(tesk::PointCloud::COLORS);
        // Vertices 0 to 2, the left triangle, are red; 3 to 5, the right one, are green.
        for (int i = 0; i < 6; ++i)
            colours[i] = i < 3 ? RED : GREEN;
    }
    mesh.faces->SetFaces({{0, 1, 2}, {3, 4, 5}});
    return mesh;
}

// Opens the drawn array to the tests.
class OpenMesh : public MeshRenderer
{
public:
    using MeshRenderer::MeshRenderer;
    // Exposes the vertex array the renderer built, so tests can read its bindings, buffers and
    // indices.
    const std::shared_ptr<kbr::ArrayObject>& Array() const { return GetVertexArray(); }
};

TEST_F(GeometryRendererTest, BuiltInGeometriesFillTheirPredictedSilhouettes)
{
    struct Case
    {
        GeometryName name;
        glm::mat4 model;
    };
    const glm::mat4 turned = glm::rotate(glm::mat4(1.0f), 0.6f, glm::vec3(1, 1, 0));
    // Each case is a built-in shape with its own model transform, drawn in a fresh Frame3D. The
    // predicted silhouette is the hull of its transformed, projected vertices. Pixels more than
    // one pixel inside must be red, those more than one outside must be the background. Each side
    // must hold over 200 pixels, so an empty or fully painted image cannot pass.
    const std::vector<Case> cases = {
        {GeometryName::Cube, glm::translate(glm::mat4(1.0f), glm::vec3(0.3f, -0.2f, 0.0f)) * turned},
        {GeometryName::SphereSubdiv2, glm::scale(glm::mat4(1.0f), glm::vec3(1.2f))},
        {GeometryName::PlaneZ, glm::rotate(glm::mat4(1.0f), 0.5f, glm::vec3(0, 0, 1)) *
                                   glm::scale(glm::mat4(1.0f), glm::vec3(1.5f, 1.0f, 1.0f))},
    };
    for (const Case& c : cases)
    {
        Frame3D frame;
        auto renderer = std::make_shared<GeometryRenderer>(c.name);
        auto style = UnlitStyle(RED);
        style->transform = tesk::Transform(c.model);
        frame.Add(renderer, style);
        const kbr_test::Image image = frame.Render();
        kbr_test::SaveForViewing(image, ToString(c.name));
        // The shape's array from the primitive database gives the vertices the prediction is built
        // on.
        const auto& array = *PrimitiveDatabase::GetSingleton().GetGeometry(c.name).array;
        const SilhouetteCheck check = CheckSilhouette(image, ProjectedHull(frame, array, style->transform.GetMat4()), RED_BYTES);
        EXPECT_GT(check.inside, 200u) << ToString(c.name);
        EXPECT_GT(check.outside, 200u) << ToString(c.name);
        EXPECT_EQ(check.wrongInside, 0u) << ToString(c.name);
        EXPECT_EQ(check.wrongOutside, 0u) << ToString(c.name);
        EXPECT_EQ(kbr::GetError(), "") << ToString(c.name);
    }
}

TEST_F(GeometryRendererTest, RenderModesDecideWhichPassesDraw)
{
    // A cube seen at an angle; the faces in red, wires green, normals yellow.
    // Pixel classes: a face pixel away from every edge; wire-coloured pixels;
    // red pixels more than two pixels outside the faces' silhouette (only
    // point sprites of size 10 reach there); yellow pixels.
    const glm::mat4 model = glm::rotate(glm::mat4(1.0f), 0.5f, glm::normalize(glm::vec3(1, 2, 0)));
    const auto& cube = *PrimitiveDatabase::GetSingleton().GetGeometry(GeometryName::Cube).array;
    struct Expect
    {
        bool faces, wires, points;
    };
    // Row `mode` says whether face pixels, wire pixels and far point sprites are expected. Mode 5
    // expects none of them. Each mode runs with and without normals, and yellow must appear
    // exactly when showNormals is set.
    const Expect byMode[] = {{false, false, true}, {false, true, false}, {false, true, true},
                             {true, false, false}, {true, true, false},  {false, false, false}};
    for (uint32_t mode = 0; mode < 6; ++mode)
        for (bool normals : {false, true})
        {
            Frame3D frame;
            auto renderer = std::make_shared<GeometryRenderer>(GeometryName::Cube);
            auto style = UnlitStyle(RED);
            style->transform = tesk::Transform(model);
            style->renderMode = static_cast<GeometryStyle::RenderMode>(mode);
            style->wireColor = GREEN;
            style->showNormals = normals;
            style->normalsColor = YELLOW;
            style->normalsLength = 0.4f;
            frame.Add(renderer, style);
            const kbr_test::Image image = frame.Render();
            const std::string label = "mode " + std::to_string(mode) + (normals ? " normals" : "");
            kbr_test::SaveForViewing(image, "mode" + std::to_string(mode) + (normals ? "n" : ""));
            const std::vector<glm::vec2> hull = ProjectedHull(frame, cube, style->transform.GetMat4());

            // The centre of the face nearest the camera, moved off its diagonals.
            const glm::vec2 facePixel = frame.Project(glm::vec3(style->transform.GetMat4() *
                                                                glm::vec4(0.0f, 0.25f * 0.5f, 0.5f, 1.0f)));
            // The projected point lies inside the window, so the int casts floor it to the pixel
            // that holds it.
            const bool faceRed = image.At(int(facePixel.x), int(facePixel.y)) == RED_BYTES;
            // Red more than two pixels outside the hull counts as a point sprite, because neither
            // faces nor wires reach that far.
            size_t pointPixels = 0;
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x)
                    if (InsideDistance(hull, glm::vec2(x + 0.5f, y + 0.5f)) < -2.0f && image.At(x, y) == RED_BYTES)
                        ++pointPixels;
            const Expect& e = byMode[mode];
            EXPECT_EQ(faceRed, e.faces) << label;
            // The counts are lower bounds, not exact sizes: over 20 green pixels for wires, over 8
            // far red pixels for points and over 10 yellow pixels for normals.
            EXPECT_EQ(image.Count(GREEN_BYTES) > 20, e.wires) << label;
            EXPECT_EQ(pointPixels > 8, e.points) << label;
            EXPECT_EQ(image.Count(YELLOW_BYTES) > 10, normals) << label;
            if (mode == GeometryStyle::Wires && !normals)
            {
                // Only the wire colour and the background: no wire takes the
                // colours of the normals that share its attribute slot.
                EXPECT_EQ(image.Count(GREEN_BYTES) + image.Count(Background()),
                          size_t(image.width * image.height))
                    << label;
            }
            EXPECT_EQ(kbr::GetError(), "") << label;
        }
}

TEST_F(GeometryRendererTest, WiresKeepTheirColourAfterTheAxesSetVertexColours)
{
    // The axes draw first (their layer is below this one) and leave the
    // simple program in vertex-colour mode; the wireframe must set its own.
    Frame3D frame;
    frame.scene->drawAxes = true;
    auto renderer = std::make_shared<GeometryRenderer>(GeometryName::PlaneZ);
    auto style = UnlitStyle(RED);
    style->renderMode = GeometryStyle::Wires;
    style->wireColor = GREEN;
    // A 3-pixel line, so the pixels projected from the outline's midpoints are covered. ColourNear
    // checks each of them.
    style->wireThickness = 3.0f;
    frame.Add(renderer, style, 200);
    const kbr_test::Image image = frame.Render();
    kbr_test::SaveForViewing(image, "wires");
    EXPECT_EQ(kbr::GetError(), "");
    // Midpoints of the plane's outline (its corners are at +-0.5).
    for (const glm::vec3& p : {glm::vec3(0.0f, 0.5f, 0.0f), glm::vec3(-0.5f, 0.0f, 0.0f)})
        EXPECT_TRUE(ColourNear(image, frame.Pixel(p), GREEN_BYTES)) << p.x << " " << p.y;
    // More than 100 green pixels shows the outline is drawn as a whole, not just near the two
    // samples.
    EXPECT_GT(image.Count(GREEN_BYTES), 100u);
}

TEST_F(GeometryRendererTest, WireThicknessBelowOneDrawsAtOne)
{
    for (const float thickness : {0.0f, -2.0f}) {
        SCOPED_TRACE(thickness);
        Frame3D frame;
        frame.scene->drawAxes = false;
        auto renderer = std::make_shared<GeometryRenderer>(GeometryName::PlaneZ);
        auto style = UnlitStyle(RED);
        style->renderMode = GeometryStyle::Wires;
        style->wireColor = GREEN;
        style->wireThickness = thickness;
        frame.Add(renderer, style, 200);
        // A width of 4 is set before the render. With thickness 0 or -2 the draw must still raise
        // no GL error and show the wires. The GetError call clears anything this line left.
        glLineWidth(4.0f);
        kbr::GetError();
        const kbr_test::Image image = frame.Render();
        EXPECT_EQ(kbr::GetError(), "") << "GL refuses a width below 1";
        EXPECT_GT(image.Count(GREEN_BYTES), 20u);
    }
}

TEST_F(GeometryRendererTest, InstancingDrawsOneCopyPerMatrixAfterThePreInstancingTransform)
{
    // The copies sit 0.9 to 2.3 units apart and each is shrunk to a quarter first, so they do not
    // touch. Each copy's prediction uses m * pre: the scale acts before the placement.
    const std::vector<glm::vec3> offsets = {{-1.2f, 0.0f, 0.0f}, {0.0f, 0.9f, 0.0f}, {1.1f, -0.8f, 0.0f}};
    std::vector<glm::mat4> matrices;
    for (const glm::vec3& o : offsets)
        matrices.push_back(glm::translate(glm::mat4(1.0f), o));
    // Shrinks each copy about its own origin before the copy is placed.
    const glm::mat4 pre = glm::scale(glm::mat4(1.0f), glm::vec3(0.25f));

    Frame3D frame;
    auto renderer = std::make_shared<GeometryRenderer>(GeometryName::Cube);
    renderer->SetInstancingEnabled(true);
    renderer->SetInstancingTransforms(matrices);
    renderer->SetPreInstancingTransform(pre);
    frame.Add(renderer, UnlitStyle(RED));
    kbr_test::Image image = frame.Render();
    kbr_test::SaveForViewing(image, "three");
    const auto& cube = *PrimitiveDatabase::GetSingleton().GetGeometry(GeometryName::Cube).array;
    size_t inside = 0, wrong = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            // A pixel's distance is its largest over the three copies' hulls. More than one pixel
            // inside any copy must be red; more than one outside all copies must be the
            // background.
            float best = -1e30f;
            for (const glm::mat4& m : matrices)
                best = std::max(best, InsideDistance(ProjectedHull(frame, cube, m * pre), glm::vec2(x + 0.5f, y + 0.5f)));
            if (best > 1.0f)
            {
                ++inside;
                wrong += image.At(x, y) != RED_BYTES;
            }
            else if (best < -1.0f)
                wrong += image.At(x, y) != Background();
        }
    EXPECT_GT(inside, 30u);
    EXPECT_EQ(wrong, 0u);

    // With instancing still on, an empty matrix list must draw no copy, leaving every pixel the
    // background.
    renderer->SetInstancingTransforms({});
    image = frame.Render();
    EXPECT_EQ(image.Count(Background()), size_t(image.width * image.height));
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(GeometryRendererTest, MeshFromAPlyFileWrittenByAssimpFillsItsSilhouette)
{
    // The mesh-library's own command-line tool writes the PLY (ASCII) from an
    // OBJ text; our importer reads it back.
    const std::string obj = ScratchPath("tetra.obj");
    std::ofstream(obj) << "v -1 -0.9 0.2\nv 1.1 -0.7 -0.1\nv 0.1 1.0 0.0\nv 0.0 -0.1 0.9\n"
                          "f 1 2 4\nf 2 3 4\nf 3 1 4\nf 1 3 2\n";
    const std::string ply = ScratchPath("tetra.ply");
    int status = -1;
    // `status` receives the command's exit status. A nonzero status ends the test at once. Both
    // paths are single-quoted for the shell.
    orvo_draw_test::Run("assimp export '" + obj + "' '" + ply + "' -fply >/dev/null 2>&1", &status);
    ASSERT_EQ(status, 0) << "assimp (Debian assimp-utils) could not write the PLY file";
    auto importer = tesk::Importer::Create(ply, true);
    ASSERT_NE(importer, nullptr);
    tesk::Mesh mesh;
    ASSERT_TRUE(importer->ReadMesh(mesh, 0));
    // The tetrahedron has four corners; more points read back are also accepted.
    ASSERT_GE(mesh.points->GetSize(), 4u);

    Frame3D frame;
    auto renderer = std::make_shared<MeshRenderer>(mesh);
    auto style = UnlitStyle(GREEN);
    style->transform = tesk::Transform(glm::rotate(glm::mat4(1.0f), 0.4f, glm::vec3(0, 1, 0)));
    frame.Add(renderer, style);
    const kbr_test::Image image = frame.Render();
    kbr_test::SaveForViewing(image, "tetra");
    std::vector<glm::vec2> projected;
    const glm::mat4 model = style->transform.GetMat4();
    for (uint32_t i = 0; i < mesh.points->GetSize(); ++i)
        projected.push_back(frame.Project(glm::vec3(model * glm::vec4(mesh.points->GetPositions()[i], 1.0f))));
    // The hull of the four projected corners is the convex tetrahedron's silhouette. Only the
    // inside count is bounded here.
    const SilhouetteCheck check = CheckSilhouette(image, ConvexHull(projected), GREEN_BYTES);
    EXPECT_GT(check.inside, 200u);
    EXPECT_EQ(check.wrongInside, 0u);
    EXPECT_EQ(check.wrongOutside, 0u);
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(GeometryRendererTest, VertexColoursAndTheirReplacement)
{
    Frame3D frame;
    tesk::Mesh mesh = TwoTriangles(true);
    auto renderer = std::make_shared<OpenMesh>(mesh);
    auto style = UnlitStyle(YELLOW);
    // Colour source 3 shows the vertex colours instead of the yellow material, so the left sample
    // must be red and the right one green. Pixel only reads the scene's projection, so the samples
    // are found before any render.
    style->colorSource = 3;
    frame.Add(renderer, style);
    const glm::ivec2 left = frame.Pixel(glm::vec3(-0.75f, -0.5f, 0.0f));
    const glm::ivec2 right = frame.Pixel(glm::vec3(0.75f, -0.5f, 0.0f));
    kbr_test::Image image = frame.Render();
    kbr_test::SaveForViewing(image, "vertex");
    EXPECT_EQ(image.At(left.x, left.y), RED_BYTES);
    EXPECT_EQ(image.At(right.x, right.y), GREEN_BYTES);

    // The colour buffer's name is kept. Seeing the same name after SetCustomColors shows the
    // colours went into the existing buffer.
    const GLint buffer = ColourBufferName(*renderer->Array());
    ASSERT_NE(buffer, 0);
    // The first three entries recolour the left triangle green, the last three the right one
    // yellow.
    const std::vector<tesk::Color3f> swapped = {GREEN, GREEN, GREEN, YELLOW, YELLOW, YELLOW};
    renderer->SetCustomColors(swapped);
    image = frame.Render();
    EXPECT_EQ(image.At(left.x, left.y), GREEN_BYTES);
    EXPECT_EQ(image.At(right.x, right.y), YELLOW_BYTES);
    EXPECT_EQ(ColourBufferName(*renderer->Array()), buffer);

    // A wrong count throws the documented text and leaves the picture.
    try
    {
        // Five colours for six points.
        renderer->SetCustomColors(std::vector<tesk::Color3f>(5, RED));
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Setting point cloud colors: number of colors does not match number of points.");
    }
    // The image after the failed call still shows the swapped colours: the refused call changed
    // nothing.
    image = frame.Render();
    EXPECT_EQ(image.At(left.x, left.y), GREEN_BYTES);
    EXPECT_EQ(image.At(right.x, right.y), YELLOW_BYTES);
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(GeometryRendererTest, MeshAttributesFollowItsProperties)
{
    // Texture coordinates bring tangents; without them neither attribute.
    tesk::Mesh plain = TwoTriangles(false);
    // Every normal is +z, so binding 1 exists. With no UVs or colours, bindings 2, 3 and 4 stay
    // absent.
    plain.points->AddNormals();
    for (int i = 0; i < 6; ++i)
        plain.points->View<glm::vec3>(tesk::PointCloud::NORMALS)[i] = glm::vec3(0, 0, 1);
    OpenMesh withoutUvs(plain);
    EXPECT_TRUE(withoutUvs.Array()->ExistsBinding(1));
    EXPECT_FALSE(withoutUvs.Array()->ExistsBinding(2));
    EXPECT_FALSE(withoutUvs.Array()->ExistsBinding(3));
    EXPECT_FALSE(withoutUvs.Array()->ExistsBinding(4));

    tesk::Mesh textured = plain;
    // Copying the Mesh copies the shared pointer to plain's cloud. A new cloud keeps the added UVs
    // out of plain.
    textured.points = std::make_shared<tesk::PointCloud>(*plain.points);
    textured.points->AddProperty(tesk::PointCloud::UVS, tesk::DataType::Vec2);
    const glm::vec2 uvs[6] = {{0, 0}, {1, 0}, {0, 1}, {0, 0}, {1, 0}, {1, 1}};
    for (int i = 0; i < 6; ++i)
        textured.points->View<glm::vec2>(tesk::PointCloud::UVS)[i] = uvs[i];
    OpenMesh withUvs(textured);
    EXPECT_TRUE(withUvs.Array()->ExistsBinding(2));
    EXPECT_TRUE(withUvs.Array()->ExistsBinding(4));
    // The tangents at binding 4 must equal those CalculateTangentArray gives for the same mesh.
    EXPECT_EQ(ReadArray(*withUvs.Array()).Get<4>(4), tesk::CalculateTangentArray(textured));

    // A mesh without colours gets binding 3 at the first SetCustomColors.
    withoutUvs.SetCustomColors(std::vector<tesk::Color3f>(6, RED));
    EXPECT_TRUE(withoutUvs.Array()->ExistsBinding(3));
    // The sixth colour reads back as red's three floats.
    EXPECT_EQ(ReadArray(*withoutUvs.Array()).Get<3>(3)[5], glm::vec3(RED.r, RED.g, RED.b));
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(GeometryRendererTest, TextureColoursAndNormalSourcesWithoutData)
{
    tesk::Mesh mesh = TwoTriangles(false);
    mesh.points->AddProperty(tesk::PointCloud::UVS, tesk::DataType::Vec2);
    for (int i = 0; i < 6; ++i)
        mesh.points->View<glm::vec2>(tesk::PointCloud::UVS)[i] = glm::vec2(i < 3 ? 0.25f : 0.75f, 0.5f);
    // A 2 x 1 texture: its left texel is shown by the left triangle.
    auto texture = kbr::Texture2D::Create(2, 1, 0x8058 /* GL_RGBA8 */);
    // u = 0.25 and 0.75 are the centres of the two texels, so with nearest filtering the left
    // triangle samples texel 0 and the right texel 1. The texels hold the RED and GREEN bytes, so
    // the expected colours are exact.
    const uint8_t texels[8] = {220, 30, 40, 255, 20, 200, 60, 255};
    texture->SetData(0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */, texels);
    texture->SetFiltering(0x2600 /* GL_NEAREST */);

    Frame3D frame;
    auto renderer = std::make_shared<MeshRenderer>(mesh);
    auto style = UnlitStyle(YELLOW);
    style->colorSource = 6;
    style->colorTexture = texture;
    frame.Add(renderer, style);
    const glm::ivec2 left = frame.Pixel(glm::vec3(-0.75f, -0.5f, 0.0f));
    const glm::ivec2 right = frame.Pixel(glm::vec3(0.75f, -0.5f, 0.0f));
    kbr_test::Image image = frame.Render();
    EXPECT_EQ(image.At(left.x, left.y), RED_BYTES);
    EXPECT_EQ(image.At(right.x, right.y), GREEN_BYTES);

    // Lit, coloured by normals: vertex normals requested of a mesh without
    // them, or a normal map without its texture, look exactly like flat ones.
    style->colorSource = 4;
    // The colour texture is dropped and FLAT is rendered first as the reference. The mesh has
    // neither normals nor a normal texture, so VERTEX and NORMAL_MAP must give byte-identical
    // images.
    style->colorTexture.reset();
    style->normalSource = FacesStyle::FLAT;
    const kbr_test::Image flat = frame.Render();
    for (auto source : {FacesStyle::VERTEX, FacesStyle::NORMAL_MAP})
    {
        style->normalSource = source;
        const kbr_test::Image other = frame.Render();
        EXPECT_EQ(other.rgba, flat.rgba) << source;
    }
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(GeometryRendererTest, BrokenMeshesDrawWhatTheyCanAndSayWhat)
{
    // Collects the log entries written during the test, so the dropped-triangle warning can be
    // counted.
    orvo_test::LogRecorder log;
    // No point cloud at all, and a cloud without points: nothing to draw.
    tesk::Mesh none;
    none.points.reset();
    none.faces.reset();
    OpenMesh noCloud(none);
    // With no point cloud no array is built. SetCustomColors then throws runtime_error.
    EXPECT_EQ(noCloud.Array(), nullptr);
    EXPECT_THROW(noCloud.SetCustomColors({RED}), std::runtime_error);

    // Points without triangles: points and normals show, faces and wires do not.
    tesk::Mesh pointsOnly = TwoTriangles(false);
    pointsOnly.faces.reset();
    // Triangles naming vertices past the end are dropped, the rest kept.
    tesk::Mesh badFaces = TwoTriangles(false);
    // {3, 4, 6} and {9, 0, 1} name indices past the last point, 5, so they are dropped. The two
    // good triangles keep indices 0 to 5, and exactly one warning names both figures.
    badFaces.faces->SetFaces({{0, 1, 2}, {3, 4, 6}, {3, 4, 5}, {9, 0, 1}});
    OpenMesh kept(badFaces);
    EXPECT_EQ(ReadArray(*kept.Array()).indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(log.CountContaining(utils::LogEntry::Type::Warning, {"2 of 4 triangles", "not drawn"}), 1u);

    Frame3D frame;
    auto points = std::make_shared<MeshRenderer>(pointsOnly);
    auto style = UnlitStyle(RED);
    style->renderMode = GeometryStyle::SolidAndWires;
    style->wireColor = GREEN;
    frame.Add(points, style);
    kbr_test::Image image = frame.Render();
    // With no triangles, solid-and-wires mode draws nothing: every pixel is the background.
    EXPECT_EQ(image.Count(Background()), size_t(image.width * image.height));
    style->renderMode = GeometryStyle::Points;
    style->pointSize = 3.0f;
    image = frame.Render();
    // A point size of 3 covers 3 x 3 = 9 pixels, and six points give 54 red pixels. The exact
    // count holds only while no two sprites overlap.
    EXPECT_EQ(image.Count(RED_BYTES), 6u * 9u);
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(GeometryRendererTest, UnknownGeometryNamesAreRefused)
{
    const auto unknown = static_cast<GeometryName>(99);
    // 99 is not a known name. Both the constructor and Set refuse it with out_of_range.
    EXPECT_THROW(GeometryRenderer renderer(unknown), std::out_of_range);
    // Set keeps the array it had.
    Frame3D frame;
    auto renderer = std::make_shared<GeometryRenderer>(GeometryName::Cube);
    EXPECT_THROW(renderer->Set(unknown), std::out_of_range);
    frame.Add(renderer, UnlitStyle(RED));
    // A tolerance of 0 at the origin shows the cube is still drawn after the refused Set.
    EXPECT_TRUE(ColourNear(frame.Render(), frame.Pixel(glm::vec3(0.0f)), RED_BYTES, 0));
    // A renderer without an array draws nothing in any mode.
    auto empty = std::make_shared<GeometryRenderer>();
    auto style = UnlitStyle(RED);
    style->showNormals = true;
    Frame3D other;
    other.Add(empty, style);
    // Modes 0 to 4 run with showNormals on, and each must leave the whole image as background.
    for (uint32_t mode = 0; mode < 5; ++mode)
    {
        style->renderMode = static_cast<GeometryStyle::RenderMode>(mode);
        const kbr_test::Image image = other.Render();
        EXPECT_EQ(image.Count(Background()), size_t(image.width * image.height)) << mode;
    }
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(GeometryRendererTest, LitFacesTurnTheirFrontToAHeadLight)
{
    // A head light at the eye, no ambient: a square facing the camera is lit
    // almost fully at its centre, with every normal source; turned away
    // (seen from behind) it is shaded with its normal towards the viewer too.
    const tesk::Color3f colour(tesk::Color3b(200, 100, 50));
    for (bool turned : {false, true})
        for (auto source : {FacesStyle::FLAT, FacesStyle::VERTEX})
        {
            Frame3D frame;
            frame.system->AddLight(orvo::shader::Light::CreateHeadLight(tesk::Color3f(1.0f, 1.0f, 1.0f)));
            frame.scene->AddLight(0);
            auto renderer = std::make_shared<GeometryRenderer>(GeometryName::PlaneZ);
            auto style = std::make_shared<GeometryStyle>();
            style->material.color = colour;
            // With specular at 0 and no ambient, only the head light's diffuse term remains. The
            // light comes from the eye onto a square facing it, so at the centre the pixel is
            // within 3 of the material's 200, 100, 50.
            style->material.specular = 0.0f;
            style->normalSource = source;
            if (turned)
                style->transform = tesk::Transform(glm::rotate(glm::mat4(1.0f), 3.14159265f, glm::vec3(0, 1, 0)));
            frame.Add(renderer, style);
            const kbr_test::Image image = frame.Render();
            const glm::ivec2 centre = frame.Pixel(glm::vec3(0.01f, 0.02f, 0.0f));
            const glm::ivec4 got(image.At(centre.x, centre.y));
            EXPECT_NEAR(got.r, 200, 3) << turned << " " << source;
            EXPECT_NEAR(got.g, 100, 3) << turned << " " << source;
            EXPECT_NEAR(got.b, 50, 3) << turned << " " << source;
            EXPECT_EQ(kbr::GetError(), "");
        }
}

TEST_F(GeometryRendererTest, LabelMatcapAndNormalMapReachTheGBuffer)
{
    // The faces' label lands in the label attachment.
    {
        kbr::SetShaderBuildDirectory(ShaderDirectory());
        auto programs = std::make_shared<kbr::ProgramList>();
        // A G-buffer-only system built by hand, because the label is read from the label texture,
        // not from the drawn image.
        RenderSystem system(glm::uvec2(Frame3D::W, Frame3D::H), programs, RenderSystem::GBufferOnly);
        auto scene = std::make_shared<Scene>(0, 0, Frame3D::W, Frame3D::H);
        scene->drawAxes = false;
        scene->GetCamera()->SetPositionAndLookAt(glm::vec3(0, 0, 4), glm::vec3(0.0f), glm::vec3(0, 1, 0));
        auto style = UnlitStyle(RED);
        style->label = 4242;
        scene->AddInstance(std::make_shared<GeometryRenderer>(GeometryName::PlaneZ), style, 0);
        system.AddScene(scene);
        system.LoadShaders();
        kbr_test::Target target(Frame3D::W, Frame3D::H);
        target.Bind();
        system.Render(RenderLoad::NoText);
        // Preset to 7, so a read that writes nothing cannot look like 0 or 4242.
        std::vector<uint32_t> labels(Frame3D::W * Frame3D::H, 7);
        glBindTexture(GL_TEXTURE_2D, system.GetLabelTex()->GetID());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, labels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        // Index (96 / 2) * 96 + 96 / 2 = 4656 is the middle pixel, inside the plane. Index 0 is a
        // corner outside it and must hold 0.
        EXPECT_EQ(labels[(Frame3D::H / 2) * Frame3D::W + Frame3D::W / 2], 4242u);
        EXPECT_EQ(labels[0], 0u);
    }

    // A one-texel matcap is the colour of every face pixel, unlit.
    auto matcap = kbr::Texture2D::Create(1, 1, 0x8058 /* GL_RGBA8 */);
    const uint8_t texel[4] = {30, 160, 90, 255};
    // With a single texel, every matcap lookup returns it, so the face centre must show exactly
    // 30, 160, 90.
    matcap->SetData(0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */, texel);
    Frame3D frame;
    auto style = std::make_shared<GeometryStyle>();
    style->useMatcap = true;
    style->matcapTexture = matcap;
    frame.Add(std::make_shared<GeometryRenderer>(GeometryName::PlaneZ), style);
    kbr_test::Image image = frame.Render();
    const glm::ivec2 centre = frame.Pixel(glm::vec3(0.01f, 0.02f, 0.0f));
    EXPECT_EQ(image.At(centre.x, centre.y), Rgb(30, 160, 90));

    // A normal map texel pointing along the tangent turns the surface normal
    // to the texture's u direction (+x here), which colour source 4 shows.
    tesk::Mesh mesh = TwoTriangles(false);
    mesh.points->AddNormals();
    mesh.points->AddProperty(tesk::PointCloud::UVS, tesk::DataType::Vec2);
    for (int i = 0; i < 6; ++i)
    {
        mesh.points->View<glm::vec3>(tesk::PointCloud::NORMALS)[i] = glm::vec3(0, 0, 1);
        const glm::vec3 p = mesh.points->GetPositions()[i];
        // uv = position * 0.5 + 0.5 maps x in -1..1 to u in 0..1. u grows with x, so the texture's
        // u direction is +x.
        mesh.points->View<glm::vec2>(tesk::PointCloud::UVS)[i] = glm::vec2(p) * 0.5f + 0.5f;
    }
    auto normalMap = kbr::Texture2D::Create(1, 1, 0x8058 /* GL_RGBA8 */);
    const uint8_t alongU[4] = {255, 128, 128, 255};
    normalMap->SetData(0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */, alongU);
    Frame3D mapped;
    auto unlit = UnlitStyle(RED);
    unlit->colorSource = 4;
    unlit->normalSource = FacesStyle::NORMAL_MAP;
    unlit->normalTexture = normalMap;
    mapped.Add(std::make_shared<MeshRenderer>(mesh), unlit);
    image = mapped.Render();
    const glm::ivec2 left = mapped.Pixel(glm::vec3(-0.75f, -0.5f, 0.0f));
    const glm::ivec4 got(image.At(left.x, left.y));
    // The expected bytes treat each channel as normal * 0.5 + 0.5. So +x gives 255, 128, 128, and
    // +z below gives 128, 128, 255.
    EXPECT_NEAR(got.r, 255, 2);
    EXPECT_NEAR(got.g, 128, 2);
    EXPECT_NEAR(got.b, 128, 2);
    // Without the map the same faces show their flat normal, +z.
    unlit->normalTexture.reset();
    image = mapped.Render();
    EXPECT_EQ(image.At(left.x, left.y), Rgb(128, 128, 255));
    EXPECT_EQ(kbr::GetError(), "");
}

} // namespace
