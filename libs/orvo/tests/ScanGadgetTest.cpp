// The scan module on a started framework: grid images against an independent
// oracle, the standard properties read only at their layouts, the state body,
// the preview's missing source, the camera symbol and the focus.
#include "ModuleTestUtil.h"

#include <orvo/core/Camera.h>
#include <orvo/core/Orvo.h>
#include <orvo/modules/ScanResource.h>

#include <orvo_draw/renderers/GeometryRenderer.h>
#include <orvo_draw/renderers/ImageRenderer.h>

#include <tesk/core/Scan.h>
#include <tesk/core/SpaceDefinition.h>

#include <kbr/tests/support/LogRecorder.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using orvo::modules::ScanGadget;
using orvo::modules::ScanResource;
using Source = ScanResource::GridImageSource;

// One grid sample: the cell it occupies and the values of the three optional properties. MakeScan
// turns the cell into the position (x, y, 1).
struct Point
{
    uint32_t x, y;
    glm::vec3 normal;
    float intensity;
    tesk::Color3f colour;
};

// A scan exposing the readers' way of adding a property of any element size.
class OddScan : public tesk::Scan
{
public:
    using tesk::PointCloud::AddProperty;
};

// The default 7x5 grid has all three properties on. Clearing a flag makes MakeScan leave that
// property array out of the scan entirely.
struct ScanRecipe
{
    glm::uvec2 resolution = glm::uvec2(7, 5);
    std::vector<Point> points;
    bool normals = true, intensities = true, colours = true;
};

// All cells go to AddPointsAt in one call, and the optional arrays are added afterwards. The fill
// loop then writes point i's values at index i, which is the order in which the cells were handed
// over.
OddScan MakeScan(const ScanRecipe& recipe)
{
    OddScan scan;
    scan.SetResolution(recipe.resolution);
    std::vector<glm::uvec2> cells;
    for (const Point& p : recipe.points)
        cells.emplace_back(p.x, p.y);
    // A failed add is recorded as a test failure, but the scan is still built and returned, so
    // later checks run on it.
    EXPECT_NE(scan.AddPointsAt(cells), tesk::Scan::INVALID_INDEX);
    // Each property is added only when its flag is set. A recipe with every flag cleared therefore
    // yields a scan that carries positions only.
    if (recipe.normals)
        scan.AddNormals();
    if (recipe.intensities)
        scan.AddIntensities();
    if (recipe.colours)
        scan.AddColors();
    for (size_t i = 0; i < recipe.points.size(); ++i) {
        const Point& p = recipe.points[i];
        // The position copies the cell coordinates and puts every point on the plane z = 1.
        scan.GetPositions()[i] = glm::vec3(float(p.x), float(p.y), 1.0f);
        if (recipe.normals)
            scan.GetNormals()[i] = p.normal;
        if (recipe.intensities)
            scan.GetIntensities()[i] = p.intensity;
        if (recipe.colours)
            scan.GetColors()[i] = p.colour;
    }
    return scan;
}

// Every third cell left empty; values spread over their ranges.
ScanRecipe HoledRecipe(float intensityLow, float intensityHigh)
{
    // k counts cells in row-major order from 0 to 34. Skipping k % 3 == 1 leaves cells 1, 4, ...,
    // 34 empty, which is 12 holes, so 23 points remain.
    ScanRecipe recipe;
    uint32_t k = 0;
    for (uint32_t y = 0; y < recipe.resolution.y; ++y)
        for (uint32_t x = 0; x < recipe.resolution.x; ++x, ++k) {
            if (k % 3 == 1)
                continue;
            // Because k runs from 0 to 34, dividing by 34 makes t span 0 to 1 across the grid.
            const float t = float(k) / 34.0f;
            Point p;
            p.x = x;
            p.y = y;
            // The z component 0.4 + t is never below 0.4, so the vector is never zero and the
            // normalize call is defined.
            p.normal = glm::normalize(glm::vec3(t - 0.5f, 0.3f - t, 0.4f + t));
            // (k * 7) % 35 is 7 * (k % 5), so it takes only five levels: 0, 7, 14, 21 or 28. For
            // the range 0.2..0.8, k = 0 gives 0.2 and k = 9 gives 0.2 + 0.6 * 28 / 34, about
            // 0.694.
            p.intensity = intensityLow + (intensityHigh - intensityLow) * float((k * 7) % 35) / 34.0f;
            // Red falls as green rises along t, and blue steps through 0, 0.25, 0.5, 0.75 and 1
            // with k % 5.
            p.colour = tesk::Color3f(t, 1.0f - t, float(k % 5) / 4.0f);
            recipe.points.push_back(p);
        }
    return recipe;
}

// The recipe is written in native byte order. The header holds three uint32 values (width, height,
// point count). Each point follows as two uint32 cell coordinates and seven floats, 36 bytes per
// point. The script is handed the input and output paths, and the whole output file comes back as
// one string. The tag names the files, so two calls with the same tag overwrite each other.
std::string OracleImages(const ScanRecipe& recipe, const std::string& tag)
{
    const std::string in = std::string(ORVO_TEST_BINARY_DIR) + "/ScanGadgetTest_" + tag + ".bin";
    const std::string out = in + ".images";
    {
        std::ofstream file(in, std::ios::binary);
        const uint32_t header[3] = {recipe.resolution.x, recipe.resolution.y, uint32_t(recipe.points.size())};
        file.write(reinterpret_cast<const char*>(header), sizeof(header));
        for (const Point& p : recipe.points) {
            const uint32_t xy[2] = {p.x, p.y};
            const float values[7] = {p.normal.x, p.normal.y, p.normal.z, p.intensity, p.colour.r, p.colour.g,
                                     p.colour.b};
            file.write(reinterpret_cast<const char*>(xy), sizeof(xy));
            file.write(reinterpret_cast<const char*>(values), sizeof(values));
        }
    }
    // The single quotes keep each path as one argument to the script.
    const std::string command = "/usr/bin/python3 '" + std::string(ORVO_SOURCE_DIR) +
                                "/libs/orvo/tests/grid_oracle.py' '" + in + "' '" + out + "'";
    // A non-zero exit status counts as a failure. If the script leaves no output file, the string
    // read back is empty, and the caller's size assertion stops the case.
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream file(out, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// A missing image becomes the text "(none)". It never equals oracle bytes, and it stays readable
// in the failure message. Otherwise the string holds width * height * 4 bytes, one four-byte pixel
// per cell.
std::string Bytes(const tesk::Image* image)
{
    if (image == nullptr)
        return "(none)";
    return std::string(reinterpret_cast<const char*>(image->GetData()), image->GetWidth() * image->GetHeight() * 4);
}

class ScanGadgetTest : public orvo_test::ModuleTest
{
};

// The cases cover intensity ranges inside the unit interval, above it and crossing zero. The
// example section then traces single pixels of the intensity image.
TEST_F(ScanGadgetTest, GridImagesEqualTheOracleByteForByte)
{
    StartWithAreas(1);
    struct Case
    {
        const char* what;
        float low, high;
    };
    // 0.2..0.8 spans black to white; 100..200 uses the range 1..200.
    const Case cases[] = {{"unit range", 0.2f, 0.8f}, {"large values", 100.0f, 200.0f}, {"negative", -3.0f, 0.5f}};
    for (const Case& c : cases) {
        const ScanRecipe recipe = HoledRecipe(c.low, c.high);
        const ScanResource resource("scan", MakeScan(recipe));
        const std::string oracle = OracleImages(recipe, "oracle");
        // This size matches HoledRecipe's 7x5 grid only: 7 * 5 cells at 4 bytes each, 140 bytes
        // per image. The oracle must therefore return 560 bytes for its four images.
        const size_t size = 7 * 5 * 4;
        ASSERT_EQ(oracle.size(), 4 * size) << c.what;
        // Sources 0 to 3 are compared in enum order against consecutive 140-byte slices, so the
        // script must emit its images in that same order.
        for (int source = 0; source < 4; ++source)
            EXPECT_EQ(Bytes(resource.GetGridImage(Source(source))), oracle.substr(source * size, size))
                << c.what << ", image " << source;
    }

    // The examples: 0.2 black and 0.8 white; 100 of 100..200 is (100 - 1) / 199.
    ScanRecipe two;
    // A two-cell grid with both normals facing +z. The colours stay at their default values, since
    // only intensity is read below.
    two.resolution = glm::uvec2(2, 1);
    two.points = {{0, 0, glm::vec3(0, 0, 1), 0.2f, {}}, {1, 0, glm::vec3(0, 0, 1), 0.8f, {}}};
    {
        const ScanResource a("a", MakeScan(two));
        EXPECT_EQ(int(a.GetGridImage(Source::Intensities)->GetPixel(0, 0).r), 0);
        EXPECT_EQ(int(a.GetGridImage(Source::Intensities)->GetPixel(1, 0).r), 255);
        two.points[0].intensity = 100.0f;
        two.points[1].intensity = 200.0f;
        const ScanResource b("b", MakeScan(two));
        // 99 / 199 * 255 is about 126.86, which the int cast truncates to 126.
        EXPECT_EQ(int(b.GetGridImage(Source::Intensities)->GetPixel(0, 0).r), int(99.0f / 199.0f * 255.0f));
        // Equal intensities: no range, the value itself is the grey.
        two.points[0].intensity = two.points[1].intensity = 0.5f;
        const ScanResource d("d", MakeScan(two));
        // 0.5 * 255 is 127.5, and truncation gives 127.
        EXPECT_EQ(int(d.GetGridImage(Source::Intensities)->GetPixel(1, 0).r), 127);
    }
}

TEST_F(ScanGadgetTest, StandardPropertiesAreReadOnlyAtTheirLayouts)
{
    StartWithAreas(1);
    ScanRecipe recipe = HoledRecipe(0.0f, 1.0f);
    // With every flag cleared, the scan has positions only. Validity is the only image that can be
    // built from it.
    recipe.normals = recipe.intensities = recipe.colours = false;
    {
        auto plain = orvo::modules::AddScan("plain", MakeScan(recipe));
        EXPECT_NE(plain->GetGridImage(Source::Validity), nullptr);
        for (Source s : {Source::Normals, Source::Intensities, Source::Colors})
            EXPECT_EQ(plain->GetGridImage(s), nullptr);
        orvo::GuiStylingPanel& panel = Select(plain->id);
        // Choosing a preview position is what shows the source combobox. With no standard property
        // present, it offers a single entry.
        Choose(panel, "Grid Image Preview", 1);
        zelm::Combobox* sources = Combo(panel, "Image Data Source");
        ASSERT_NE(sources, nullptr);
        EXPECT_EQ(sources->getItemCount(), 1u);
    }

    // "normals" of one float, "intensities" of three, "colors" of two floats:
    // no image for any and each reported once, nothing read past a buffer.
    OddScan odd = MakeScan(recipe);
    // The odd properties are attached to a copy made before the resource exists, so the resource
    // sees them only when it reads its scan.
    odd.AddProperty("normals", sizeof(float));
    odd.AddProperty("intensities", 3 * sizeof(float));
    odd.AddProperty("colors", 2 * sizeof(float));
    // The recorder starts just before the resource is constructed. It therefore counts the
    // messages from that construction alone.
    orvo_test::LogRecorder log;
    const ScanResource resource("odd", odd);
    for (Source s : {Source::Normals, Source::Intensities, Source::Colors})
        EXPECT_EQ(resource.GetGridImage(s), nullptr);
    // Exactly one error per name is expected. A count of two would mean the layout check ran more
    // than once for the same property.
    for (const char* name : {"normals", "intensities", "colors"})
        EXPECT_EQ(log.CountContaining(utils::LogEntry::Type::Error, {"No " + std::string(name) + " image"}), 1u)
            << log.Dump();
    // Neither coloring nor float data may come from properties that were rejected.
    EXPECT_FALSE(resource.IsColoringAvailable());
    EXPECT_FALSE(resource.HasFloatData());
}

TEST_F(ScanGadgetTest, StateBodyDecodesAndMissingSourceIsReportedOnEachUpdate)
{
    StartWithAreas(1);
    ScanRecipe recipe = HoledRecipe(0.0f, 1.0f);
    // With colours left out, the stored source 3 has nothing to show when the state is read back
    // later.
    recipe.colours = false;
    auto resource = orvo::modules::AddScan("scan", MakeScan(recipe));
    Select(resource->id);
    auto gadget = GadgetOf<ScanGadget>(resource->id);
    ASSERT_NE(gadget, nullptr);
    // Source 3 with preview position 4 is saved, and both numbers must appear in the decoded body.
    gadget->imageDataSource = 3;
    gadget->previewPosition = 4;
    ASSERT_TRUE(gadget->SaveState());
    const std::string path = StateFile("ScanResource", 0);
    // The saved body must be exactly 144 bytes long.
    ASSERT_EQ(FileBytes(path).size(), 144u);
    const std::string command = "/usr/bin/python3 '" + std::string(ORVO_SOURCE_DIR) +
                                "/libs/orvo/tests/state_body.py' scan '" + path + "' 2>&1";
    std::string decoded;
    // The loop reads the pipe until fread returns zero. If popen fails, decoded stays empty and
    // the find checks below fail.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
            decoded.append(buffer, n);
        pclose(pipe);
    }
    EXPECT_NE(decoded.find("scan_version 0\nimage_data_source 3\npreview_position 4\n"), std::string::npos)
        << decoded;
    EXPECT_NE(decoded.find("point_size 1.0\n"), std::string::npos) << decoded;

    // A new gadget reads the file: colours were stored, this scan has none.
    orvo_test::LogRecorder log;
    areas[0]->gadgetManager->Remove(resource->id);
    // Selecting after Remove yields a fresh gadget, which takes its settings from the saved file.
    Select(resource->id);
    auto again = GadgetOf<ScanGadget>(resource->id);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->imageDataSource, 3);
    EXPECT_EQ(again->previewPosition, 4);
    const std::string message = "Error occurred in film preview, there is no data for film source colors.";
    // One report is expected while the new gadget is being set up.
    EXPECT_EQ(log.Count(utils::LogEntry::Type::Error, message, ""), 1u) << log.Dump();
    // Each resize reports the missing source once more: one at creation plus two resizes gives 3.
    // The preview stays hidden throughout.
    again->ViewResized(100, 100, 0);
    again->ViewResized(120, 100, 0);
    EXPECT_EQ(log.Count(utils::LogEntry::Type::Error, message, ""), 3u) << log.Dump();
    EXPECT_FALSE(again->previewStyle->visible);
}

TEST_F(ScanGadgetTest, CameraSymbolAndFocus)
{
    StartWithAreas(1);
    OddScan scan = MakeScan(HoledRecipe(0.0f, 1.0f));
    // The camera is placed away from the grid, which lies on z = 1, so the distance used for the
    // symbol's size is not zero.
    scan.SetCameraPosition(glm::vec3(3.0f, -2.0f, 10.0f));
    auto resource = orvo::modules::AddScan("scan", scan);
    Select(resource->id);
    auto gadget = GadgetOf<ScanGadget>(resource->id);
    ASSERT_NE(gadget, nullptr);
    ASSERT_NE(gadget->cameraStyle, nullptr);
    const tesk::Transform& t = gadget->cameraStyle->transform;
    EXPECT_EQ(t.GetPosition(), glm::vec3(3.0f, -2.0f, 10.0f));
    const float distance = glm::distance(glm::vec3(3.0f, -2.0f, 10.0f), resource->GetCenterOfMass());
    // The symbol is scaled by a fifth of the distance from the scan camera to the centre of mass.
    // The equal x and z checks show the scaling is uniform in those axes.
    EXPECT_NEAR(t.GetScaling().x, 0.2f * distance, 1e-5f);
    EXPECT_EQ(t.GetScaling().x, t.GetScaling().z);
    const glm::quat q = glm::quat_cast(scan.GetCameraBasis(utils::TESK_CAMERA_SPACE));
    // q and -q describe the same rotation, so the test takes the absolute dot product and requires
    // it to be 1.
    EXPECT_NEAR(std::abs(glm::dot(t.GetRotation(), q)), 1.0f, 1e-5f);
    EXPECT_EQ(utils::TESK_CAMERA_SPACE.id, "TESK Camera");

    glm::vec3 target(0.0f), position(0.0f);
    // The gadget's own focus writes the centre of mass as the target and the scanner position as
    // the camera position.
    EXPECT_TRUE(gadget->FocusCamera(target, position));
    EXPECT_EQ(target, resource->GetCenterOfMass());
    EXPECT_EQ(position, glm::vec3(3.0f, -2.0f, 10.0f));
}

} // namespace

namespace {

TEST_F(ScanGadgetTest, PreviewPlacementByPosition)
{
    StartWithAreas(1);
    auto resource = orvo::modules::AddScan("scan", MakeScan(HoledRecipe(0.0f, 1.0f)));
    orvo::GuiStylingPanel& panel = Select(resource->id);
    auto gadget = GadgetOf<ScanGadget>(resource->id);
    ASSERT_NE(gadget, nullptr);
    // The preview starts hidden, and the source combobox takes no height until a position is
    // chosen.
    EXPECT_FALSE(gadget->previewStyle->visible);
    EXPECT_EQ(ShownHeight(panel, "Image Data Source"), 0.0f);
    Choose(panel, "Grid Image Preview", 1);
    Choose(panel, "Image Data Source", 3);
    EXPECT_EQ(gadget->imageDataSource, 3);

    struct Case
    {
        int position;
        bool right, bottom;
    };
    // Positions 1 to 4 are the four corners, read as left or right and top or bottom.
    const Case cases[] = {{1, false, false}, {2, true, false}, {3, false, true}, {4, true, true}};
    for (const Case& c : cases) {
        Choose(panel, "Grid Image Preview", c.position);
        const orvo::draw::ProjectionParams params = gadget->GetProjectionParams();
        const glm::uvec2 size = gadget->previewRenderer->GetPixelSize(*gadget->previewStyle, params);
        EXPECT_GT(size.x, 0u);
        EXPECT_TRUE(gadget->previewStyle->visible) << c.position;
        EXPECT_TRUE(gadget->previewStyle->placementByTransform) << c.position;
        EXPECT_FALSE(gadget->previewStyle->nearestFiltering) << c.position;
        // For position 4 in a W x H view the origin is (W - size.x - 10, H - size.y - 10).
        // Position 1 gives (10, 10).
        const glm::vec3 want(c.right ? params.width - float(size.x) - 10.0f : 10.0f,
                             c.bottom ? params.height - float(size.y) - 10.0f : 10.0f, 0.0f);
        EXPECT_EQ(gadget->previewStyle->transform.GetPosition(), want) << c.position;
        EXPECT_GT(ShownHeight(panel, "Image Data Source"), 0.0f) << c.position;
        // The bottom-right screenshot is only written, after a 200 ms settle. Nothing compares it.
        if (c.position == 4) {
            orvo_test::Settle(200);
            orvo_test::CaptureWindow("ScanGadgetTest_preview_bottom_right");
        }
    }
    // Position 5 fills the view: it is placed without the transform and drawn with nearest
    // filtering. Position 0 hides the preview and collapses the combobox again.
    Choose(panel, "Grid Image Preview", 5);
    EXPECT_TRUE(gadget->previewStyle->visible);
    EXPECT_FALSE(gadget->previewStyle->placementByTransform);
    EXPECT_TRUE(gadget->previewStyle->nearestFiltering);
    Choose(panel, "Grid Image Preview", 0);
    EXPECT_FALSE(gadget->previewStyle->visible);
    EXPECT_EQ(ShownHeight(panel, "Image Data Source"), 0.0f);
}

} // namespace

namespace {

TEST_F(ScanGadgetTest, DisplayCameraIsNotStoredSoARecreatedGadgetShowsIt)
{
    StartWithAreas(1);
    auto resource = orvo::modules::AddScan("scan", MakeScan(HoledRecipe(0.0f, 1.0f)));
    orvo::GuiStylingPanel& panel = Select(resource->id);
    auto gadget = GadgetOf<ScanGadget>(resource->id);
    ASSERT_NE(gadget, nullptr);
    EXPECT_TRUE(gadget->cameraStyle->visible);
    // Clearing the box hides the symbol. Saving the state afterwards must not carry that choice
    // over to the next gadget.
    Tick(panel, "Display Camera", false);
    EXPECT_FALSE(gadget->cameraStyle->visible);
    ASSERT_TRUE(gadget->SaveState());
    areas[0]->gadgetManager->Remove(resource->id);
    Select(resource->id);
    auto again = GadgetOf<ScanGadget>(resource->id);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->cameraStyle->visible);
}

} // namespace

namespace {

// Gadgets rebuilt on the announcement must see the whole new scan.
TEST_F(ScanGadgetTest, UpdateDataAnnouncesOnceAfterEveryMemberIsNew)
{
    // The subscription is made before UpdateData, and the callback records what the resource
    // reports at the moment of each announcement.
    StartWithAreas(1);
    auto resource = orvo::modules::AddScan("scan", MakeScan(HoledRecipe(0.0f, 1.0f)));
    ScanRecipe small;
    small.resolution = glm::uvec2(3, 2);
    small.points = {{0, 0, glm::vec3(0, 0, 1), 0.5f, {}}, {2, 1, glm::vec3(0, 1, 0), 0.25f, {}}};
    std::vector<std::string> seen;
    int owner = 0;
    orvo::Engine::Instance().Subscribe(&owner, 1, [&](const void* argument) {
        const auto* id = static_cast<const orvo::ResourceId*>(argument);
        // Announcements about other resources are ignored.
        if (*id == resource->id)
            seen.push_back(std::to_string(resource->GetResolution().x) + "x" +
                           std::to_string(resource->GetResolution().y) + " " +
                           std::to_string(resource->GetPointCount()) + " " +
                           std::to_string(resource->GetGridImage(Source::Validity)->GetWidth()));
    });
    resource->UpdateData(MakeScan(small));
    // Unsubscribing by the owner address removes the callback before the locals it captures go out
    // of scope.
    orvo::Engine::Instance().Unsubscribe(&owner);
    // A single entry proves exactly one announcement. Its validity width of 3 shows the image was
    // rebuilt before the announcement went out.
    EXPECT_EQ(seen, std::vector<std::string>{"3x2 2 3"});
}

} // namespace

namespace {

// The preview's drawn pixels: each filled cell of the colours image at the
// centre of its place in the corner, w x h from GetPixelSize and 10 pixels
// from the edges; maximized, the image fitted and centred, each cell one
// flat colour up to its edges (nearest filtering).
TEST_F(ScanGadgetTest, PreviewPixelsInEachCornerAndMaximized)
{
    StartWithAreas(1);
    auto resource = orvo::modules::AddScan("scan", MakeScan(HoledRecipe(0.0f, 1.0f)));
    orvo::GuiStylingPanel& panel = Select(resource->id);
    auto gadget = GadgetOf<ScanGadget>(resource->id);
    ASSERT_NE(gadget, nullptr);
    // Panels and axes are hidden so that nothing but the preview covers the pixels being sampled.
    HidePanels();
    orvo::SetAxesVisible(0, false);
    Choose(panel, "Grid Image Preview", 1);
    Choose(panel, "Image Data Source", 3);
    // The expected colours are read from the very image the preview draws.
    const tesk::Image& image = *resource->GetGridImage(Source::Colors);
    const int columns = int(image.GetWidth()), rows = int(image.GetHeight());

    // The texel colour at texel coordinates (u, v) as the filter gives it:
    // nearest, or linear between texel centres, clamped at the edges. Holes
    // hold black.
    auto filtered = [&](float u, float v, bool nearest) {
        auto at = [&](int i, int j) {
            const tesk::Color4b& c = image.GetPixel(std::clamp(i, 0, columns - 1), std::clamp(j, 0, rows - 1));
            return glm::vec3(c.r, c.g, c.b);
        };
        if (nearest)
            return at(int(std::floor(u)), int(std::floor(v)));
        // Texel centres sit at index + 0.5. For u = 1.0, x is 0.5, i is 0 and fx is 0.5, giving
        // half of texel 0 and half of texel 1. The clamping in at repeats the border texels beyond
        // the edges.
        const float x = u - 0.5f, y = v - 0.5f;
        const int i = int(std::floor(x)), j = int(std::floor(y));
        const float fx = x - float(i), fy = y - float(j);
        return glm::mix(glm::mix(at(i, j), at(i + 1, j), fx), glm::mix(at(i, j + 1), at(i + 1, j + 1), fx), fy);
    };
    // Pixels at spots f of every filled cell of the image drawn over
    // origin + size, against the filtered texels at the pixels' centres.
    auto expectCells = [&](const orvo_test::Capture& capture, glm::vec2 origin, glm::vec2 size,
                           const std::vector<float>& spots, bool nearest, const std::string& what) {
        const orvo::draw::ProjectionParams params = gadget->GetProjectionParams();
        int checked = 0, wrong = 0;
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < columns; ++i) {
                // Zero alpha marks a hole, and holes are not sampled.
                if (image.GetPixel(i, j).a == 0)
                    continue;
                for (float fx : spots)
                    for (float fy : spots) {
                        // The spot f of cell i maps into the drawn rectangle. With origin.x 10,
                        // size.x 70, seven columns, i = 2 and f = 0.5, x is 10 + 70 * 2.5 / 7 =
                        // 35.
                        const int x = int(origin.x + size.x * (float(i) + fx) / float(columns));
                        const int y = int(origin.y + size.y * (float(j) + fy) / float(rows));
                        // The view area's own button sits in its top-right corner.
                        if (x > int(params.width) - 32 && y < 32)
                            continue;
                        ++checked;
                        // Placement to within a pixel: the filtered colour
                        // anywhere up to a pixel from the pixel's centre.
                        const glm::ivec3 got = capture.At(params.left + x, params.top + y);
                        glm::vec3 want(-1.0f);
                        float best = 1e9f;
                        // Twenty-five offsets within a pixel of the centre are tried, and the
                        // closest filtered colour is kept. A sub-pixel shift in placement
                        // therefore passes.
                        for (float dx : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f})
                            for (float dy : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f}) {
                                const glm::vec3 c =
                                    filtered((float(x) + 0.5f + dx - origin.x) / size.x * float(columns),
                                             (float(y) + 0.5f + dy - origin.y) / size.y * float(rows), nearest);
                                if (glm::length(glm::vec3(got) - c) < best) {
                                    best = glm::length(glm::vec3(got) - c);
                                    want = c;
                                }
                            }
                        // The short-circuit means wrong is counted only for misses beyond a colour
                        // distance of 3, and only the first five misses are printed.
                        if (best > 3.0f && wrong++ < 5)
                            ADD_FAILURE() << what << ": cell " << i << "," << j << " at " << x << "," << y << ": "
                                          << got.r << " " << got.g << " " << got.b << " vs " << want.r << " "
                                          << want.g << " " << want.b << ", size " << size.x << "x" << size.y << " ("
                                          << capture.png << ")";
                    }
            }
        // The threshold leaves room for samples skipped under the button, out of HoledRecipe's 23
        // filled cells.
        EXPECT_GE(checked, 18) << what;
    };

    struct Case
    {
        int position;
        bool right, bottom;
    };
    const Case cases[] = {{1, false, false}, {2, true, false}, {3, false, true}, {4, true, true}};
    for (const Case& c : cases) {
        Choose(panel, "Grid Image Preview", c.position);
        const orvo::draw::ProjectionParams params = gadget->GetProjectionParams();
        const glm::uvec2 size = gadget->previewRenderer->GetPixelSize(*gadget->previewStyle, params);
        const glm::vec2 origin(c.right ? params.width - float(size.x) - 10.0f : 10.0f,
                               c.bottom ? params.height - float(size.y) - 10.0f : 10.0f);
        const orvo_test::Capture capture =
            orvo_test::CaptureRgb("ScanGadgetTest_preview_" + std::to_string(c.position));
        ASSERT_GT(capture.width, 0) << capture.png;
        // In the corners, one centre spot per cell is checked with linear filtering, matching the
        // preview's setting there.
        expectCells(capture, origin, glm::vec2(size), {0.5f}, false, "position " + std::to_string(c.position));
    }

    Choose(panel, "Grid Image Preview", 5);
    const orvo::draw::ProjectionParams params = gadget->GetProjectionParams();
    // With seven columns and five rows, an 800x500 view gives a scale of min(114.3, 100) = 100.
    // The fitted size is then 700x500 and the origin is (50, 0).
    const float scale = std::min(params.width / float(columns), params.height / float(rows));
    const glm::vec2 fitted(float(columns) * scale, float(rows) * scale);
    const glm::vec2 origin = (glm::vec2(params.width, params.height) - fitted) / 2.0f;
    const orvo_test::Capture capture = orvo_test::CaptureRgb("ScanGadgetTest_preview_maximized");
    ASSERT_GT(capture.width, 0) << capture.png;
    // Near a cell's edges linear filtering would blend in the neighbour.
    expectCells(capture, origin, fitted, {0.08f, 0.5f, 0.92f}, true, "maximized");
}

// Yellowish pixels, the camera symbol's colour under any lighting.
int YellowPixels(const orvo_test::Capture& capture)
{
    int count = 0;
    for (int y = 0; y < capture.height; ++y)
        for (int x = 0; x < capture.width; ++x) {
            const glm::ivec3 c = capture.At(x, y);
            // The comparison yields a bool, which adds 1 or 0 to the count.
            count += c.r > 120 && c.g > 100 && c.r > c.b + 80 && c.g > c.b + 60 && std::abs(c.r - c.g) < 70;
        }
    return count;
}

// The symbol drawn, hidden when "Display Camera" is cleared, and drawn again
// by a gadget made anew, since the box is not stored.
TEST_F(ScanGadgetTest, CameraSymbolOnScreenFollowsDisplayCamera)
{
    StartWithAreas(1);
    OddScan scan = MakeScan(HoledRecipe(0.0f, 1.0f));
    scan.SetCameraPosition(glm::vec3(3.0f, -2.0f, 10.0f));
    auto resource = orvo::modules::AddScan("scan", scan);
    orvo::GuiStylingPanel& panel = Select(resource->id);
    auto gadget = GadgetOf<ScanGadget>(resource->id);
    ASSERT_NE(gadget, nullptr);
    HidePanels();
    orvo::SetSidebarVisible(0, false);
    orvo::SetAxesVisible(0, false);
    // Looking at the scan's camera from beside the scan.
    orvo::Camera::Pose pose;
    // The view looks at the scanner position from an offset of (12, 6, 12), so the symbol is in
    // view.
    pose.target = glm::vec3(3.0f, -2.0f, 10.0f);
    pose.position = glm::vec3(3.0f, -2.0f, 10.0f) + glm::vec3(12.0f, 6.0f, 12.0f);
    pose.up = glm::vec3(0.0f, 1.0f, 0.0f);
    gadget->GetCamera()->SetPose(pose);

    const orvo_test::Capture shown = orvo_test::CaptureRgb("ScanGadgetTest_camera_shown");
    ASSERT_GT(shown.width, 0) << shown.png;
    EXPECT_GT(YellowPixels(shown), 50) << shown.png;
    Tick(panel, "Display Camera", false);
    orvo::Engine::Instance().state.redraw = true;
    const orvo_test::Capture hidden = orvo_test::CaptureRgb("ScanGadgetTest_camera_hidden");
    ASSERT_GT(hidden.width, 0) << hidden.png;
    EXPECT_EQ(YellowPixels(hidden), 0) << hidden.png;

    ASSERT_TRUE(gadget->SaveState());
    areas[0]->gadgetManager->Remove(resource->id);
    // Create makes a new gadget, and its camera is given the same pose so that the three captures
    // are comparable.
    ASSERT_TRUE(areas[0]->gadgetManager->Create(resource->id));
    GadgetOf<ScanGadget>(resource->id)->GetCamera()->SetPose(pose);
    orvo::Engine::Instance().state.redraw = true;
    const orvo_test::Capture again = orvo_test::CaptureRgb("ScanGadgetTest_camera_again");
    ASSERT_GT(again.width, 0) << again.png;
    // The display box is not stored, so the recreated gadget draws the symbol again even though it
    // was cleared before saving.
    EXPECT_GT(YellowPixels(again), 50) << again.png;
}

// Focusing through the framework puts the view camera where the scanner
// stood, looking at the scan's centre; the basis is the one of "TESK Camera"
// as the table of standard spaces gives it.
TEST_F(ScanGadgetTest, FocusPutsTheViewAtTheScanCamera)
{
    StartWithAreas(1);
    OddScan scan = MakeScan(HoledRecipe(0.0f, 1.0f));
    scan.SetCameraPosition(glm::vec3(3.0f, -2.0f, 10.0f));
    auto resource = orvo::modules::AddScan("scan", scan);
    ASSERT_TRUE(areas[0]->gadgetManager->Create(resource->id));
    // Focusing goes through the framework for area 0. The pose is then polled over frames until it
    // reaches the scanner position and the centre of mass.
    ASSERT_TRUE(orvo::FocusCamera(resource->id, 0));
    const orvo::Camera* camera = areas[0]->gadgetManager->camera.get();
    const glm::vec3 centre = resource->GetCenterOfMass();
    ASSERT_TRUE(orvo_test::UpdateUntil(
        [&] {
            const orvo::Camera::Pose pose = camera->GetPose();
            return glm::distance(pose.position, glm::vec3(3.0f, -2.0f, 10.0f)) < 1e-4f &&
                   glm::distance(pose.target, centre) < 1e-4f;
        }))
        << "at " << camera->GetPose().position.x << " " << camera->GetPose().position.y << " "
        << camera->GetPose().position.z;

    // The table entry must match the header's constant field by field. The final check ties the
    // module's basis to that entry.
    const auto found = utils::STANDARD_SPACES.find("TESK Camera");
    ASSERT_NE(found, utils::STANDARD_SPACES.end());
    const utils::SpaceDefinition& space = found->second;
    EXPECT_EQ(space.id, utils::TESK_CAMERA_SPACE.id);
    EXPECT_EQ(space.up, utils::TESK_CAMERA_SPACE.up);
    EXPECT_EQ(space.forward, utils::TESK_CAMERA_SPACE.forward);
    EXPECT_EQ(space.handedness, utils::TESK_CAMERA_SPACE.handedness);
    EXPECT_EQ(space.category, utils::TESK_CAMERA_SPACE.category);
    EXPECT_EQ(space.units, utils::TESK_CAMERA_SPACE.units);
    // The module's own copy of the header's space gave the same basis.
    EXPECT_EQ(resource->GetCameraBasis(), scan.GetCameraBasis(space));
}

} // namespace

namespace {

// A window made smaller takes the colour bar, its labels and the preview with
// the view area by the next frame: each sits on the new viewport's edges.
TEST_F(ScanGadgetTest, ShrunkWindowMovesBarLabelsAndPreview)
{
    StartWithAreas(1);
    auto resource = orvo::modules::AddScan("scan", MakeScan(HoledRecipe(0.0f, 1.0f)));
    orvo::GuiStylingPanel& panel = Select(resource->id);
    auto gadget = GadgetOf<ScanGadget>(resource->id);
    ASSERT_NE(gadget, nullptr);
    // Colour source 3 shows the colour bar, and position 4 puts the preview bottom-right, so all
    // three items move with the view.
    Choose(panel, "Color source", 3);
    Choose(panel, "Grid Image Preview", 4);
    ASSERT_TRUE(gadget->previewStyle->visible);
    // Frames run before the resize, as they do while the user looks.
    ASSERT_TRUE(orvo_test::UpdateUntil([&] { return gadget->barPlaced != 0; }));
    ASSERT_TRUE(gadget->colorBarStyle->visible);

    const kbr::Window& window = *orvo::Engine::Instance().state.window;
    const int width = window.GetWidth() * 2 / 3, height = window.GetHeight() * 2 / 3;
    const float oldWidth = gadget->GetProjectionParams().width;
    const std::string id = orvo_test::FindFrameworkWindows();
    ASSERT_FALSE(id.empty());
    // With --sync, xdotool waits for the resize before returning. The test then polls until the
    // view area itself reports a new width.
    kbr_test::RunCommand("xdotool windowsize --sync " + id + " " + std::to_string(width) + " " +
                         std::to_string(height));
    ASSERT_TRUE(orvo_test::UpdateUntil([&] { return gadget->GetProjectionParams().width != oldWidth; }));
    // One more frame lets the placements follow the new size.
    orvo::Update();

    const orvo::draw::ProjectionParams params = gadget->GetProjectionParams();
    const float W = params.width, H = params.height;
    ASSERT_LT(W, oldWidth);
    // For a 600x400 view the bar sits at (0, 385) with scale (50, 15), the label row is 380, and
    // the label columns are 5, 300 and 595.
    EXPECT_EQ(gadget->colorBarStyle->transform.GetPosition(), glm::vec3(0.0f, H - 15.0f, 0.0f));
    EXPECT_EQ(gadget->colorBarStyle->transform.GetScaling(), glm::vec3(W / 12.0f, 15.0f, 0.0f));
    EXPECT_EQ(gadget->labelRow, int(H - 15.0f) - 5);
    EXPECT_EQ(gadget->labelColumns, (std::array<int, 3>{5, int(W) / 2, int(W) - 5}));
    const glm::uvec2 size = gadget->previewRenderer->GetPixelSize(*gadget->previewStyle, params);
    // The preview is back in the bottom-right corner, 10 pixels from both edges of the smaller
    // view.
    EXPECT_EQ(gadget->previewStyle->transform.GetPosition(),
              glm::vec3(W - float(size.x) - 10.0f, H - float(size.y) - 10.0f, 0.0f));
}

} // namespace
