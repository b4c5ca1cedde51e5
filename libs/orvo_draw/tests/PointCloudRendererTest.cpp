// Point cloud renderer through the real render system: each point's pixel is
// predicted from the scene's ProjectionParams; unlit colours are exact.

#include "Draw3D.h"

#include <orvo_draw/Light.h>
#include <orvo_draw/renderers/PointCloudRenderer.h>

#include <kbr/ArrayObject.h>
#include <kbr/Queries.h>
#include <kbr/tests/support/LogRecorder.h>
#include <tesk/core/PointCloud.h>

#include <glbinding/gl/gl.h>

#include <gtest/gtest.h>

#include <random>

using namespace gl;
using namespace orvo::draw;
using namespace orvo_draw_test;

namespace {

class PointCloudRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kbr_test::GetWindow();
        kbr::GetError();
    }
};


std::shared_ptr<PointCloudStyle> UnlitPoints(float size, uint32_t colorSource)
{
    auto style = std::make_shared<PointCloudStyle>();
    style->material.useLighting = false;
    style->material.color = tesk::Color3f(tesk::Color3b(200, 200, 200));
    style->pointSize = size;
    style->colorSource = colorSource;
    return style;
}

// The point of the plane z = 0 that the camera of a default frame shows at
// the centre of pixel (x, y): a rasteriser may round a point or a line that
// lies on a pixel border either way, never one at a pixel's centre.
glm::vec3 AtPixelCentre(int x, int y)
{
    static const Frame3D* frame = new Frame3D();
    const orvo::draw::ProjectionParams params = frame->scene->GetProjectionParams();
    const glm::vec3 eye = frame->scene->GetCamera()->GetPosition();
    const glm::vec3 ray = params.CastRay(params.AbsoluteScreenToClipCoords(glm::vec2(x + 0.5f, y + 0.5f)));
    return eye + ray * (-eye.z / ray.z);
}

// Points on a 5 x 4 grid of pixels 17 apart in z = 0, each with its own colour.
tesk::PointCloud GridCloud(bool withColours, bool withNormals = false)
{
    tesk::PointCloud cloud;
    cloud.Resize(20);
    if (withColours)
        cloud.AddColors();
    if (withNormals)
        cloud.AddNormals();
    auto positions = cloud.View<glm::vec3>(tesk::PointCloud::POSITIONS);
    for (int i = 0; i < 20; ++i)
    {
        positions[i] = AtPixelCentre(12 + 17 * (i % 5), 20 + 17 * (i / 5));
        if (withColours)
            cloud.View<tesk::Color3f>(tesk::PointCloud::COLORS)[i] =
                tesk::Color3f(tesk::Color3b(uint8_t(10 * i + 5), uint8_t(250 - 10 * i), uint8_t(100 + i)));
        if (withNormals)
            cloud.View<glm::vec3>(tesk::PointCloud::NORMALS)[i] = glm::vec3(1.0f, 0.0f, 0.0f);
    }
    return cloud;
}

glm::u8vec4 Expected(const tesk::Color3f& c)
{
    const tesk::Color3b b(c);
    return Rgb(b.r, b.g, b.b);
}

// How many points of the cloud show exactly their colour at their predicted pixel.
size_t PointsAtTheirPixels(const Frame3D& frame, const kbr_test::Image& image, const tesk::PointCloud& cloud,
                           const std::vector<tesk::Color3f>& colours)
{
    size_t hits = 0;
    for (uint32_t i = 0; i < cloud.GetSize(); ++i)
    {
        const glm::ivec2 p = frame.Pixel(cloud.GetPositions()[i]);
        hits += image.At(p.x, p.y) == Expected(colours[i]);
    }
    return hits;
}

std::vector<tesk::Color3f> ColoursOf(const tesk::PointCloud& cloud)
{
    return std::vector<tesk::Color3f>(cloud.GetColors(), cloud.GetColors() + cloud.GetSize());
}


TEST_F(PointCloudRendererTest, EachPointShowsItsColourAtItsPixel)
{
    const tesk::PointCloud cloud = GridCloud(true);
    for (float size : {1.0f, 4.0f})
    {
        Frame3D frame;
        auto renderer = std::make_shared<PointCloudRenderer>(cloud);
        EXPECT_EQ(renderer->GetPointCount(), 20u);
        frame.Add(renderer, UnlitPoints(size, 3));
        const kbr_test::Image image = frame.Render();
        kbr_test::SaveForViewing(image, "size" + std::to_string(int(size)));
        EXPECT_EQ(PointsAtTheirPixels(frame, image, cloud, ColoursOf(cloud)), 20u) << size;
        // A point covers size x size pixels and nothing else is drawn.
        EXPECT_EQ(image.Count(Background()), size_t(Frame3D::W * Frame3D::H - 20 * int(size * size))) << size;
        EXPECT_EQ(kbr::GetError(), "");
    }
}

TEST_F(PointCloudRendererTest, SetColorsReplacesTheColoursOrThrowsAndKeepsThem)
{
    const tesk::PointCloud cloud = GridCloud(false);
    Frame3D frame;
    auto renderer = std::make_shared<PointCloudRenderer>(cloud);
    frame.Add(renderer, UnlitPoints(2.0f, 3));
    std::vector<tesk::Color3f> first(20), second(20);
    for (int i = 0; i < 20; ++i)
    {
        first[i] = tesk::Color3f(tesk::Color3b(uint8_t(12 * i), 30, 200));
        second[i] = tesk::Color3f(tesk::Color3b(250, uint8_t(11 * i), 9));
    }
    // A cloud without colours gets its colour buffer at the first call.
    renderer->SetColors(first);
    EXPECT_EQ(PointsAtTheirPixels(frame, frame.Render(), cloud, first), 20u);
    renderer->SetColors(second);
    EXPECT_EQ(PointsAtTheirPixels(frame, frame.Render(), cloud, second), 20u);
    for (size_t count : {19u, 21u})
    {
        try
        {
            renderer->SetColors(std::vector<tesk::Color3f>(count, first[0]));
            ADD_FAILURE() << "no exception for " << count;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(),
                         "Setting point cloud colors: number of colors does not match number of points.");
        }
    }
    EXPECT_EQ(PointsAtTheirPixels(frame, frame.Render(), cloud, second), 20u);
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(PointCloudRendererTest, ResetFollowsTheColoursOfEachCloud)
{
    // With colours, then without (material colour, colour source 3 shows
    // the attribute's default), then with again; SetColors then lands in the
    // new array's buffer.
    const tesk::PointCloud coloured = GridCloud(true);
    const tesk::PointCloud plain = GridCloud(false);
    Frame3D frame;
    auto renderer = std::make_shared<PointCloudRenderer>(coloured);
    frame.Add(renderer, UnlitPoints(2.0f, 3));
    EXPECT_EQ(PointsAtTheirPixels(frame, frame.Render(), coloured, ColoursOf(coloured)), 20u);
    renderer->Reset(plain);
    EXPECT_EQ(PointsAtTheirPixels(frame, frame.Render(), coloured, ColoursOf(coloured)), 0u);
    renderer->Reset(coloured);
    EXPECT_EQ(PointsAtTheirPixels(frame, frame.Render(), coloured, ColoursOf(coloured)), 20u);
    std::vector<tesk::Color3f> other(20, tesk::Color3f(tesk::Color3b(1, 2, 3)));
    renderer->SetColors(other);
    EXPECT_EQ(PointsAtTheirPixels(frame, frame.Render(), coloured, other), 20u);
    renderer->Reset(plain);
    renderer->SetColors(ColoursOf(coloured));
    EXPECT_EQ(PointsAtTheirPixels(frame, frame.Render(), coloured, ColoursOf(coloured)), 20u);
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(PointCloudRendererTest, EmptyAndUnsetRenderersDrawNothing)
{
    Frame3D frame;
    auto unset = std::make_shared<PointCloudRenderer>();
    EXPECT_EQ(unset->GetPointCount(), 0u);
    // Before any Reset only an empty list matches the count of 0.
    EXPECT_NO_THROW(unset->SetColors({}));
    EXPECT_THROW(unset->SetColors({tesk::Color3f()}), std::runtime_error);
    auto empty = std::make_shared<PointCloudRenderer>(tesk::PointCloud());
    EXPECT_EQ(empty->GetPointCount(), 0u);
    auto style = UnlitPoints(4.0f, 0);
    style->showNormals = true;
    frame.Add(unset, style);
    frame.Add(empty, style);
    const kbr_test::Image image = frame.Render();
    EXPECT_EQ(image.Count(Background()), size_t(Frame3D::W * Frame3D::H));
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(PointCloudRendererTest, NormalsAreLinesOfTheirLengthAndColour)
{
    const tesk::PointCloud cloud = GridCloud(false, true);
    Frame3D frame;
    auto renderer = std::make_shared<PointCloudRenderer>(cloud);
    auto style = UnlitPoints(1.0f, 0);
    style->showNormals = true;
    style->normalsLength = 0.3f;
    style->normalsColor = tesk::Color3f(tesk::Color3b(255, 230, 0));
    frame.Add(renderer, style);
    const kbr_test::Image image = frame.Render();
    kbr_test::SaveForViewing(image, "normals");
    const glm::u8vec4 yellow = Rgb(255, 230, 0);
    for (uint32_t i = 0; i < cloud.GetSize(); ++i)
    {
        const glm::vec3 p = cloud.GetPositions()[i];
        // Along the segment, and not beyond its end.
        EXPECT_TRUE(ColourNear(image, frame.Pixel(p + glm::vec3(0.15f, 0, 0)), yellow, 0)) << i;
        EXPECT_TRUE(ColourNear(image, frame.Pixel(p + glm::vec3(0.27f, 0, 0)), yellow, 0)) << i;
        EXPECT_FALSE(ColourNear(image, frame.Pixel(p + glm::vec3(0.36f, 0, 0)), yellow, 1)) << i;
        EXPECT_FALSE(ColourNear(image, frame.Pixel(p + glm::vec3(-0.06f, 0, 0)), yellow, 1)) << i;
    }

    // A cloud without normals still draws its points and raises no error.
    renderer->Reset(GridCloud(false));
    const kbr_test::Image plain = frame.Render();
    EXPECT_EQ(plain.Count(yellow), 0u);
    EXPECT_EQ(plain.Count(Rgb(200, 200, 200)), 20u);
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(PointCloudRendererTest, PropertiesOfAnotherLayoutAreConvertedOrLeftOut)
{
    // "colors" of four floats lose their alpha; "normals" of one float and
    // "uvs" of three are left out with a logged reason, not read past their end.
    tesk::PointCloud cloud = GridCloud(false);
    cloud.AddProperty(tesk::PointCloud::COLORS, tesk::DataType::Vec4);
    cloud.AddProperty(tesk::PointCloud::NORMALS, tesk::DataType::Float);
    cloud.AddProperty(tesk::PointCloud::UVS, tesk::DataType::Vec3);
    std::vector<tesk::Color3f> expected;
    auto rgba = cloud.View<glm::vec4>(tesk::PointCloud::COLORS);
    for (int i = 0; i < 20; ++i)
    {
        const tesk::Color3f c(tesk::Color3b(uint8_t(9 * i), 77, uint8_t(255 - 9 * i)));
        rgba[i] = glm::vec4(c.r, c.g, c.b, 0.5f);
        expected.push_back(c);
    }
    orvo_test::LogRecorder log;
    Frame3D frame;
    auto renderer = std::make_shared<PointCloudRenderer>(cloud);
    EXPECT_EQ(log.CountContaining(utils::LogEntry::Type::Error, {"'normals'", "4 bytes per point, not 12"}), 1u);
    EXPECT_EQ(log.CountContaining(utils::LogEntry::Type::Error, {"'uvs'", "12 bytes per point, not 8"}), 1u);
    frame.Add(renderer, UnlitPoints(2.0f, 3));
    EXPECT_EQ(PointsAtTheirPixels(frame, frame.Render(), cloud, expected), 20u);
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(PointCloudRendererTest, AMillionRandomPointsLandOnTheirPixels)
{
    // Each point at the centre of a random pixel of the middle 64 x 64, in
    // random colours. Points are drawn in array order and a later one at the
    // same depth fails the depth test, so every pixel shows the first point
    // sent to it.
    const uint32_t n = 1000000;
    const int side = 64, first = (Frame3D::W - side) / 2;
    std::vector<glm::vec3> centres;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            centres.push_back(AtPixelCentre(first + x, first + y));
    tesk::PointCloud cloud;
    cloud.Resize(n);
    cloud.AddColors();
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pixel(0, side * side - 1), channel(0, 255);
    auto positions = cloud.View<glm::vec3>(tesk::PointCloud::POSITIONS);
    auto colours = cloud.View<tesk::Color3f>(tesk::PointCloud::COLORS);
    std::vector<int> firstPoint(side * side, -1);
    for (uint32_t i = 0; i < n; ++i)
    {
        const int p = pixel(random);
        positions[i] = centres[p];
        colours[i] = tesk::Color3f(tesk::Color3b(uint8_t(channel(random)), uint8_t(channel(random)),
                                                 uint8_t(channel(random))));
        if (firstPoint[p] < 0)
            firstPoint[p] = int(i);
    }
    Frame3D frame;
    auto renderer = std::make_shared<PointCloudRenderer>(cloud);
    EXPECT_EQ(renderer->GetPointCount(), n);
    frame.Add(renderer, UnlitPoints(1.0f, 3));
    const kbr_test::Image image = frame.Render();
    kbr_test::SaveForViewing(image, "million");
    size_t sampled = 0, matching = 0;
    for (int p = 0; p < side * side; p += 7)
    {
        if (firstPoint[p] < 0)
            continue;
        ++sampled;
        const glm::ivec2 at = frame.Pixel(centres[p]);
        matching += image.At(at.x, at.y) == Expected(cloud.GetColors()[firstPoint[p]]);
    }
    EXPECT_GT(sampled, 500u);
    EXPECT_EQ(matching, sampled);
    EXPECT_EQ(image.Count(Background()), size_t(Frame3D::W * Frame3D::H - side * side));
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(PointCloudRendererTest, BackFacingPointsCulledAndLitPointsFaceTheLight)
{
    // Half the points face the camera, half away; a head light, no ambient.
    tesk::PointCloud cloud = GridCloud(false, true);
    for (int i = 0; i < 20; ++i)
        cloud.View<glm::vec3>(tesk::PointCloud::NORMALS)[i] = glm::vec3(0, 0, i < 10 ? 1.0f : -1.0f);
    Frame3D frame;
    frame.system->AddLight(orvo::shader::Light::CreateHeadLight(tesk::Color3f(1.0f, 1.0f, 1.0f)));
    frame.scene->AddLight(0);
    auto style = std::make_shared<PointCloudStyle>();
    style->material.color = tesk::Color3f(tesk::Color3b(60, 180, 120));
    style->material.specular = 0.0f;
    style->pointSize = 2.0f;
    frame.Add(std::make_shared<PointCloudRenderer>(cloud), style);
    for (bool cull : {false, true})
    {
        style->cullBackFacing = cull;
        const kbr_test::Image image = frame.Render();
        for (int i = 0; i < 20; ++i)
        {
            const glm::ivec2 p = frame.Pixel(cloud.GetPositions()[i]);
            const glm::ivec4 got(image.At(p.x, p.y));
            if (i < 10)
            {
                // Diffuse only: the material colour times the cosine between
                // the normal (+z) and the direction to the light at the eye.
                const glm::vec3 toLight = glm::normalize(glm::vec3(0, 0, 4) - cloud.GetPositions()[i]);
                const float k = toLight.z;
                EXPECT_NEAR(got.r, 60 * k, 2) << i;
                EXPECT_NEAR(got.g, 180 * k, 2) << i;
                EXPECT_NEAR(got.b, 120 * k, 2) << i;
            }
            else if (cull)
                EXPECT_EQ(image.At(p.x, p.y), Background()) << i;
            else
                EXPECT_NE(image.At(p.x, p.y), Background()) << i;
        }
    }
    EXPECT_EQ(kbr::GetError(), "");
}

} // namespace
