// The geometry gadget on a started framework: its side-panel rows and their
// show conditions, the matcap list and sampler, the state file of each view
// area, and drawing with stored values outside the tables.
#include "ModuleTestUtil.h"

#include <orvo/modules/GeometryResource.h>
#include <orvo/modules/ListFilesWithExtension.h>
#include <orvo/core/Camera.h>
#include <orvo/core/ResourceRegistry.h>

#include <orvo_draw/renderers/GeometryRenderer.h>

#include <kbr/Queries.h>
#include <kbr/Texture.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using orvo::modules::GeometryGadget;
using orvo::modules::GeometryResource;

// Offsets in the 140-byte body.
constexpr size_t RENDER_MODE_AT = 127;
constexpr size_t MATCAP_INDEX_AT = 136;

int32_t WordAt(const std::string& body, size_t offset)
{
    int32_t value = 0;
    if (body.size() >= offset + 4)
        std::memcpy(&value, body.data() + offset, 4);
    return value;
}

// The style the gadget of the resource added to its view area's scene: the
// scene draws the gadget's own style object, which the rows edit.
std::shared_ptr<orvo::draw::GeometryStyle> StyleOf(const orvo::Viewarea& area, const orvo::ResourceId& id)
{
    const orvo::GadgetManager::Entry& entry = area.gadgetManager->gadgets.at(id);
    for (const orvo::draw::Scene::Instance& instance : area.gadgetManager->scene->GetInstances())
        if (entry.instances.count(instance.id) != 0)
            return std::dynamic_pointer_cast<orvo::draw::GeometryStyle>(instance.style);
    ADD_FAILURE() << "no scene instance of " << id.ToString();
    return std::make_shared<orvo::draw::GeometryStyle>();
}

// A geometry whose gadgets share a style given by the test.
class StyledGeometry : public GeometryResource
{
public:
    StyledGeometry(const std::string& name, std::shared_ptr<orvo::draw::GeometryStyle> style_)
        : GeometryResource(name), style(std::move(style_))
    {
    }
    std::shared_ptr<orvo::draw::GeometryStyle> style;

private:
    std::shared_ptr<orvo::Gadget> CreateGadget() override
    {
        return std::make_shared<GeometryGadget>(this, renderer, style);
    }
};

class GeometryGadgetTest : public orvo_test::ModuleTest
{
};

TEST_F(GeometryGadgetTest, RowsShowByRenderMode)
{
    StartWithAreas(1);
    auto resource = std::make_shared<GeometryResource>("cube");
    orvo::AddResource(resource);
    orvo::GuiStylingPanel& panel = Select(resource->id);
    const auto style = StyleOf(*areas[0], resource->id);

    // A new gadget: "Solid", flat normals, material colour, no culling, no
    // normals, no matcap; no "Normal map" without a normal map.
    EXPECT_EQ(Combo(panel, "Render mode")->GetTextOfSelected(), "Solid");
    EXPECT_EQ(Combo(panel, "Normals")->GetTextOfSelected(), "Flat normals");
    EXPECT_EQ(Combo(panel, "Color source")->GetTextOfSelected(), "Material");
    EXPECT_EQ(Combo(panel, "Normals")->getItemCount(), 2u);
    for (const char* box : {"Cull back-facing", "Show normals", "Use matcap"})
        EXPECT_FALSE(static_cast<CEGUI::ToggleButton*>(Control(panel, box))->isSelected()) << box;

    Tick(panel, "Use matcap", true);
    ASSERT_TRUE(style->useMatcap);
    const char* rows[] = {"Normals", "Point size", "Use matcap", "Matcap sampler", "Point Material", "Wire parameters"};
    struct Case
    {
        int mode;
        bool shown[6];
    };
    const Case cases[] = {
        {0, {false, true, false, false, true, false}}, {1, {false, false, false, false, false, true}},
        {2, {false, false, false, false, true, true}}, {3, {true, false, true, true, false, false}},
        {4, {true, false, true, true, false, true}},
    };
    for (const Case& c : cases) {
        Choose(panel, "Render mode", c.mode);
        EXPECT_EQ(static_cast<int>(style->renderMode), c.mode);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(ShownHeight(panel, rows[i]) > 0, c.shown[i]) << "mode " << c.mode << ", " << rows[i];
        EXPECT_GT(ShownHeight(panel, "Face Material"), 0) << c.mode;
    }
    orvo_test::Settle(200);
    orvo_test::CaptureWindow("GeometryGadgetTest_panel_solid_and_wires");
    // "Point Material" and "Face Material" edit one record.
    Choose(panel, "Render mode", 0);
    auto* pointRed = static_cast<CEGUI::Slider*>(RowAfter(panel, "Point Material", "Red")->getChild("dynamic_control"));
    pointRed->setCurrentValue(pointRed->getMaxValue());
    EXPECT_EQ(style->material.color.r, 1.0f);
    auto* faceRed = static_cast<CEGUI::Slider*>(RowAfter(panel, "Face Material", "Red")->getChild("dynamic_control"));
    faceRed->setCurrentValue(0.0f);
    EXPECT_EQ(style->material.color.r, 0.0f);
    EXPECT_EQ(WordAt(FileBytes(StateFile("GeometryResource", 0)), 53), 0);

    // The matcap panel also follows its box.
    Choose(panel, "Render mode", 3);
    Tick(panel, "Use matcap", false);
    EXPECT_EQ(ShownHeight(panel, "Matcap sampler"), 0);
    EXPECT_GT(ShownHeight(panel, "Use matcap"), 0);
}

TEST_F(GeometryGadgetTest, NormalMapIsOfferedOnlyWhenTheStyleHasOne)
{
    StartWithAreas(1);
    auto style = std::make_shared<orvo::draw::GeometryStyle>();
    style->normalTexture = kbr::Texture2D::CreateFromFile(std::string(ORVO_ASSETS_DIR) + "matcaps/clay.png", false);
    ASSERT_NE(style->normalTexture, nullptr);
    auto resource = std::make_shared<StyledGeometry>("mapped", style);
    orvo::AddResource(resource);
    orvo::GuiStylingPanel& panel = Select(resource->id);
    EXPECT_EQ(Combo(panel, "Normals")->getItemCount(), 3u);
    Choose(panel, "Normals", 2);
    EXPECT_EQ(static_cast<int>(style->normalSource), 2);
}

TEST_F(GeometryGadgetTest, SixthMatcapIsChosenWithoutStateAndTheChoiceIsStored)
{
    StartWithAreas(1);
    auto resource = std::make_shared<GeometryResource>("sphere", orvo::draw::GeometryName::SphereSubdiv2);
    orvo::AddResource(resource);
    orvo::GuiStylingPanel& panel = Select(resource->id);
    const auto style = StyleOf(*areas[0], resource->id);
    const auto names = orvo::modules::ListFilesWithExtension(std::string(ORVO_ASSETS_DIR) + "matcaps", ".png");
    ASSERT_GE(names.size(), 6u);
    EXPECT_EQ(Combo(panel, "Matcap sampler")->GetTextOfSelected(), orvo::GetFileStem(names[5]));
    EXPECT_NE(style->matcapTexture, nullptr);

    Choose(panel, "Matcap sampler", 1);
    EXPECT_NE(style->matcapTexture, nullptr);
    const std::string body = FileBytes(StateFile("GeometryResource", 0));
    ASSERT_EQ(body.size(), 140u);
    EXPECT_EQ(WordAt(body, MATCAP_INDEX_AT), 1);
}

TEST_F(GeometryGadgetTest, FewMatcapsSelectNothingAndChoosingLoadsTheFullName)
{
    StartWithAreas(1);
    // Own assets: the build's, but a matcap folder of four images whose sizes
    // tell them apart. gold.old.png sorts before gold.png; both show as "gold".
    const std::string assets = orvo_test::FreshFolder("FewMatcapsAssets");
    std::filesystem::copy(std::string(ORVO_ASSETS_DIR) + "resources", assets + "resources",
                          std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(assets + "matcaps");
    const std::string script = "from PIL import Image\nfor n, s in (('Zinc', 4), ('copper', 8), ('gold.old', 16), "
                               "('gold', 32)):\n    Image.new('RGB', (s, s), (200, 150, 50)).save('" +
                               assets + "matcaps/' + n + '.png')\n";
    int status = -1;
    kbr_test::RunCommand("/usr/bin/python3 -c \"" + script + "\"", &status);
    ASSERT_EQ(status, 0);
    orvo::SetAssetDirectory(assets);
    ASSERT_EQ(orvo::GetAssetDirectory(), assets);

    auto resource = std::make_shared<GeometryResource>("cube");
    orvo::AddResource(resource);
    orvo_test::LogRecorder log;
    orvo::GuiStylingPanel& panel = Select(resource->id);
    const auto style = StyleOf(*areas[0], resource->id);
    zelm::Combobox* combo = Combo(panel, "Matcap sampler");
    ASSERT_EQ(combo->getItemCount(), 4u);
    EXPECT_EQ(combo->GetTextOfSelected(), "");
    // "matcaps/.png" does not exist: an empty texture, drawn without.
    EXPECT_EQ(style->matcapTexture, nullptr);
    style->useMatcap = true;
    orvo::Engine::Instance().state.redraw = true;
    orvo::Update();
    EXPECT_EQ(kbr::GetError(), "");
    EXPECT_EQ(log.Count(utils::LogEntry::Error, "OpenGL error", "orvo::Engine::Render"), 0u);

    Tick(panel, "Cull back-facing", true);
    EXPECT_EQ(WordAt(FileBytes(StateFile("GeometryResource", 0)), MATCAP_INDEX_AT), -1);

    // The item of gold.old.png loads gold.png.
    Choose(panel, "Matcap sampler", 2);
    EXPECT_EQ(combo->GetTextOfSelected(), "gold");
    ASSERT_NE(style->matcapTexture, nullptr);
    EXPECT_EQ(style->matcapTexture->GetResolution(), glm::uvec2(32, 32));
    EXPECT_EQ(WordAt(FileBytes(StateFile("GeometryResource", 0)), MATCAP_INDEX_AT), 2);
}

TEST_F(GeometryGadgetTest, EachViewAreaKeepsItsStateFile)
{
    StartWithAreas(2);
    auto first = std::make_shared<GeometryResource>("first");
    orvo::AddResource(first);
    orvo::GuiStylingPanel& panel0 = Select(first->id, 0);
    orvo::GuiStylingPanel& panel1 = Select(first->id, 1);
    const std::string file0 = StateFile("GeometryResource", 0);
    const std::string file1 = StateFile("GeometryResource", 1);
    EXPECT_FALSE(std::filesystem::exists(file0));

    // A change rewrites the file of its area at once; the other area's gadget
    // saves its own, unchanged style.
    Choose(panel0, "Render mode", 1);
    EXPECT_EQ(WordAt(FileBytes(file0), RENDER_MODE_AT), 1);
    EXPECT_EQ(WordAt(FileBytes(file1), RENDER_MODE_AT), 3);
    Choose(panel1, "Render mode", 0);
    EXPECT_EQ(WordAt(FileBytes(file0), RENDER_MODE_AT), 1);
    EXPECT_EQ(WordAt(FileBytes(file1), RENDER_MODE_AT), 0);
    EXPECT_NE(StyleOf(*areas[0], first->id), StyleOf(*areas[1], first->id));

    // A second geometry shown later starts from its area's file.
    auto second = std::make_shared<GeometryResource>("second", orvo::draw::GeometryName::Octahedron);
    orvo::AddResource(second);
    Select(second->id, 0);
    Select(second->id, 1);
    EXPECT_EQ(StyleOf(*areas[0], second->id)->renderMode, orvo::draw::GeometryStyle::Wires);
    EXPECT_EQ(StyleOf(*areas[1], second->id)->renderMode, orvo::draw::GeometryStyle::Points);

    // SetGeometry makes new gadgets in every area, which read the files again.
    const std::weak_ptr<orvo::Gadget> old0 = GadgetOf(first->id, 0);
    panels.clear();
    first->SetGeometry(orvo::draw::GeometryName::SphereSubdiv1);
    EXPECT_TRUE(old0.expired());
    ASSERT_NE(GadgetOf(first->id, 0), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<GeometryGadget>(GadgetOf(first->id, 0))->renderer, first->renderer);
    EXPECT_EQ(StyleOf(*areas[0], first->id)->renderMode, orvo::draw::GeometryStyle::Wires);
    EXPECT_EQ(StyleOf(*areas[1], first->id)->renderMode, orvo::draw::GeometryStyle::Points);

    // The base focus: the camera stays where it was.
    const orvo::Camera::Pose before = areas[0]->gadgetManager->camera->GetPose();
    orvo::FocusCamera(first->id, 0);
    const orvo::Camera::Pose after = areas[0]->gadgetManager->camera->GetPose();
    EXPECT_EQ(after.position, before.position);
    EXPECT_EQ(after.target, before.target);
}

TEST_F(GeometryGadgetTest, RendererAddedBeforeInitializeIsRefusedWithAWarning)
{
    StartWithAreas(1);
    auto resource = std::make_shared<GeometryResource>("early");
    GeometryGadget gadget(resource.get(), resource->renderer);
    orvo_test::LogRecorder log;
    EXPECT_EQ(gadget.AddRenderer(resource->renderer, std::make_shared<orvo::draw::GeometryStyle>(), 0), 0);
    EXPECT_EQ(log.Count(utils::LogEntry::Warning,
                        "GeometryResource:early - Can not execute function \"Gadget::AddRenderer\" before Gadget is "
                        "initialized.\nDid you forget to call Initialize for super class at the start of your method?",
                        "orvo::Gadget::TestInitialization"),
              1u);
}

} // namespace

namespace {

// Every gadget of a resource saves on a change in any view area's panel, also
// one whose own panel has been closed since: it still writes its choice.
TEST_F(GeometryGadgetTest, GadgetWhosePanelIsClosedStillSavesItsChoice)
{
    StartWithAreas(2);
    auto resource = std::make_shared<GeometryResource>("shared");
    orvo::AddResource(resource);
    Choose(Select(resource->id, 1), "Matcap sampler", 2);
    const std::string file1 = StateFile("GeometryResource", 1);
    EXPECT_EQ(WordAt(FileBytes(file1), MATCAP_INDEX_AT), 2);
    panels.clear();

    Choose(Select(resource->id, 0), "Render mode", 1);
    const std::string body = FileBytes(file1);
    EXPECT_EQ(WordAt(body, MATCAP_INDEX_AT), 2);
    EXPECT_EQ(WordAt(body, RENDER_MODE_AT), 3);
    EXPECT_EQ(WordAt(FileBytes(StateFile("GeometryResource", 0)), RENDER_MODE_AT), 1);
}

} // namespace

namespace {

struct Capture
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    glm::u8vec3 At(int x, int y) const
    {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// The captured window as raw RGB, converted by ImageMagick.
Capture ReadCapture(const std::string& png)
{
    Capture capture;
    const std::string size = orvo_test::Trimmed(kbr_test::RunCommand("identify -format '%w %h' " + png));
    std::istringstream(size) >> capture.width >> capture.height;
    const std::string raw = png + ".rgb";
    kbr_test::RunCommand("convert " + png + " -depth 8 rgb:" + raw);
    std::ifstream file(raw, std::ios::binary);
    capture.rgb.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (capture.rgb.size() != static_cast<size_t>(capture.width) * static_cast<size_t>(capture.height) * 3)
        capture.width = capture.height = 0;
    return capture;
}

// Andrew's monotone chain; counter-clockwise for x right, y up.
std::vector<glm::vec2> ConvexHull(std::vector<glm::vec2> points)
{
    std::sort(points.begin(), points.end(),
              [](const glm::vec2& a, const glm::vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto cross = [](const glm::vec2& o, const glm::vec2& a, const glm::vec2& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<glm::vec2> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0)
            --k;
        hull[k++] = points[i - 1];
    }
    hull.resize(k - 1);
    return hull;
}

// Signed distance to the hull's boundary, positive inside.
float InsideDistance(const std::vector<glm::vec2>& hull, const glm::vec2& p)
{
    float best = 1e30f;
    for (size_t i = 0; i < hull.size(); ++i) {
        const glm::vec2 a = hull[i], b = hull[(i + 1) % hull.size()];
        const glm::vec2 edge = b - a;
        const float length = glm::length(edge);
        if (length > 0.0f)
            best = std::min(best, (edge.x * (p.y - a.y) - edge.y * (p.x - a.x)) / length);
    }
    return best;
}

// Pixels of the cube's colour within the hull (by more than two pixels) and
// outside it (by 2 to 40 pixels), and how many pixels each side has.
struct Coverage
{
    size_t inside = 0, colouredInside = 0, outside = 0, colouredOutside = 0;
    // Pixels unlike the view area's background (read in its bottom-left corner).
    size_t drawnInside = 0, drawnOutside = 0;
};

Coverage Measure(const Capture& capture, const orvo::draw::ProjectionParams& params, const glm::u8vec3& colour)
{
    std::vector<glm::vec2> corners;
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 corner((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
        corners.push_back(params.ClipToScreenAbsolute(params.ProjectPoint(corner)));
    }
    const std::vector<glm::vec2> hull = ConvexHull(corners);
    const glm::u8vec3 background = capture.At(params.left + 2, std::min(params.bottom, capture.height) - 3);
    Coverage coverage;
    for (int y = params.top; y < params.bottom && y < capture.height; ++y)
        for (int x = params.left; x < params.right && x < capture.width; ++x) {
            const glm::u8vec3 c = capture.At(x, y);
            const bool coloured = std::abs(c.r - colour.r) <= 2 && std::abs(c.g - colour.g) <= 2 &&
                                  std::abs(c.b - colour.b) <= 2;
            const float d = InsideDistance(hull, glm::vec2(x + 0.5f, y + 0.5f));
            // Outside: a band around the silhouette, clear of the area's buttons.
            if (std::abs(d) <= 2.0f || d < -40.0f)
                continue;
            const bool drawn = c != background;
            if (d > 0) {
                ++coverage.inside;
                coverage.colouredInside += coloured;
                coverage.drawnInside += drawn;
            } else {
                ++coverage.outside;
                coverage.colouredOutside += coloured;
                coverage.drawnOutside += drawn;
            }
        }
    return coverage;
}

TEST_F(GeometryGadgetTest, EachViewAreaDrawsItsOwnRenderMode)
{
    StartWithAreas(2);
    auto resource = std::make_shared<GeometryResource>("Cube", orvo::draw::GeometryName::Cube);
    orvo::AddResource(resource);
    for (size_t area = 0; area < 2; ++area) {
        if (!areas[area]->gadgetManager->Contains(resource->id)) {
            ASSERT_TRUE(areas[area]->gadgetManager->Create(resource->id));
        }
        const auto style = StyleOf(*areas[area], resource->id);
        style->material = orvo::shader::Material(tesk::Color3f(1.0f, 0.0f, 0.0f));
        style->material.useLighting = false;
        style->wireColor = tesk::Color3f(1.0f, 0.0f, 0.0f);
        style->renderMode = area == 0 ? orvo::draw::GeometryStyle::Solid : orvo::draw::GeometryStyle::Wires;
    }
    // The whole area for the canvas, and no axes over the cube.
    for (uint8_t area = 0; area < 2; ++area) {
        orvo::SetSidebarVisible(area, false);
        orvo::SetAxesVisible(area, false);
    }
    orvo_test::LogRecorder log;
    orvo_test::Settle(300);
    const std::string png = orvo_test::CaptureWindow("GeometryGadgetTest_solid_and_wires");
    const Capture capture = ReadCapture(png);
    ASSERT_GT(capture.width, 0) << png;

    const glm::u8vec3 red(255, 0, 0);
    const Coverage solid = Measure(capture, areas[0]->gadgetManager->scene->GetProjectionParams(), red);
    const Coverage wires = Measure(capture, areas[1]->gadgetManager->scene->GetProjectionParams(), red);
    ASSERT_GT(solid.inside, 100u) << png;
    ASSERT_GT(wires.inside, 100u) << png;
    // Solid: the whole silhouette, nothing outside it.
    EXPECT_GE(solid.colouredInside, solid.inside * 99 / 100) << png;
    EXPECT_EQ(solid.colouredOutside, 0u) << png;
    // Wires: the edges only, nothing outside the silhouette.
    EXPECT_GT(wires.colouredInside, 0u) << png;
    EXPECT_LT(wires.colouredInside, wires.inside / 3) << png;
    EXPECT_EQ(wires.colouredOutside, 0u) << png;
    EXPECT_EQ(log.CountContaining(utils::LogEntry::Error, {"OpenGL error"}), 0u);
}

// One area, the cube's gadget with an unlit red material, no sidebar, no axes.
std::shared_ptr<orvo::draw::GeometryStyle> ShowRedCube(orvo_test::ModuleTest& test, orvo::Viewarea& area,
                                                        const std::shared_ptr<GeometryResource>& resource)
{
    (void)test;
    orvo::AddResource(resource);
    if (!area.gadgetManager->Contains(resource->id))
        area.gadgetManager->Create(resource->id);
    const auto style = StyleOf(area, resource->id);
    style->material = orvo::shader::Material(tesk::Color3f(1.0f, 0.0f, 0.0f));
    style->material.useLighting = false;
    style->wireColor = tesk::Color3f(1.0f, 0.0f, 0.0f);
    orvo::SetSidebarVisible(0, false);
    orvo::SetAxesVisible(0, false);
    return style;
}

Coverage Draw(const orvo::Viewarea& area, const std::string& name)
{
    orvo::Engine::Instance().state.redraw = true;
    orvo_test::Settle(200);
    const std::string png = orvo_test::CaptureWindow("GeometryGadgetTest_" + name);
    const Capture capture = ReadCapture(png);
    EXPECT_GT(capture.width, 0) << png;
    return Measure(capture, area.gadgetManager->scene->GetProjectionParams(), glm::u8vec3(255, 0, 0));
}

// Stored values are taken as they stand: a render mode outside the table draws
// none of points, wires and faces, a colour source outside it still draws the
// surface; neither raises a GL error.
TEST_F(GeometryGadgetTest, StoredValuesOutsideTheTablesDrawNothingWrong)
{
    StartWithAreas(1);
    const auto style = ShowRedCube(*this, *areas[0], std::make_shared<GeometryResource>("odd"));
    orvo_test::LogRecorder log;
    for (uint32_t value : {5u, 7u, 0xFFFFFFFFu}) {
        style->renderMode = static_cast<orvo::draw::GeometryStyle::RenderMode>(value);
        style->colorSource = value;
        const Coverage coverage = Draw(*areas[0], "mode_" + std::to_string(value));
        EXPECT_GT(coverage.inside, 100u);
        EXPECT_EQ(coverage.drawnInside + coverage.drawnOutside, 0u) << value;
        EXPECT_EQ(kbr::GetError(), "") << value;

        style->renderMode = orvo::draw::GeometryStyle::Solid;
        const Coverage surface = Draw(*areas[0], "source_" + std::to_string(value));
        EXPECT_GE(surface.drawnInside, surface.inside * 99 / 100) << value;
        EXPECT_EQ(surface.drawnOutside, 0u) << value;
        EXPECT_EQ(kbr::GetError(), "") << value;
    }
    EXPECT_EQ(log.CountContaining(utils::LogEntry::Error, {"OpenGL error"}), 0u);
}

// A matcap that could not be loaded leaves the surface drawn.
TEST_F(GeometryGadgetTest, MissingMatcapLeavesTheSurfaceDrawn)
{
    StartWithAreas(1);
    const auto style = ShowRedCube(*this, *areas[0], std::make_shared<GeometryResource>("plain"));
    style->useMatcap = true;
    style->matcapTexture = kbr::Texture2D::CreateFromFile(std::string(ORVO_ASSETS_DIR) + "matcaps/.png", false);
    ASSERT_EQ(style->matcapTexture, nullptr);
    orvo_test::LogRecorder log;
    const Coverage coverage = Draw(*areas[0], "missing_matcap");
    ASSERT_GT(coverage.inside, 100u);
    EXPECT_GE(coverage.drawnInside, coverage.inside * 99 / 100);
    EXPECT_EQ(coverage.drawnOutside, 0u);
    EXPECT_EQ(kbr::GetError(), "");
    EXPECT_EQ(log.CountContaining(utils::LogEntry::Error, {"OpenGL error"}), 0u);
}

} // namespace

namespace {

// A state file cut short, or with a version word of another program version,
// is no error: the gadget takes the fields it could read whole, is drawn with
// its style, and its next change rewrites the whole file.
TEST_F(GeometryGadgetTest, ShortOrOtherVersionStateIsReadWithoutAnError)
{
    StartWithAreas(1);
    auto resource = std::make_shared<GeometryResource>("kept");
    orvo::AddResource(resource);
    Choose(Select(resource->id), "Render mode", 1);
    const std::string path = StateFile("GeometryResource", 0);
    const std::string full = FileBytes(path);
    ASSERT_EQ(full.size(), 140u);

    struct Case
    {
        std::string name, body;
        bool renderModeTaken;
    };
    std::vector<Case> cases;
    for (size_t length = 0; length < full.size(); ++length)
        cases.push_back({"cut at " + std::to_string(length), full.substr(0, length), length >= RENDER_MODE_AT + 4});
    // The gadget's, the style base's, the geometry style's and the matcap block's.
    for (size_t offset : {0u, 4u, 49u, 132u}) {
        std::string body = full;
        const int32_t other = WordAt(full, offset) + 1;
        std::memcpy(&body[offset], &other, 4);
        cases.push_back({"version word at " + std::to_string(offset), body, offset == 132u});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the case's panel lives, and the others are freed at once: the
        // toolkit frees destroyed windows when a frame draws, each searching a
        // list of every window, so a hundred panels left to the end take minutes.
        panels.clear();
        for (CEGUI::Window* pane : panes)
            CEGUI::WindowManager::getSingleton().destroyWindow(pane);
        panes.clear();
        CEGUI::WindowManager::getSingleton().cleanDeadPool();
        areas[0]->gadgetManager->Remove(resource->id);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.body;
        orvo_test::LogRecorder log;
        orvo::GuiStylingPanel& panel = Select(resource->id);
        EXPECT_EQ(log.CountContaining(utils::LogEntry::Error, {}), 0u) << log.Dump();
        ASSERT_NE(GadgetOf<GeometryGadget>(resource->id), nullptr);
        EXPECT_EQ(StyleOf(*areas[0], resource->id)->renderMode,
                  c.renderModeTaken ? orvo::draw::GeometryStyle::Wires : orvo::draw::GeometryStyle::Solid);
        Choose(panel, "Render mode", 0);
        EXPECT_EQ(StyleOf(*areas[0], resource->id)->renderMode, orvo::draw::GeometryStyle::Points);
        const std::string rewritten = FileBytes(path);
        EXPECT_EQ(rewritten.size(), 140u);
        EXPECT_EQ(WordAt(rewritten, RENDER_MODE_AT), 0);
    }
}

} // namespace
