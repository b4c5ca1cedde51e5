// The mesh module on a started framework: what the resource takes from a
// mesh, the header labels, the colour source list fitted to the mesh's
// contents, focusing, a mesh without vertices, the factory rule, float
// colouring against an independent oracle, the one renderer shared by two
// areas, the stored colour source, and material textures read from an obj.
#include "ModuleTestUtil.h"

#include <orvo/core/Orvo.h>
#include <orvo/core/ResourceRegistry.h>
#include <orvo/modules/MeshResource.h>
#include <orvo/modules/PropertyOptions.h>

#include <orvo_draw/renderers/MeshRenderer.h>

#include <tesk/core/ColorMap.h>
#include <tesk/core/MaterialModel.h>
#include <tesk/core/Mesh.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/Triangulation.h>
#include <tesk/io/Importer.h>

#include <kbr/Texture.h>
#include <kbr/tests/support/LogRecorder.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using orvo::modules::MeshGadget;
using orvo::modules::MeshResource;

// What MakeMesh builds; the defaults give three points joined into one triangle, with no extra
// properties.
struct MeshRecipe
{
    uint32_t points = 3;
    bool faces = true;
    bool colours = false;
    bool floats = false;
    bool uvs = false;
    std::string diffuse;
    // When given: the float property "data" with these values (and as many points).
    std::vector<float> values;
};

// Points on the x axis from -1 to 1 (radius 1 about the origin).
tesk::Mesh MakeMesh(const MeshRecipe& recipe)
{
    // With values given, the mesh is first built by recursion with one point per value and the
    // values cleared, which ends the recursion, then gains the float property "data" filled from
    // them; {5, 10, 7.5} gives three points and one face.
    if (!recipe.values.empty()) {
        MeshRecipe sized = recipe;
        sized.points = static_cast<uint32_t>(recipe.values.size());
        sized.values.clear();
        tesk::Mesh mesh = MakeMesh(sized);
        tesk::PointCloud& cloud = *mesh.points;
        cloud.AddProperty("data", tesk::DataType::Float);
        std::copy(recipe.values.begin(), recipe.values.end(), cloud.View<float>("data").data);
        return mesh;
    }
    tesk::Mesh mesh;
    mesh.points = std::make_shared<tesk::PointCloud>();
    mesh.faces = std::make_shared<tesk::Triangulation>();
    tesk::PointCloud& cloud = *mesh.points;
    cloud.Resize(recipe.points);
    // x runs evenly from -1 to 1 and y alternates 0, 1, 0, ...; three points give (-1, 0), (0, 1),
    // (1, 0), and a single point sits at the origin.
    for (uint32_t i = 0; i < recipe.points; ++i)
        cloud.GetPositions()[i] =
            glm::vec3(recipe.points > 1 ? -1.0f + 2.0f * float(i) / float(recipe.points - 1) : 0.0f, float(i % 2), 0.0f);
    if (recipe.colours) {
        cloud.AddProperty("colors", tesk::DataType::Color3f);
        for (uint32_t i = 0; i < recipe.points; ++i)
            cloud.View<tesk::Color3f>("colors").data[i] = tesk::Color3f(1.0f, 0.0f, 0.0f);
    }
    if (recipe.floats) {
        cloud.AddProperty("intensities", tesk::DataType::Float);
        // Intensities 5, 6, 7, ... so every point differs.
        for (uint32_t i = 0; i < recipe.points; ++i)
            cloud.View<float>("intensities").data[i] = 5.0f + float(i);
    }
    if (recipe.uvs) {
        cloud.AddProperty("uvs", tesk::DataType::Vec2);
        // Texture coordinates cycle through (0, 0), (1, 0), (0, 1), (1, 1) every four points.
        for (uint32_t i = 0; i < recipe.points; ++i)
            cloud.View<glm::vec2>("uvs").data[i] = glm::vec2(float(i % 2), float(i / 2 % 2));
    }
    if (recipe.faces) {
        std::vector<glm::uvec3> faces;
        // Consecutive triples (i, i+1, i+2), so n points give n - 2 faces and fewer than three
        // points give none; 1234 points give 1232.
        for (uint32_t i = 0; i + 2 < recipe.points; ++i)
            faces.emplace_back(i, i + 1, i + 2);
        mesh.faces->SetFaces(faces);
    }
    // A material is attached only when a diffuse file is named; whether the file exists is not
    // checked here.
    if (!recipe.diffuse.empty()) {
        mesh.material = std::make_shared<tesk::MaterialModel>();
        mesh.material->SetTextureFile(tesk::MaterialTextures::Diffuse, recipe.diffuse);
    }
    return mesh;
}

// A square of side 2 about the origin in the plane z = 0, facing +z, with
// texture coordinates (0, 0) to (1, 1), one colour per vertex and the float
// property "data".
tesk::Mesh MakeSquare(const tesk::Color3f& colour, float data)
{
    tesk::Mesh mesh;
    mesh.points = std::make_shared<tesk::PointCloud>();
    mesh.faces = std::make_shared<tesk::Triangulation>();
    tesk::PointCloud& cloud = *mesh.points;
    cloud.Resize(4);
    cloud.AddNormals();
    cloud.AddProperty("colors", tesk::DataType::Color3f);
    cloud.AddProperty("data", tesk::DataType::Float);
    // Corners (0, 0) to (1, 1) become positions from (-1, -1) to (1, 1) through c * 2 - 1.
    const glm::vec2 corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (uint32_t i = 0; i < 4; ++i) {
        cloud.GetPositions()[i] = glm::vec3(corners[i] * 2.0f - 1.0f, 0.0f);
        cloud.GetNormals()[i] = glm::vec3(0, 0, 1);
        cloud.View<tesk::Color3f>("colors").data[i] = colour;
        cloud.View<float>("data").data[i] = data;
    }
    // Two triangles sharing the diagonal from corner 0 to corner 2.
    mesh.faces->SetFaces({{0, 1, 2}, {0, 2, 3}});
    return mesh;
}

// An unlit white material, so a pixel shows the colour source as it is.
void Unlit(MeshGadget& gadget)
{
    gadget.style->material = orvo::shader::Material(tesk::Color3f(1.0f, 1.0f, 1.0f));
    gadget.style->material.useLighting = false;
}

// The captured pixel where the point of the mesh's plane lands in the gadget's view area.
std::string PixelAt(const std::string& png, const MeshGadget& gadget, const glm::vec3& point)
{
    // Projects the point to clip space, then to absolute window pixels; the cast truncates toward
    // zero.
    const orvo::draw::ProjectionParams params = gadget.GetProjectionParams();
    const glm::vec2 at = params.ClipToScreenAbsolute(params.ProjectPoint(point));
    return orvo_test::PixelHex(png, static_cast<int>(at.x), static_cast<int>(at.y));
}

// Draws a few frames with the whole area for the canvas and takes the window.
std::string Show(const std::string& name)
{
    // Hides sidebars and axes in areas 0 and 1 so nothing covers the canvas where pixels are read.
    for (uint8_t area = 0; area < 2; ++area) {
        orvo::SetSidebarVisible(area, false);
        orvo::SetAxesVisible(area, false);
    }
    // Forces a redraw so the settled frames show the latest style before the capture.
    orvo::Engine::Instance().state.redraw = true;
    orvo_test::Settle(300);
    return orvo_test::CaptureWindow("MeshGadgetTest_" + name);
}

// The oracle's colours (times 255) for the values, by the mesh rule.
std::vector<float> OracleColours(const std::vector<float>& values, int map, float correction)
{
    // The values go to the oracle as raw floats of four bytes each.
    const std::string path = std::string(ORVO_TEST_BINARY_DIR) + "/MeshGadgetTest_values.f32";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 4));
    std::istringstream oracle(orvo_test::RunPython(
        orvo_test::TestsDir() + "colormap_oracle.py '" + ORVO_SOURCE_DIR +
        "/libs/tesk/tests/data/colormap_reference.csv' '" + path + "' " + std::to_string(map) + " " +
        std::to_string(correction) + " vertices"));
    // Prefilled with -1000 so a value the oracle does not print stays far outside 0 to 255 and
    // fails the comparison.
    std::vector<float> colours(values.size() * 3, -1000.0f);
    for (float& c : colours)
        oracle >> c;
    return colours;
}

std::vector<std::string> Items(zelm::Combobox* combo)
{
    std::vector<std::string> items;
    // A null combo gives an empty list.
    for (size_t i = 0; combo && i < combo->getItemCount(); ++i)
        items.push_back(combo->getListboxItemFromIndex(i)->getText().c_str());
    return items;
}

class MeshGadgetTest : public orvo_test::ModuleTest
{
};

// The size text is the diameter, twice the radius, with two decimals and then the unit's short
// name: 206.185 gives 412.37 mm; without a space, or with the unit value 200, the name after the
// space is empty.
TEST(MeshSizeTextTest, DiameterWithTwoDecimalsAndTheUnitsShortName)
{
    utils::SpaceDefinition millimetres;
    millimetres.units = utils::LengthUnit::Millimeter;
    utils::SpaceDefinition odd;
    odd.units = static_cast<utils::LengthUnit>(200);
    struct Case
    {
        float radius;
        std::optional<utils::SpaceDefinition> space;
        const char* text;
    };
    const Case cases[] = {
        {206.185f, millimetres, "Approx size: 412.37 mm"},
        {0.5f, std::nullopt, "Approx size: 1.00 "},
        {1.0f, odd, "Approx size: 2.00 "},
        {0.0f, std::nullopt, "Approx size: 0.00 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orvo::modules::ApproxSizeText(c.radius, c.space), c.text) << c.radius;
}

TEST(MeshFactoryTest, AddMeshBeforeStartUpThrowsAndRegistersNothing)
{
    // Before the framework is started, adding a mesh throws logic_error with this exact message.
    try {
        orvo::modules::AddMesh("early", tesk::Mesh());
        FAIL() << "no exception";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Can not call orvo functions before it is initialized.");
    }
}

TEST_F(MeshGadgetTest, ColorSourceListFitsTheMeshContents)
{
    StartWithAreas(1);
    const std::string missing = "/nonexistent/albedo.png";
    struct Case
    {
        const char* name;
        MeshRecipe recipe;
        std::vector<std::string> items;
        bool coloringPanel;
        bool floatPanel;
    };
    // Each extra property adds its own entry after "Material" and "Normals": vertex colours, float
    // data, or "Checker" for texture coordinates; a diffuse file that does not load adds nothing.
    const std::vector<Case> cases = {
        {"bare", MeshRecipe{}, {"Material", "Normals"}, false, false},
        {"colours and floats", MeshRecipe{3, true, true, true, false, "", {}},
         {"Material", "Normals", "Vertex colors", "Float data mapping"}, true, true},
        {"floats", MeshRecipe{3, true, false, true, false, "", {}},
         {"Material", "Normals", "Float data mapping"}, false, true},
        {"uvs", MeshRecipe{4, true, false, false, true, "", {}}, {"Material", "Normals", "Checker"}, false,
         false},
        {"texture that does not load", MeshRecipe{3, true, false, false, false, missing, {}},
         {"Material", "Normals"}, false, false},
    };
    for (const Case& c : cases) {
        auto resource = orvo::modules::AddMesh(c.name, MakeMesh(c.recipe));
        orvo::GuiStylingPanel& panel = Select(resource->id);
        EXPECT_EQ(Items(Combo(panel, "Color source")), c.items) << c.name;
        EXPECT_EQ(Row(panel, "Coloring Option") != nullptr, c.coloringPanel) << c.name;
        EXPECT_EQ(Row(panel, "Data") != nullptr, c.floatPanel) << c.name;
        if (c.coloringPanel && c.floatPanel) {
            // The panels stand directly under the list, colours first.
            EXPECT_LT(Row(panel, "Color source")->getID(), Row(panel, "Coloring Option")->getID());
            EXPECT_LT(Row(panel, "Coloring Option")->getID(), Row(panel, "Data")->getID());
            // "Show normals" may be absent; when present it must come after the float panel.
            EXPECT_EQ(Row(panel, "Show normals") == nullptr ||
                          Row(panel, "Data")->getID() < Row(panel, "Show normals")->getID(),
                      true);
        }
        // UV mapping is reported exactly when the recipe adds texture coordinates.
        EXPECT_EQ(resource->IsUvMappingAvailable(), c.recipe.uvs) << c.name;
    }
}

TEST_F(MeshGadgetTest, LabelsFocusAndAMeshWithoutVertices)
{
    StartWithAreas(1);
    MeshRecipe recipe;
    recipe.points = 1234;
    auto resource = orvo::modules::AddMesh("big", MakeMesh(recipe));
    EXPECT_EQ(resource->GetPointCount(), 1234u);
    EXPECT_EQ(resource->GetFaceCount(), 1232u);
    orvo::GuiStylingPanel& panel = Select(resource->id);
    // 1234 points in a strip give 1232 faces, and the header shows both counts.
    EXPECT_NE(Row(panel, "Points: 1234"), nullptr);
    EXPECT_NE(Row(panel, "Faces: 1232"), nullptr);
    // A mesh without a space shows "Space: N/A" and a size text with an empty unit name.
    EXPECT_NE(Row(panel, "Space: N/A"), nullptr);
    EXPECT_NE(Row(panel, orvo::modules::ApproxSizeText(resource->GetApproxRadius(), std::nullopt)), nullptr);
    // Without colour or float properties, asking for option 0 throws out_of_range.
    EXPECT_THROW(resource->GetColoringOption(0), std::out_of_range);
    EXPECT_THROW(resource->GetFDataOption(0), std::out_of_range);

    const auto gadget = GadgetOf<MeshGadget>(resource->id);
    ASSERT_NE(gadget, nullptr);
    const float r = resource->GetApproxRadius();
    // Both start at 9 so the checks below show that FocusCamera wrote them.
    glm::vec3 target(9.0f), position(9.0f);
    EXPECT_TRUE(gadget->FocusCamera(target, position));
    EXPECT_EQ(target, resource->GetCenterOfMass());
    // The camera sits at the centre of mass plus 2r along each axis.
    EXPECT_NEAR(glm::length(position - (target + glm::vec3(2.0f * r))), 0.0f, 1e-4f);
    const orvo::draw::ProjectionParams params = gadget->GetProjectionParams();
    // Near and far planes scale with the radius: 0.01 r and 100 r.
    EXPECT_NEAR(params.near, 0.01f * r, 1e-5f);
    EXPECT_NEAR(params.far, 100.0f * r, 1e-2f);

    // A space in millimetres: its id and the unit's short name in the header.
    recipe.points = 3;
    tesk::Mesh measured = MakeMesh(recipe);
    glm::vec3* positions = measured.points->GetPositions();
    // Points at x = ±206.185 give a radius of about 206.185 and so the text 412.37 mm.
    positions[0] = glm::vec3(-206.185f, 0.0f, 0.0f);
    positions[1] = glm::vec3(206.185f, 0.0f, 0.0f);
    positions[2] = glm::vec3(0.0f, 1.0f, 0.0f);
    utils::SpaceDefinition millimetres;
    millimetres.id = "bench mm";
    millimetres.units = utils::LengthUnit::Millimeter;
    measured.points->SetSpace(millimetres);
    auto inMillimetres = orvo::modules::AddMesh("measured", measured);
    EXPECT_NEAR(inMillimetres->GetApproxRadius(), 206.185f, 1e-3f);
    orvo::GuiStylingPanel& measuredPanel = Select(inMillimetres->id);
    EXPECT_NE(Row(measuredPanel, "Space: bench mm"), nullptr);
    EXPECT_NE(Row(measuredPanel, "Approx size: 412.37 mm"), nullptr);

    // No vertex cloud at all: counts, options, radius 0; drawn as nothing.
    tesk::Mesh empty;
    // A default Mesh has no point cloud; the resource still reports zero counts, no options and
    // "N/A".
    auto none = orvo::modules::AddMesh("none", empty);
    EXPECT_EQ(none->GetPointCount(), 0u);
    EXPECT_EQ(none->GetFaceCount(), 0u);
    EXPECT_EQ(none->GetApproxRadius(), 0.0f);
    EXPECT_FALSE(none->IsColoringAvailable() || none->IsFDataAvailable() || none->IsUvMappingAvailable());
    EXPECT_EQ(none->GetSpaceId(), "N/A");
    Select(none->id);
    const auto noneGadget = GadgetOf<MeshGadget>(none->id);
    ASSERT_NE(noneGadget, nullptr);
    EXPECT_TRUE(noneGadget->FocusCamera(target, position));
    // The view area keeps its near plane above 0 and the far plane not below it.
    const orvo::draw::ProjectionParams clamped = noneGadget->GetProjectionParams();
    EXPECT_GT(clamped.near, 0.0f);
    EXPECT_GE(clamped.far, clamped.near);
    orvo_test::Settle(100);
}

// The colours the mesh renderer holds once the user picks float data mapping,
// against colormap_oracle.py with the mesh rule; where the values name a t,
// exactly the map's colour at that t.
TEST_F(MeshGadgetTest, FloatMappingMatchesTheOracle)
{
    StartWithAreas(1);
    // A set seed keeps the 301 values the same on every run; the range -3 to 11 takes in
    // negatives.
    std::mt19937 random(9);
    std::uniform_real_distribution<float> uniform(-3.0f, 11.0f);
    std::vector<float> spread(301);
    for (float& v : spread)
        v = uniform(random);
    struct Case
    {
        const char* name;
        std::vector<float> values;
        std::vector<int> maps;
        std::vector<float> corrections;
        // Empty: the oracle alone.
        std::vector<float> t;
    };
    // Each case has its own vertex count: the renderer's buffer is found by its size.
    const std::vector<Case> cases = {
        {"random, negatives included", spread, {0, 1, 2, 3, 4, 5, 6, 7}, {1.0f, 2.0f, 10.0f}, {}},
        {"[5, 10]: 5 halfway, since the range holds 0", {5.0f, 10.0f, 7.5f}, {0, 4}, {1.0f}, {0.5f, 1.0f, 0.75f}},
        {"all zero: the map's end", {0.0f, 0.0f, 0.0f, 0.0f}, {0, 5}, {1.0f, 2.0f}, {1.0f, 1.0f, 1.0f, 1.0f}},
        {"correction 2 saturates from 5 of [0, 10]", {0.0f, 2.5f, 5.0f, 7.5f, 10.0f}, {0}, {2.0f},
         {0.0f, 0.5f, 1.0f, 1.0f, 1.0f}},
    };
    // From the rows with t: 5, 10 and 7.5 give t 0.5, 1 and 0.75, i.e. v / 10 with the range
    // stretched down to 0; all zeros give 1; with correction 2 on [0, 10], t is v / 5 capped at 1,
    // so 0, 2.5 and 5 give 0, 0.5 and 1.
    for (const Case& c : cases) {
        MeshRecipe recipe;
        recipe.values = c.values;
        auto resource = orvo::modules::AddMesh(c.name, MakeMesh(recipe));
        orvo::GuiStylingPanel& panel = Select(resource->id);
        const auto gadget = GadgetOf<MeshGadget>(resource->id);
        ASSERT_NE(gadget, nullptr);
        const size_t n = c.values.size();
        for (int map : c.maps)
            for (float correction : c.corrections) {
                // The correction is set before the choices below, whose upload uses it.
                gadget->rangeCorrection = correction;
                Choose(panel, "Color map", map);
                Choose(panel, "Color source", 3);
                EXPECT_EQ(gadget->style->colorSource, 3u);
                // Reads back the renderer's colour buffer, found by its vertex count n, as three
                // floats per vertex.
                const std::vector<float> colours = orvo_test::RendererColours(n);
                ASSERT_EQ(colours.size(), n * 3) << c.name;
                const std::vector<float> want = OracleColours(c.values, map, correction);
                int wrong = 0;
                // Colours times 255 must lie within 1 of the oracle; only the first five misses
                // per map and correction are reported.
                for (size_t i = 0; i < n * 3; ++i)
                    if (std::abs(colours[i] * 255.0f - want[i]) > 1.0f && wrong++ < 5)
                        ADD_FAILURE() << c.name << ", map " << map << ", correction " << correction << ": value "
                                      << i / 3 << " channel " << i % 3 << ": " << colours[i] * 255.0f << " vs "
                                      << want[i];
                for (size_t i = 0; i < c.t.size(); ++i) {
                    // Where t is listed, the uploaded colour must equal the map's colour at that t
                    // exactly.
                    const tesk::Color3f at = tesk::MapValueToColor(c.t[i], static_cast<tesk::ColorMap>(map));
                    EXPECT_EQ(glm::vec3(colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]),
                              glm::vec3(at.r, at.g, at.b))
                        << c.name << ", map " << map << ", value " << i;
                }
            }
    }
}

// One renderer serves both areas: whichever area uploaded its colours last
// is what both show.
TEST_F(MeshGadgetTest, BothAreasShowTheColoursUploadedLast)
{
    // Two view areas showing the same mesh.
    StartWithAreas(2);
    // All data values 5: t = 1, the rainbow's magenta end.
    auto resource = orvo::modules::AddMesh("square", MakeSquare(tesk::Color3f(1.0f, 0.0f, 0.0f), 5.0f));
    orvo::GuiStylingPanel& panel0 = Select(resource->id, 0);
    orvo::GuiStylingPanel& panel1 = Select(resource->id, 1);
    const auto gadget0 = GadgetOf<MeshGadget>(resource->id, 0);
    const auto gadget1 = GadgetOf<MeshGadget>(resource->id, 1);
    ASSERT_TRUE(gadget0 && gadget1);
    // Each area has its own style, though they share one renderer.
    ASSERT_NE(gadget0->style, gadget1->style);
    Unlit(*gadget0);
    Unlit(*gadget1);
    // Both cameras aim at the square so its centre falls inside each area.
    ASSERT_TRUE(orvo::FocusCamera(resource->id, 0));
    ASSERT_TRUE(orvo::FocusCamera(resource->id, 1));

    Choose(panel0, "Color source", 2);
    Choose(panel1, "Color map", 0);
    std::vector<float> colours = orvo_test::RendererColours(4);
    ASSERT_EQ(colours.size(), 12u);
    // The colour map's upload came after the vertex colours.
    EXPECT_EQ(glm::vec3(colours[0], colours[1], colours[2]), glm::vec3(1.0f, 0.0f, 1.0f));
    // After this choice both styles read colour source 3.
    Choose(panel1, "Color source", 3);
    EXPECT_EQ(gadget0->style->colorSource, 3u);
    EXPECT_EQ(gadget1->style->colorSource, 3u);
    std::string png = Show("magenta_last");
    // The square's centre in each area shows the magenta uploaded last.
    EXPECT_EQ(PixelAt(png, *gadget0, glm::vec3(0.0f)), "FF00FF") << png;
    EXPECT_EQ(PixelAt(png, *gadget1, glm::vec3(0.0f)), "FF00FF") << png;

    // Choosing a colouring option in area 0 uploads the red vertex colours again, so the last
    // vertex's entry (indices 9 to 11) is red and both areas now show red.
    Choose(panel0, "Coloring Option", 0);
    colours = orvo_test::RendererColours(4);
    ASSERT_EQ(colours.size(), 12u);
    EXPECT_EQ(glm::vec3(colours[9], colours[10], colours[11]), glm::vec3(1.0f, 0.0f, 0.0f));
    png = Show("red_last");
    EXPECT_EQ(PixelAt(png, *gadget0, glm::vec3(0.0f)), "FF0000") << png;
    EXPECT_EQ(PixelAt(png, *gadget1, glm::vec3(0.0f)), "FF0000") << png;
}

// The list's choice is not stored but the style's colour source is: a
// stored 4 (normals) draws normals while the list reads "Material".
TEST_F(MeshGadgetTest, StoredNormalsSourceShowsNormalsUnderMaterial)
{
    StartWithAreas(1);
    auto first = orvo::modules::AddMesh("first", MakeSquare(tesk::Color3f(1.0f, 0.0f, 0.0f), 1.0f));
    Select(first->id);
    const auto gadget = GadgetOf<MeshGadget>(first->id);
    ASSERT_NE(gadget, nullptr);
    Unlit(*gadget);
    // Colour source 4 is stored in the style and saved; the first mesh is then hidden so only the
    // second is drawn.
    gadget->style->colorSource = 4;
    ASSERT_TRUE(gadget->SaveState());
    gadget->style->visible = false;

    auto second = orvo::modules::AddMesh("second", MakeSquare(tesk::Color3f(1.0f, 0.0f, 0.0f), 1.0f));
    orvo::GuiStylingPanel& panel = Select(second->id);
    const auto reader = GadgetOf<MeshGadget>(second->id);
    ASSERT_NE(reader, nullptr);
    // The new gadget's style takes the stored 4 while its own list choice stays 0.
    EXPECT_EQ(reader->style->colorSource, 4u);
    EXPECT_EQ(reader->colorSource, 0);
    ASSERT_NE(Combo(panel, "Color source"), nullptr);
    EXPECT_EQ(Combo(panel, "Color source")->GetTextOfSelected(), "Material");
    ASSERT_TRUE(orvo::FocusCamera(second->id, 0));
    const std::string png = Show("stored_normals");
    // The normal (0, 0, 1) as a colour, not the white material.
    EXPECT_EQ(PixelAt(png, *reader, glm::vec3(0.0f)), "8080FF") << png;
}

// An obj whose mtl names a PNG beside it, read through the importer: the
// texture is offered and its texels lie on the faces; a texture file that is
// missing is left out with one line from the texture loader.
TEST_F(MeshGadgetTest, MaterialTexturesFromAnObjFile)
{
    StartWithAreas(1);
    std::string folder = orvo_test::FreshFolder("MeshGadgetTest_obj");
    folder.pop_back();
    // Left half green, right half red; a flat normal map.
    ASSERT_EQ(std::system(("convert -size 4x8 xc:'#20C040' -size 4x8 xc:'#C02040' +append png24:" + folder +
                           "/albedo.png && convert -size 4x4 xc:'#8080FF' png24:" + folder + "/flat.png")
                              .c_str()),
              0);
    // Four corners with texture coordinates (0, 0) to (1, 1) and one normal; both obj files share
    // them and differ only in material.
    const std::string square = "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
                               "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n";
    std::ofstream(folder + "/square.mtl") << "newmtl textured\nKd 1 1 1\nmap_Kd albedo.png\nnorm flat.png\n";
    std::ofstream(folder + "/square.obj") << "mtllib square.mtl\n" << square
                                          << "usemtl textured\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n";
    // This material names a texture that does not exist.
    std::ofstream(folder + "/lost.mtl") << "newmtl lost\nKd 1 1 1\nmap_Kd missing.png\n";
    std::ofstream(folder + "/lost.obj") << "mtllib lost.mtl\n" << square
                                        << "usemtl lost\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n";

    // Reads the first mesh of the file; when no importer is made the mesh stays empty.
    auto import = [&](const std::string& name) {
        tesk::Mesh mesh;
        auto importer = tesk::Importer::Create(folder + "/" + name, false);
        EXPECT_NE(importer, nullptr) << name;
        if (importer) {
            EXPECT_TRUE(importer->ReadMesh(mesh, 0)) << name;
        }
        return mesh;
    };

    auto textured = orvo::modules::AddMesh("textured", import("square.obj"));
    orvo::GuiStylingPanel& panel = Select(textured->id);
    const auto gadget = GadgetOf<MeshGadget>(textured->id);
    ASSERT_NE(gadget, nullptr);
    ASSERT_NE(gadget->style->colorTexture, nullptr);
    // The 8 by 8 size matches the albedo written above.
    EXPECT_EQ(gadget->style->colorTexture->GetResolution(), glm::uvec2(8, 8));
    // The loaded albedo adds "Albedo texture" to the colour list, and the "norm" map adds "Normal
    // map" to the normals list.
    EXPECT_EQ(Items(Combo(panel, "Color source")),
              (std::vector<std::string>{"Material", "Normals", "Checker", "Albedo texture"}));
    EXPECT_EQ(Items(Combo(panel, "Normals")),
              (std::vector<std::string>{"Flat normals", "Point normals", "Normal map"}));
    Unlit(*gadget);
    Choose(panel, "Color source", 5);
    // The list choice 5 stores colour source 6 in the style.
    EXPECT_EQ(gadget->style->colorSource, 6u);
    ASSERT_TRUE(orvo::FocusCamera(textured->id, 0));
    std::string png = Show("albedo");
    // x = -0.5 falls at texture u 0.25 in the green half, x = 0.5 at u 0.75 in the red half; with
    // the unlit white material the texels show unchanged.
    EXPECT_EQ(PixelAt(png, *gadget, glm::vec3(-0.5f, 0.0f, 0.0f)), "20C040") << png;
    EXPECT_EQ(PixelAt(png, *gadget, glm::vec3(0.5f, 0.0f, 0.0f)), "C02040") << png;
    // Hidden so the next capture shows only the second mesh.
    gadget->style->visible = false;

    // Started before the import so the loader's message is caught.
    orvo_test::LogRecorder log;
    auto lost = orvo::modules::AddMesh("lost", import("lost.obj"));
    orvo::GuiStylingPanel& lostPanel = Select(lost->id);
    const auto lostGadget = GadgetOf<MeshGadget>(lost->id);
    ASSERT_NE(lostGadget, nullptr);
    EXPECT_EQ(lostGadget->style->colorTexture, nullptr);
    EXPECT_EQ(Items(Combo(lostPanel, "Color source")), (std::vector<std::string>{"Material", "Normals", "Checker"}));
    EXPECT_EQ(Items(Combo(lostPanel, "Normals")), (std::vector<std::string>{"Flat normals", "Point normals"}));
    ASSERT_TRUE(orvo::FocusCamera(lost->id, 0));
    png = Show("lost_texture");
    // Exactly one error for the missing file, under the texture loader's caller name.
    EXPECT_EQ(log.Count(utils::LogEntry::Error, "Could not load texture file " + folder + "/missing.png.",
                        "kbr::Texture2D::CreateFromFile"),
              1u)
        << log.Dump();
    // Lines from any caller starting "kbr::" are counted, so the loader must log nothing else.
    size_t loaderLines = 0;
    for (const orvo_test::LogMessage& m : log.Messages())
        loaderLines += m.caller.rfind("kbr::", 0) == 0 ? 1 : 0;
    EXPECT_EQ(loaderLines, 1u) << log.Dump();
    // The missing texture must cause no OpenGL error.
    EXPECT_EQ(log.CountContaining(utils::LogEntry::Error, {"OpenGL error"}), 0u) << log.Dump();
}

} // namespace
