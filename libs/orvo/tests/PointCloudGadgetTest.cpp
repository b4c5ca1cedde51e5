// The point-cloud module on a started framework: the state body against an
// independent decoder and the rules for reading it, float colouring against
// an independent oracle, the side-panel rows and the camera focus.
#include "ModuleTestUtil.h"

#include <orvo/modules/PointCloudResource.h>
#include <orvo/core/Camera.h>
#include <orvo/core/ResourceRegistry.h>

#include <orvo_draw/renderers/ImageRenderer.h>
#include <orvo_draw/renderers/PointCloudRenderer.h>

#include <tesk/core/ColorMap.h>
#include <tesk/core/PointCloud.h>

#include <kbr/tests/support/LogRecorder.h>

#include <glbinding/gl/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using orvo::modules::PointCloudGadget;
using orvo::modules::PointCloudResource;
using orvo_test::Capture;
using orvo_test::CaptureRgb;
using orvo_test::RendererColours;
using orvo_test::RunPython;
using orvo_test::TestsDir;

// A cloud of n points on a line from -1 to 1 along x; the named float
// properties hold the values given, colour properties a colour per point.
struct CloudRecipe
{
    // Values below 2 put every point at the origin, as MakeCloud does for a single point.
    uint32_t points = 4;
    bool normals = false;
    std::vector<std::string> colours;
    // Each vector needs at least as many values as there are points, because MakeCloud reads them
    // with at().
    std::map<std::string, std::vector<float>> floats;
};

// Four points lie at x -1, -1/3, 1/3 and 1. Colour property k gets red (k + 1) / 8, green (i % 7)
// / 7 and blue 0.5, so the second property's point 0 is (0.25, 0, 0.5).
tesk::PointCloud MakeCloud(const CloudRecipe& recipe)
{
    tesk::PointCloud cloud;
    cloud.Resize(recipe.points);
    glm::vec3* positions = cloud.GetPositions();
    for (uint32_t i = 0; i < recipe.points; ++i)
        positions[i] = glm::vec3(recipe.points > 1 ? -1.0f + 2.0f * float(i) / float(recipe.points - 1) : 0.0f, 0, 0);
    if (recipe.normals) {
        cloud.AddNormals();
        for (uint32_t i = 0; i < recipe.points; ++i)
            cloud.GetNormals()[i] = glm::vec3(0, 0, 1);
    }
    for (size_t k = 0; k < recipe.colours.size(); ++k) {
        cloud.AddProperty(recipe.colours[k], tesk::DataType::Color3f);
        tesk::Color3f* data = cloud.View<tesk::Color3f>(recipe.colours[k]).data;
        for (uint32_t i = 0; i < recipe.points; ++i)
            data[i] = tesk::Color3f(float(k + 1) / 8.0f, float(i % 7) / 7.0f, 0.5f);
    }
    for (const auto& [name, values] : recipe.floats) {
        cloud.AddProperty(name, tesk::DataType::Float);
        float* data = cloud.View<float>(name).data;
        for (uint32_t i = 0; i < recipe.points; ++i)
            data[i] = values.at(i);
    }
    return cloud;
}

// Opens the protected read and mapping calls to the tests; Body gives the bytes WriteToStream
// produces.
class OpenGadget : public PointCloudGadget
{
public:
    using PointCloudGadget::PointCloudGadget;
    using PointCloudGadget::ReadFromStream;
    using PointCloudGadget::UpdateDataMapping;

    std::string Body() const
    {
        std::ostringstream out;
        WriteToStream(out);
        return out.str();
    }
};

// Splits each decoder line at its first space into name and value. A line with no space maps to an
// empty value, and a repeated name keeps its last value.
std::map<std::string, std::string> Fields(const std::string& decoded)
{
    std::map<std::string, std::string> fields;
    std::istringstream lines(decoded);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t space = line.find(' ');
        fields[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return fields;
}

class PointCloudGadgetTest : public orvo_test::ModuleTest
{
};

// Every stored field distinct from its default and from the others.
void SetDistinct(OpenGadget& gadget)
{
    orvo::draw::PointCloudStyle& s = *gadget.style;
    s.visible = false;
    s.transform.SetPosition({1.5f, -2.5f, 3.25f});
    s.transform.SetRotation(glm::quat(0.5f, 0.5f, -0.5f, 0.5f));
    s.transform.SetScaling({2.0f, 4.0f, 8.0f});
    s.material.color = tesk::Color3f(0.125f, 0.25f, 0.375f);
    s.material.specular = 0.75f;
    s.material.shininess = 96.0f;
    s.material.metallic = true;
    s.material.useLighting = true;
    s.cullBackFacing = true;
    s.pointSize = 7.5f;
    s.colorSource = 3;
    s.showNormals = true;
    s.normalsLength = 0.625f;
    s.normalsColor = tesk::Color3f(0.0625f, 0.1875f, 0.3125f);
    s.useMatcap = true;
    gadget.colorSource = 3;
    gadget.colorProperty = 1;
    gadget.dataProperty = 2;
    gadget.correction = 6.5f;
    gadget.colorMap = 7;
}

// Two colour properties and three float properties of four values each, plus normals, so every
// colour source and matcap are valid.
CloudRecipe RichRecipe()
{
    CloudRecipe recipe;
    recipe.normals = true;
    recipe.colours = {"paint", "scan"};
    recipe.floats = {{"a", {1, 2, 3, 4}}, {"b", {-1, 0, 1, 2}}, {"c", {5, 6, 7, 8}}};
    return recipe;
}

TEST_F(PointCloudGadgetTest, StateBodyDecodesFieldByFieldAndCutsKeepWholeFields)
{
    StartWithAreas(1);
    PointCloudResource resource("cloud", MakeCloud(RichRecipe()));
    OpenGadget written(&resource);
    SetDistinct(written);
    const std::string body = written.Body();
    // The exact size pins the layout the decoder and the cut units below rely on.
    ASSERT_EQ(body.size(), 132u);

    // The body is written as a binary file so that state_body.py, an independent decoder, reads
    // the same bytes.
    const std::string path = std::string(ORVO_TEST_BINARY_DIR) + "/PointCloudGadgetTest_body.bin";
    std::ofstream(path, std::ios::binary) << body;
    const std::map<std::string, std::string> expected = {
        {"gadget_version", "0"},
        {"style_version", "1"},
        {"visible", "0"},
        {"position", "1.5 -2.5 3.25"},
        {"rotation", "0.5 -0.5 0.5 0.5"},
        {"scale", "2.0 4.0 8.0"},
        {"point_style_version", "3"},
        {"material_color", "0.125 0.25 0.375"},
        {"material_specular", "0.75"},
        {"material_shininess", "96.0"},
        {"material_metallic", "1"},
        {"material_padding0", "0 0 0"},
        {"material_lighting", "1"},
        {"material_padding1", "0 0 0"},
        {"cull_back_facing", "1"},
        {"point_size", "7.5"},
        {"style_color_source", "3"},
        {"show_normals", "1"},
        {"normals_length", "0.625"},
        {"normals_color", "0.0625 0.1875 0.3125"},
        {"use_matcap", "1"},
        {"section_version", "0"},
        {"color_source", "3"},
        {"color_property", "1"},
        {"data_property", "2"},
        {"correction", "6.5"},
        {"color_map", "7"},
    };
    EXPECT_EQ(Fields(RunPython(TestsDir() + "state_body.py pointcloud '" + path + "'")), expected);

    OpenGadget read(&resource);
    {
        std::istringstream in(body);
        EXPECT_TRUE(read.ReadFromStream(in));
    }
    // Reading the body into a fresh gadget and writing it again must reproduce every byte.
    EXPECT_EQ(read.Body(), body);

    // A cut keeps every unit read whole before it and nothing after it.
    struct Unit
    {
        size_t offset, width;
    };
    // Offsets and widths of the fields as whole units. Bytes outside every unit are expected to be
    // the same in a fresh gadget.
    const Unit units[] = {{8, 1},   {9, 12},  {21, 16}, {37, 12},  {53, 28},  {81, 1},   {82, 4},
                          {86, 4},  {90, 1},  {91, 4},  {95, 12},  {107, 1},  {112, 4},  {116, 4},
                          {120, 4}, {124, 4}, {128, 4}};
    const std::string before = OpenGadget(&resource).Body();
    orvo_test::LogRecorder log; // the style reports a cut record
    // Every strict prefix, including the empty one, must fail. For example, at length 21 the units
    // at 8 and 9 end by 21 and take the written values, while the unit at 21 keeps the fresh
    // default.
    for (size_t length = 0; length < body.size(); ++length) {
        OpenGadget gadget(&resource);
        std::istringstream in(body.substr(0, length));
        EXPECT_FALSE(gadget.ReadFromStream(in)) << length;
        std::string want = before;
        for (const Unit& unit : units)
            if (unit.offset + unit.width <= length)
                want.replace(unit.offset, unit.width, body, unit.offset, unit.width);
        EXPECT_EQ(gadget.Body(), want) << "cut at " << length;
    }
}

// Each case writes a body with the given choices into a cloud and reads it back. Out-of-range or
// unsupported choices fall back to 0 or off, whether or not they belong to the active source.
TEST_F(PointCloudGadgetTest, ReadingAdjustsTheStoredChoicesToTheCloud)
{
    StartWithAreas(1);
    CloudRecipe plain;
    CloudRecipe rich = RichRecipe();
    CloudRecipe oneColour;
    oneColour.colours = {"paint"};
    struct Case
    {
        const char* what;
        const CloudRecipe* cloud;
        int source, colourProperty, dataProperty;
        bool matcap;
        int wantSource, wantColour, wantData;
        bool wantMatcap;
    };
    const Case cases[] = {
        {"colour source without colours", &plain, 2, 1, 0, false, 0, 0, 0, false},
        {"float source without floats", &plain, 3, 0, 2, false, 0, 0, 0, false},
        {"matcap without normals", &plain, 0, 0, 0, true, 0, 0, 0, false},
        {"matcap with normals kept", &rich, 1, 0, 0, true, 1, 0, 0, true},
        {"colour index beyond", &rich, 2, 2, 1, false, 2, 0, 1, false},
        {"data index beyond", &rich, 3, 1, 3, false, 3, 1, 0, false},
        {"negative index", &rich, 3, -1, -4, false, 3, 0, 0, false},
        {"inactive colour index", &oneColour, 0, 2, 0, false, 0, 0, 0, false},
        {"inactive data index", &rich, 2, 1, 9, false, 2, 1, 0, false},
    };
    // A new resource per case, so each case's cloud decides which choices are valid.
    for (const Case& c : cases) {
        PointCloudResource resource("cloud", MakeCloud(*c.cloud));
        OpenGadget source(&resource);
        source.colorSource = c.source;
        source.colorProperty = c.colourProperty;
        source.dataProperty = c.dataProperty;
        // The matcap, lighting and normals flags are set together and are expected to be kept or
        // dropped together.
        source.style->useMatcap = c.matcap;
        source.style->material.useLighting = c.matcap;
        source.style->showNormals = c.matcap;
        OpenGadget read(&resource);
        std::istringstream in(source.Body());
        EXPECT_TRUE(read.ReadFromStream(in)) << c.what;
        EXPECT_EQ(read.colorSource, c.wantSource) << c.what;
        EXPECT_EQ(read.colorProperty, c.wantColour) << c.what;
        EXPECT_EQ(read.dataProperty, c.wantData) << c.what;
        EXPECT_EQ(read.style->useMatcap, c.wantMatcap) << c.what;
        EXPECT_EQ(read.style->material.useLighting, c.wantMatcap) << c.what;
        EXPECT_EQ(read.style->showNormals, c.wantMatcap) << c.what;
    }
}

// One state file serves every cloud of a view area: cloud A leaves colour
// property 2 behind with "Material"; cloud B, with one colour property, must
// still colour by it when the user picks "Color property".
TEST_F(PointCloudGadgetTest, ChoiceSavedByAnotherCloudIsSafeToPickLater)
{
    StartWithAreas(1);
    CloudRecipe three;
    three.colours = {"x", "y", "z"};
    // Three colour properties, so index 2 is valid when the first cloud saves it.
    auto first = orvo::modules::AddPointCloud("first", MakeCloud(three));
    Select(first->id);
    auto gadget = GadgetOf<PointCloudGadget>(first->id);
    ASSERT_NE(gadget, nullptr);
    gadget->colorProperty = 2;
    ASSERT_TRUE(gadget->SaveState());

    CloudRecipe one;
    one.colours = {"only"};
    auto second = orvo::modules::AddPointCloud("second", MakeCloud(one));
    orvo::GuiStylingPanel& panel = Select(second->id);
    auto other = GadgetOf<PointCloudGadget>(second->id);
    ASSERT_NE(other, nullptr);
    // The saved index 2 is beyond the second cloud's single property and is read as 0.
    EXPECT_EQ(other->colorProperty, 0);
    EXPECT_NO_THROW(Choose(panel, "Color source", 2));
    EXPECT_EQ(other->colorSource, 2);
    const std::vector<float> colours = RendererColours(4);
    ASSERT_EQ(colours.size(), 12u);
    // 1/8 is the red of colour property 0 for every point, as MakeCloud sets it.
    EXPECT_FLOAT_EQ(colours[0], 1.0f / 8.0f);
}

TEST_F(PointCloudGadgetTest, FloatColouringMatchesTheOracle)
{
    StartWithAreas(1);
    // A fixed seed 7 gives the same 777 values in every run; the range -3 to 11 includes negative
    // values.
    const uint32_t n = 777;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-3.0f, 11.0f);
    CloudRecipe recipe;
    recipe.points = n;
    recipe.floats["data"].resize(n);
    for (float& v : recipe.floats["data"])
        v = uniform(random);
    PointCloudResource resource("cloud", MakeCloud(recipe));
    const std::string values = std::string(ORVO_TEST_BINARY_DIR) + "/PointCloudGadgetTest_values.f32";
    // Raw 32-bit floats, 4 bytes per point, for the Python oracle to read.
    std::ofstream(values, std::ios::binary)
        .write(reinterpret_cast<const char*>(recipe.floats["data"].data()), static_cast<std::streamsize>(n * 4));

    OpenGadget gadget(&resource);
    // All eight maps times three corrections: 24 comparisons, each against the reference colour
    // table.
    for (int map = 0; map < 8; ++map)
        for (float correction : {1.0f, 2.0f, 10.0f}) {
            gadget.colorMap = map;
            gadget.correction = correction;
            gadget.UpdateDataMapping();
            const std::vector<float> colours = RendererColours(n);
            ASSERT_EQ(colours.size(), n * 3u);
            std::istringstream oracle(RunPython(TestsDir() + "colormap_oracle.py '" + ORVO_SOURCE_DIR +
                                                "/libs/tesk/tests/data/colormap_reference.csv' '" + values + "' " +
                                                std::to_string(map) + " " + std::to_string(correction)));
            int worst = 0;
            for (size_t i = 0; i < n * 3; ++i) {
                // Starts far outside 0 to 255, so a value missing from the oracle's output fails
                // the comparison.
                float want = -1000.0f;
                oracle >> want;
                const float got = colours[i] * 255.0f;
                // Counts every channel off by more than 1 in 0 to 255 units, but reports only the
                // first five per combination.
                if (std::abs(got - want) > 1.0f && worst++ < 5)
                    ADD_FAILURE() << "map " << map << " correction " << correction << " value " << i / 3 << " channel "
                                  << i % 3 << ": " << got << " vs " << want;
            }
            EXPECT_EQ(worst, 0) << "map " << map << " correction " << correction;
        }
}

TEST_F(PointCloudGadgetTest, ExamplesOfTheModule)
{
    StartWithAreas(1);
    // Intensities 100 to 200: the range starts at 0, so 0 takes the map's
    // start and 200 its end; with correction 2 everything from 100 up is at
    // the end.
    CloudRecipe recipe;
    recipe.points = 3;
    recipe.floats["intensities"] = {100.0f, 150.0f, 200.0f};
    PointCloudResource resource("cloud", MakeCloud(recipe));
    OpenGadget gadget(&resource);
    gadget.colorMap = 0; // rainbow: blue at 0, magenta at 1
    const tesk::Color3f start = tesk::MapValueToColor(0.0f, tesk::ColorMap::RAINBOW);
    const tesk::Color3f end = tesk::MapValueToColor(1.0f, tesk::ColorMap::RAINBOW);
    const tesk::Color3f half = tesk::MapValueToColor(0.5f, tesk::ColorMap::RAINBOW);
    gadget.UpdateDataMapping();
    std::vector<float> c = RendererColours(3);
    ASSERT_EQ(c.size(), 9u);
    // 150 over the range 0 to 200 is 0.5 and 200 is 1, so the first and last points take the map's
    // middle and end colours.
    EXPECT_EQ(glm::vec3(c[0], c[1], c[2]), glm::vec3(half.r, half.g, half.b));
    EXPECT_EQ(glm::vec3(c[6], c[7], c[8]), glm::vec3(end.r, end.g, end.b));
    EXPECT_NE(glm::vec3(c[0], c[1], c[2]), glm::vec3(start.r, start.g, start.b));
    gadget.correction = 2.0f;
    gadget.UpdateDataMapping();
    c = RendererColours(3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(glm::vec3(c[3 * i], c[3 * i + 1], c[3 * i + 2]), glm::vec3(end.r, end.g, end.b)) << i;
    // The bar runs from the start colour to the end colour.
    EXPECT_EQ(gadget.colorBar->GetPixel(0, 0), tesk::Color3b(start));
    // The bar has 12 texels, 0 to 11, running from the map's start to its end.
    EXPECT_EQ(gadget.colorBar->GetPixel(11, 0), tesk::Color3b(end));

    // A cloud with positions only: "Material" and "Normals", no matcap,
    // lighting or normals rows; no space: "Approx size: " ends in one blank.
    CloudRecipe unit;
    unit.points = 2; // x from -1 to 1: radius 1 about the origin
    auto plain = orvo::modules::AddPointCloud("plain", MakeCloud(unit));
    orvo::GuiStylingPanel& panel = Select(plain->id);
    zelm::Combobox* sources = Combo(panel, "Color source");
    ASSERT_NE(sources, nullptr);
    EXPECT_EQ(sources->getItemCount(), 2u);
    for (const char* row : {"Use matcap", "Matcap sampler", "Use lighting", "Display normals", "Length"})
        EXPECT_EQ(Row(panel, row), nullptr) << row;
    // The trailing blank stands where the unit abbreviation would go.
    EXPECT_NE(Row(panel, "Approx size: 2.00 "), nullptr);
    EXPECT_NE(Row(panel, "Point count: 2"), nullptr);
    EXPECT_NE(Row(panel, "Point space: N/A"), nullptr);

    // Focus: camera at (2, 2, 2) looking at the origin, near 0.01, far 100.
    std::shared_ptr<orvo::Gadget> focused = GadgetOf(plain->id);
    ASSERT_NE(focused, nullptr);
    glm::vec3 target(9.0f), position(9.0f);
    // The output arguments start at 9, so the checks show that FocusCamera overwrote them.
    EXPECT_TRUE(focused->FocusCamera(target, position));
    EXPECT_NEAR(glm::length(target), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(position - glm::vec3(2.0f)), 0.0f, 1e-5f);
    const orvo::draw::ProjectionParams params = focused->GetProjectionParams();
    EXPECT_NEAR(params.near, 0.01f, 1e-6f);
    EXPECT_NEAR(params.far, 100.0f, 1e-3f);

    // A unit code outside the name table (from a file) gives no abbreviation.
    tesk::PointCloud odd = MakeCloud(unit);
    utils::SpaceDefinition space;
    // Code 200 lies outside the unit table, so the size row shows no unit.
    space.units = static_cast<utils::LengthUnit>(200);
    odd.SetSpace(space);
    auto strange = orvo::modules::AddPointCloud("strange", odd);
    orvo::GuiStylingPanel& oddPanel = Select(strange->id);
    EXPECT_NE(Row(oddPanel, "Approx size: 2.00 "), nullptr);
}

TEST_F(PointCloudGadgetTest, FactoryBeforeStartUpThrowsAndRegistersOneResourcePerName)
{
    // Any call before start-up must throw this exact message.
    try {
        orvo::modules::AddPointCloud("early", MakeCloud(CloudRecipe()));
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Can not call orvo functions before it is initialized.");
    }
    StartWithAreas(2);
    // The ids present before the first cloud is added, so the registry's growth can be counted.
    const size_t none = orvo::Engine::Instance().state.resourceRegistry->GetIds().size();
    auto first = orvo::modules::AddPointCloud("same", MakeCloud(CloudRecipe()));
    Select(first->id, 0);
    Select(first->id, 1);
    const std::shared_ptr<orvo::Gadget> before0 = GadgetOf(first->id, 0);
    CloudRecipe bigger;
    bigger.points = 9;
    const size_t before = orvo::Engine::Instance().state.resourceRegistry->GetIds().size();
    EXPECT_EQ(before, none + 1);
    // A second cloud under the same name replaces the first: the same id, no new id, and the same
    // object in the registry.
    auto second = orvo::modules::AddPointCloud("same", MakeCloud(bigger));
    EXPECT_EQ(orvo::Engine::Instance().state.resourceRegistry->Get(first->id), second);
    EXPECT_EQ(orvo::Engine::Instance().state.resourceRegistry->GetIds().size() - before, 0u);
    for (size_t area = 0; area < 2; ++area) {
        // Both areas are compared with area 0's old gadget; each must get a gadget for the new
        // cloud.
        EXPECT_TRUE(orvo_test::UpdateUntil(
            [&] { return GadgetOf(second->id, area) != nullptr && GadgetOf(second->id, area) != before0; }))
            << area;
        auto gadget = GadgetOf<PointCloudGadget>(second->id, area);
        ASSERT_NE(gadget, nullptr) << area;
        EXPECT_EQ(gadget->cloud, second.get()) << area;
    }
}

} // namespace

namespace {

TEST_F(PointCloudGadgetTest, ColourBarAndLabelsAlongTheBottomOnlyForFloatColouring)
{
    StartWithAreas(1);
    CloudRecipe recipe;
    recipe.points = 3;
    recipe.floats["intensities"] = {100.0f, 150.0f, 200.0f};
    auto resource = orvo::modules::AddPointCloud("cloud", MakeCloud(recipe));
    orvo::GuiStylingPanel& panel = Select(resource->id);
    auto gadget = GadgetOf<PointCloudGadget>(resource->id);
    ASSERT_NE(gadget, nullptr);
    // Source 3 colours by the float property and map 0 is the rainbow; the capture then shows the
    // bar and labels.
    Choose(panel, "Color source", 3);
    Choose(panel, "Color map", 0);
    const orvo::draw::ProjectionParams params = gadget->GetProjectionParams();
    const int W = int(params.width), H = int(params.height), left = params.left, top = params.top;
    Capture shown = CaptureRgb("PointCloudGadgetTest_colour_bar");
    // Source 0 hides the bar, so differences between the two captures are the bar and the labels.
    Choose(panel, "Color source", 0);
    Capture hidden = CaptureRgb("PointCloudGadgetTest_colour_bar_hidden");
    ASSERT_EQ(int(shown.rgb.size()), shown.width * shown.height * 3);
    ASSERT_EQ(hidden.rgb.size(), shown.rgb.size());

    // The bar's texel centres on its right part (the left lies under the panel).
    for (int i = 6; i < 12; ++i) {
        // Centre of texel i of 12. For example, W 1200 and i 6 give left + 650.
        const int x = left + int((float(i) + 0.5f) * float(W) / 12.0f);
        const tesk::Color3b want(tesk::MapValueToColor(float(i) / 11.0f, tesk::ColorMap::RAINBOW));
        // Rows H-1, H-8 and H-15 lie inside the 15 rows of the bar; row H-16 just above it must
        // not change.
        for (int y : {top + H - 1, top + H - 8, top + H - 15}) {
            const glm::ivec3 got = shown.At(x, y);
            // Allows a distance of 3 in RGB for filtering and rounding.
            EXPECT_LE(glm::length(glm::vec3(got - glm::ivec3(want.r, want.g, want.b))), 3.0f)
                << "texel " << i << " row " << y << ": " << got.x << " " << got.y << " " << got.z;
            EXPECT_NE(hidden.At(x, y), got) << "texel " << i << " row " << y;
        }
        EXPECT_EQ(shown.At(x, top + H - 16), hidden.At(x, top + H - 16)) << "above the bar, texel " << i;
    }
    // Labels stand on row H - 20: centred on W / 2, and ending at W - 5.
    auto differing = [&](int x0, int y0, int x1, int y1) {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += shown.At(x, y) != hidden.At(x, y);
        return count;
    };
    const int base = top + H - 20;
    // Ink on both sides of W / 2 shows the centre label straddles the middle.
    EXPECT_GT(differing(left + W / 2 - 40, base - 14, left + W / 2 - 2, base + 1), 0);
    EXPECT_GT(differing(left + W / 2 + 2, base - 14, left + W / 2 + 40, base + 1), 0);
    EXPECT_GT(differing(left + W - 30, base - 14, left + W - 5, base + 1), 0);
    // The last four columns stay unchanged, because the right label ends at W - 5.
    EXPECT_EQ(differing(left + W - 4, base - 14, left + W, base + 1), 0);
}

// Each label's drawn pixels against its anchor on row H - 20: the left one
// starts at x 5, the centre one is centred on W / 2, the right one ends at
// W - 5. The test's panel is hidden so that the left label can be seen.
TEST_F(PointCloudGadgetTest, LabelsStandOnTheirAnchors)
{
    StartWithAreas(1);
    CloudRecipe recipe;
    recipe.points = 3;
    recipe.floats["intensities"] = {100.0f, 150.0f, 200.0f};
    auto resource = orvo::modules::AddPointCloud("cloud", MakeCloud(recipe));
    orvo::GuiStylingPanel& panel = Select(resource->id);
    auto gadget = GadgetOf<PointCloudGadget>(resource->id);
    ASSERT_NE(gadget, nullptr);
    // Without the panels, the left third can be searched for the first label.
    HidePanels();
    Choose(panel, "Color source", 3);
    const Capture shown = CaptureRgb("PointCloudGadgetTest_labels");
    Choose(panel, "Color source", 0);
    const Capture hidden = CaptureRgb("PointCloudGadgetTest_labels_hidden");
    ASSERT_EQ(int(shown.rgb.size()), shown.width * shown.height * 3);
    ASSERT_EQ(hidden.rgb.size(), shown.rgb.size());
    const orvo::draw::ProjectionParams params = gadget->GetProjectionParams();
    const int W = int(params.width), H = int(params.height), left = params.left, top = params.top;
    const int base = top + H - 20;

    struct Label
    {
        const char* text;
        int from, to; // the third of the area searched
    };
    // The labels are the range's start, middle and end for values 100 to 200 with the range
    // starting at 0.
    const Label labels[] = {{"0.000000", 0, W / 3}, {"100.000000", W / 3, 2 * W / 3}, {"200.000000", 2 * W / 3, W}};
    int box[3][4];
    for (int k = 0; k < 3; ++k) {
        // The initial values mean no differing pixel has been seen yet; x1 staying -1 fails the
        // assert below.
        int x0 = 1 << 20, x1 = -1, y0 = 1 << 20, y1 = -1;
        // Down to the bar's top row, which lies below every label.
        for (int y = base - 20; y < top + H - 15; ++y)
            for (int x = left + labels[k].from; x < left + labels[k].to; ++x)
                if (shown.At(x, y) != hidden.At(x, y)) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x + 1);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y + 1);
                }
        ASSERT_GE(x1, 0) << labels[k].text << " not drawn";
        box[k][0] = x0 - left;
        box[k][1] = x1 - left;
        box[k][2] = y0;
        box[k][3] = y1;
        // Digits stand on the baseline: their last row is just above it.
        EXPECT_GE(y1, base - 1) << labels[k].text;
        EXPECT_LE(y1, base + 1) << labels[k].text;
        EXPECT_GT(y1 - y0, 5) << labels[k].text;
    }
    // A glyph's side bearing keeps its ink within two pixels of the pen.
    EXPECT_GE(box[0][0], 5);
    EXPECT_LE(box[0][0], 7);
    // The box centre is the mean of its left and right edges, allowed 1.5 pixels from W / 2.
    EXPECT_NEAR((box[1][0] + box[1][1]) / 2.0, W / 2, 1.5);
    EXPECT_LE(box[2][1], W - 5);
    EXPECT_GE(box[2][1], W - 7);
    // Ten glyphs against eight: the wider text of the same font.
    EXPECT_GT(box[2][1] - box[2][0], box[0][1] - box[0][0]);
}

} // namespace

namespace {

// The renderer's colours belong to every view area: the last choice shows in both.
TEST_F(PointCloudGadgetTest, TwoViewAreasShowTheColoursChosenLast)
{
    StartWithAreas(2);
    CloudRecipe recipe;
    recipe.colours = {"first", "second"};
    auto resource = orvo::modules::AddPointCloud("cloud", MakeCloud(recipe));
    // Each area gets its own panel and gadget, but they share one renderer.
    orvo::GuiStylingPanel& left = Select(resource->id, 0);
    orvo::GuiStylingPanel& right = Select(resource->id, 1);
    Choose(left, "Color source", 2);
    Choose(left, "Color Property", 1);
    // Property 1 has red 2/8 per MakeCloud.
    EXPECT_FLOAT_EQ(RendererColours(4).at(0), 2.0f / 8.0f);
    Choose(right, "Color source", 2);
    Choose(right, "Color Property", 0);
    // The right area's later choice of property 0 (red 1/8) now shows in the shared renderer.
    EXPECT_FLOAT_EQ(RendererColours(4).at(0), 1.0f / 8.0f);
    // Each gadget still keeps its own choice, even though the renderer shows only the last one.
    EXPECT_EQ(GadgetOf<PointCloudGadget>(resource->id, 0)->colorProperty, 1);
    EXPECT_EQ(GadgetOf<PointCloudGadget>(resource->id, 1)->colorProperty, 0);
}

} // namespace

namespace {

TEST_F(PointCloudGadgetTest, ResizeMovesTheBarAndLabels)
{
    StartWithAreas(1);
    CloudRecipe recipe;
    recipe.points = 3;
    recipe.floats["intensities"] = {100.0f, 150.0f, 200.0f};
    auto resource = orvo::modules::AddPointCloud("cloud", MakeCloud(recipe));
    orvo::GuiStylingPanel& panel = Select(resource->id);
    auto gadget = GadgetOf<PointCloudGadget>(resource->id);
    ASSERT_NE(gadget, nullptr);
    Choose(panel, "Color source", 3);
    const float oldWidth = gadget->GetProjectionParams().width;
    const std::string window = orvo_test::FindFrameworkWindows();
    ASSERT_FALSE(window.empty());
    // Resizing the framework window changes the view area, and the gadget must lay out its bar
    // again.
    kbr_test::RunCommand("xdotool windowsize --sync " + window + " 900 700");
    // Waits for the new size to reach the gadget, then lets a few frames pass before reading the
    // layout.
    ASSERT_TRUE(orvo_test::UpdateUntil([&] { return gadget->GetProjectionParams().width != oldWidth; }));
    orvo_test::Settle(100);
    const orvo::draw::ProjectionParams params = gadget->GetProjectionParams();
    const float W = params.width, H = params.height;
    EXPECT_EQ(gadget->colorBarStyle->transform.GetPosition(), glm::vec3(0.0f, H - 15.0f, 0.0f));
    // Twelve texels, each W / 12 wide and 15 high, along the bottom edge.
    EXPECT_EQ(gadget->colorBarStyle->transform.GetScaling(), glm::vec3(W / 12.0f, 15.0f, 0.0f));
    // Five pixels above the bar's top row. For example, H 680 gives int(665) - 5 = 660.
    EXPECT_EQ(gadget->labelRow, int(H - 15.0f) - 5);
    EXPECT_EQ(gadget->labelColumns[1], int(W) / 2);
    EXPECT_EQ(gadget->labelColumns[2], int(W) - 5);
}

} // namespace
