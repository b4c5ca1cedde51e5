/*
 * Exercises Scene through its public calls. These cover the instance list with its id counter and
 * refusals, the light index list, viewport normalisation, and the perspective, orthographic,
 * one-off, custom and intrinsics-based projections. They also cover the ProjectionParams snapshot
 * with its conversions between world points, clip coordinates, rays and screen pixels. Projections
 * are checked against glm's own matrices and against OpenCV's projectPoints, using random cases
 * from fixed seeds. Refusals are checked through a LogCapture that collects the messages Scene
 * logs while it is alive. Each test builds its own Scene, so no state carries over between tests.
 */
#include <orvo_draw/Renderer.h>
#include <orvo_draw/Scene.h>
#include <orvo_draw/Style.h>

#include "TestUtil.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

using orvo::draw::ProjectionParams;
using orvo::draw::Scene;
using orvo_draw_test::LogCapture;
using orvo_draw_test::MatNear;
using orvo_draw_test::VecNear;

namespace {

// A style type with nothing added, used only to be rejected by PickyRenderer.
struct OtherStyle : orvo::draw::Style
{
};

// Accepts every style except OtherStyle.
class PickyRenderer final : public orvo::draw::Renderer
{
public:
    // Uses dynamic_cast to tell OtherStyle apart from other styles. Any style that is not an
    // OtherStyle, including the base Style, counts as compatible.
    bool IsCompatibileWithStyle(const orvo::draw::Style* style) override
    {
        return dynamic_cast<const OtherStyle*>(style) == nullptr;
    }
};

// Instance ids in the order GetInstances lists them.
std::vector<int> Ids(const Scene& scene)
{
    std::vector<int> ids;
    for (const auto& instance : scene.GetInstances())
        ids.push_back(instance.id);
    return ids;
}

} // namespace

TEST(Scene, InitialValues)
{
    Scene scene;
    EXPECT_TRUE(scene.drawAxes);
    EXPECT_EQ(scene.groundGrid, orvo::draw::GroundGrid::None);
    EXPECT_EQ(scene.gridUnits, 1.0f);
    EXPECT_EQ(scene.GetInstanceCount(), 0u);
    EXPECT_EQ(scene.GetViewport().min, glm::ivec2(0));
    EXPECT_EQ(scene.GetViewport().max, glm::ivec2(0));
    // The default vertical field of view is π/4 in radians.
    EXPECT_EQ(scene.GetFovY(), 0.7853982f);
    EXPECT_EQ(scene.GetNearDistance(), 0.01f);
    EXPECT_EQ(scene.GetFarDistance(), 1000.0f);
    // The viewport is still 0x0 here, and the aspect ratio falls back to 1 rather than dividing by
    // a zero height.
    EXPECT_EQ(scene.GetAspectRatio(), 1.0f) << "zero height";
    // With no viewport set yet, both the projection and its inverse are still the identity.
    EXPECT_TRUE(MatNear(scene.GetProjectionMat().matrix, glm::mat4(1.0f), 0.0f));
    EXPECT_TRUE(MatNear(scene.GetProjectionMat().inverse, glm::mat4(1.0f), 0.0f));
    EXPECT_TRUE(scene.GetLights().empty());
    EXPECT_EQ(static_cast<uint32_t>(orvo::draw::GroundGrid::ZX), 3u);
    EXPECT_EQ(sizeof(orvo::draw::GroundGrid), 4u);
}

// Each refused AddInstance returns -1 and logs exactly one error naming Scene::AddInstance.
// Successful adds get ids from a counter that refusals do not advance. RemoveInstance drops by id
// and ignores unknown ids. Copy assignment carries the counter over, and ClearInstances empties
// the list without resetting it.
TEST(Scene, AddInstanceRefusalsAndIds)
{
    const auto renderer = std::make_shared<PickyRenderer>();
    const auto style = std::make_shared<orvo::draw::Style>();
    struct Refusal
    {
        const char* name;
        std::shared_ptr<orvo::draw::Renderer> renderer;
        std::shared_ptr<orvo::draw::Style> style;
        std::string message;
    };
    const std::vector<Refusal> refusals = {
        {"both empty", nullptr, nullptr, "Renderer can not be nullptr."},
        {"empty renderer", nullptr, style, "Renderer can not be nullptr."},
        {"empty style", renderer, nullptr, "Style can not be nullptr."},
        {"incompatible", renderer, std::make_shared<OtherStyle>(), "Renderer is not compatible with Style."},
    };

    Scene scene;
    LogCapture log;
    EXPECT_EQ(scene.AddInstance(renderer, style, 0), 0);
    for (const Refusal& refusal : refusals)
    {
        log.Clear();
        // The layer 3 passed with each refusal never reaches the list.
        EXPECT_EQ(scene.AddInstance(refusal.renderer, refusal.style, 3), -1) << refusal.name;
        const auto messages = log.Messages();
        ASSERT_EQ(messages.size(), 1u) << refusal.name;
        EXPECT_EQ(messages[0].type, utils::LogEntry::Type::Error);
        EXPECT_EQ(messages[0].message, refusal.message) << refusal.name;
        EXPECT_EQ(messages[0].caller, "orvo::draw::Scene::AddInstance");
    }
    log.Clear();
    // Two earlier adds succeeded with ids 0 and 1... rather, only id 0 was taken so far, and four
    // refusals came after it, yet the next id is still 1.
    EXPECT_EQ(scene.AddInstance(renderer, style, 7), 1) << "refusals use up no id";
    EXPECT_EQ(scene.AddInstance(renderer, style, 128), 2);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(scene.GetInstanceCount(), 3u);
    EXPECT_EQ(scene.GetInstances()[2].layer, 128);
    EXPECT_EQ(scene.GetInstances()[1].renderer, renderer) << "shared, not cloned";
    EXPECT_EQ(scene.GetInstances()[1].style, style);

    scene.RemoveInstance(1);
    EXPECT_EQ(Ids(scene), (std::vector<int>{0, 2}));
    // Id 1 is already gone and -1 never existed, so both calls leave the list as it was.
    scene.RemoveInstance(1);
    scene.RemoveInstance(-1);
    EXPECT_EQ(Ids(scene), (std::vector<int>{0, 2}));

    Scene copy;
    copy = scene;
    EXPECT_EQ(copy.GetInstances()[1].style, style);
    // The copy's next id is 3, which follows the source's last id of 2.
    EXPECT_EQ(copy.AddInstance(renderer, style, 0), 3) << "the copy continues the id counter";

    scene.ClearInstances();
    EXPECT_EQ(scene.GetInstanceCount(), 0u);
    // After ClearInstances the source also hands out 3, which shows that the counter survived. The
    // copy is unaffected by the clear.
    EXPECT_EQ(scene.AddInstance(renderer, style, 0), 3);
    EXPECT_EQ(Ids(copy), (std::vector<int>{0, 2, 3}));
}

// Light indices keep the order they were added in. SetLights replaces the whole list, and passing
// the current list back leaves it unchanged.
TEST(Scene, LightIndices)
{
    Scene scene;
    scene.AddLight(4);
    scene.AddLight(1);
    EXPECT_EQ(scene.GetLights(), (std::vector<unsigned>{4, 1}));
    scene.SetLights(scene.GetLights());
    EXPECT_EQ(scene.GetLights(), (std::vector<unsigned>{4, 1}));
    scene.SetLights({0, 1, 2});
    EXPECT_EQ(scene.GetLights(), (std::vector<unsigned>{0, 1, 2}));
}

// A negative width or height moves min back by that amount and puts max at the given corner. For
// example, x=100 with w=-40 gives x from 60 to 100, and (10,20) with (-5,-7) gives min (5,13) and
// max (10,20). Zero extents give an empty rectangle at the given point. ProjectionParams reports
// the same rectangle.
TEST(Scene, ViewportsFoldNegativeExtents)
{
    struct Case
    {
        int x, y, w, h;
        glm::ivec2 min, max;
    };
    const std::vector<Case> cases = {
        {100, 50, -40, 20, {60, 50}, {100, 70}},
        {0, 0, 800, 600, {0, 0}, {800, 600}},
        {10, 20, -5, -7, {5, 13}, {10, 20}},
        {3, 4, 0, 0, {3, 4}, {3, 4}},
    };
    for (const Case& c : cases)
    {
        Scene scene;
        scene.SetViewport(c.x, c.y, c.w, c.h);
        EXPECT_EQ(scene.GetViewport().min, c.min) << c.x << "," << c.y << "," << c.w << "," << c.h;
        EXPECT_EQ(scene.GetViewport().max, c.max);
        const geom::TRect<int> fromParams = scene.GetProjectionParams().GetViewport();
        EXPECT_EQ(fromParams.min, c.min);
        EXPECT_EQ(fromParams.max, c.max);
    }
}

TEST(Scene, PerspectiveAndOrthographicProjectionsAreGlmsOwn)
{
    Scene scene(0, 0, 800, 600);
    // 800/600 as a float.
    EXPECT_EQ(scene.GetAspectRatio(), 1.3333334f);
    // The horizontal field of view is 2·atan(tan(fovY/2)·aspect). With fovY = π/4 and aspect 4/3
    // that is about 1.0092.
    EXPECT_NEAR(scene.GetFovX(), 2.0 * std::atan(std::tan(glm::pi<double>() / 8.0) * 4.0 / 3.0), 1e-6);
    EXPECT_NEAR(scene.GetFovX(), 1.0092, 1e-4);
    // The tolerance is zero, so Scene must build its matrix with the same glm call and get
    // bit-identical results.
    EXPECT_TRUE(MatNear(scene.GetProjectionMat().matrix, glm::perspective(0.7853982f, 800.0f / 600.0f, 0.01f, 1000.0f),
                        0.0f));
    EXPECT_TRUE(MatNear(scene.GetProjectionMat().inverse * scene.GetProjectionMat().matrix, glm::mat4(1.0f), 1e-5f));

    scene.SetProjectionPersp(1.2f, 0.5f, 40.0f);
    EXPECT_TRUE(MatNear(scene.GetProjectionMat().matrix, glm::perspective(1.2f, 800.0f / 600.0f, 0.5f, 40.0f), 0.0f));

    struct OrthoCase
    {
        int w, h;
        float x, y;
    };
    for (const OrthoCase& c : {OrthoCase{800, 400, 2.0f, 1.0f}, OrthoCase{400, 800, 1.0f, 2.0f}})
    {
        Scene ortho(0, 0, c.w, c.h);
        // The size 2 becomes the half extent of the longer viewport side, and the shorter side is
        // scaled by the aspect. 800x400 gives ±2 by ±1, and 400x800 gives ±1 by ±2.
        ortho.SetProjectionOrtho(2.0f, 0.1f, 10.0f);
        EXPECT_TRUE(MatNear(ortho.GetProjectionMat().matrix, glm::ortho(-c.x, c.x, -c.y, c.y, 0.1f, 10.0f), 1e-7f))
            << c.w << " x " << c.h;
        // The viewport's right edge and top edge at the view axis' depth.
        const glm::vec4 corner = ortho.GetProjectionMat().matrix * glm::vec4(c.x, c.y, -1.0f, 1.0f);
        EXPECT_TRUE(VecNear(glm::vec2(corner), glm::vec2(1.0f), 1e-6f));
        // A later viewport change keeps the projection orthographic.
        ortho.SetViewport(0, 0, c.h, c.w);
        EXPECT_TRUE(MatNear(ortho.GetProjectionMat().matrix, glm::ortho(-c.y, c.y, -c.x, c.x, 0.1f, 10.0f), 1e-7f));
    }
}

// SetProjMatrix installs a matrix and its inverse, but the next SetViewport rebuilds the default
// perspective (π/4, 0.01, 1000) for the new aspect. SetProjectionCustom survives viewport changes
// until another SetProjection call replaces it, which then uses the current 320x480 viewport.
TEST(Scene, SetProjMatrixIsUndoneByTheNextViewportButACustomProjectionStays)
{
    const glm::mat4 m = glm::ortho(-3.0f, 3.0f, -1.0f, 1.0f, 0.0f, 5.0f);
    Scene persp(0, 0, 640, 480);
    persp.SetProjMatrix(m);
    EXPECT_TRUE(MatNear(persp.GetProjectionMat().matrix, m, 0.0f));
    EXPECT_TRUE(MatNear(persp.GetProjectionMat().inverse * m, glm::mat4(1.0f), 1e-6f));
    persp.SetViewport(0, 0, 320, 480);
    EXPECT_TRUE(MatNear(persp.GetProjectionMat().matrix, glm::perspective(0.7853982f, 320.0f / 480.0f, 0.01f, 1000.0f),
                        0.0f));

    Scene custom(0, 0, 640, 480);
    custom.SetProjectionCustom(m);
    custom.SetViewport(0, 0, 320, 480);
    EXPECT_TRUE(MatNear(custom.GetProjectionMat().matrix, m, 0.0f));
    custom.SetProjectionPersp(0.5f, 1.0f, 2.0f);
    EXPECT_TRUE(MatNear(custom.GetProjectionMat().matrix, glm::perspective(0.5f, 320.0f / 480.0f, 1.0f, 2.0f), 0.0f));
}

// The view matrix is taken straight from the camera, and view-projection is projection times view,
// each returned with an inverse that undoes it.
TEST(Scene, ViewAndViewProjectionComeWithTheirInverses)
{
    Scene scene(0, 0, 300, 200);
    scene.SetProjectionPersp(0.8f, 0.5f, 50.0f);
    scene.GetCamera()->SetPositionAndLookAt({3, 4, 5}, {0, 1, 0}, {0, 1, 0});
    const auto view = scene.GetViewMat();
    EXPECT_TRUE(MatNear(view.matrix, scene.GetCamera()->GetViewMatrix().matrix, 0.0f));
    const auto viewProj = scene.GetViewProjMat();
    EXPECT_TRUE(MatNear(viewProj.matrix, scene.GetProjectionMat().matrix * view.matrix, 0.0f));
    EXPECT_TRUE(MatNear(viewProj.inverse * viewProj.matrix, glm::mat4(1.0f), 1e-5f));
}

TEST(Scene, CameraIntrinsicsProjectAsOpenCvDoes)
{
    // A fixed seed, so every run draws the same 25 cameras.
    std::mt19937 rng(1917);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    for (int trial = 0; trial < 25; ++trial)
    {
        // Viewports vary from 160x120 to 2000x1500. The offset of (10,20) given to Scene does not
        // affect the relative pixels compared below.
        const glm::uvec2 resolution(static_cast<unsigned>(uniform(160, 2000)), static_cast<unsigned>(uniform(120, 1500)));
        const float w = static_cast<float>(resolution.x);
        const float h = static_cast<float>(resolution.y);
        const float fx = uniform(0.5f, 2.0f) * w;
        const float fy = uniform(0.5f, 2.0f) * w;
        const float cx = uniform(0.2f, 0.8f) * w;
        const float cy = uniform(0.2f, 0.8f) * h;
        const float near = uniform(0.05f, 0.5f);
        const float far = uniform(20.0f, 100.0f);

        Scene scene(10, 20, resolution.x, resolution.y);
        scene.GetCamera()->SetPositionAndLookAt({uniform(-5, 5), uniform(-5, 5), uniform(-5, 5)},
                                                {uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)}, {0, 1, 0});
        // Sets the projection from pinhole intrinsics: focal lengths fx, fy in pixels and
        // principal point cx, cy, as in OpenCV's camera matrix.
        scene.SetProjectionCameraParams(resolution, fx, fy, cx, cy, near, far);
        const ProjectionParams params = scene.GetProjectionParams();

        std::vector<cv::Point3f> cvPoints;
        std::vector<glm::vec3> worldPoints;
        for (int i = 0; i < 30; ++i)
        {
            // In front of the camera, which looks along -z of its own space.
            const float z = -uniform(near * 2.0f, far / 2.0f);
            const glm::vec3 viewPoint(uniform(-0.8f, 0.8f) * z, uniform(-0.8f, 0.8f) * z, z);
            // OpenCV's camera looks along +z with y pointing down, so the view-space point is
            // converted by negating y and z.
            cvPoints.emplace_back(viewPoint.x, -viewPoint.y, -viewPoint.z);
            // The points are moved to world space through the inverse view, so ProjectPoint
            // applies the full view and projection.
            worldPoints.push_back(glm::vec3(params.view.inverse * glm::vec4(viewPoint, 1.0f)));
        }
        const cv::Matx33d k(fx, 0, cx, 0, fy, cy, 0, 0, 1);
        std::vector<cv::Point2f> expected;
        // Zero rotation and translation with no distortion: OpenCV projects the camera-space
        // points through k alone.
        cv::projectPoints(cvPoints, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), k, cv::noArray(), expected);
        for (size_t i = 0; i < worldPoints.size(); ++i)
        {
            const glm::vec2 pixel = params.ClipToScreenRelative(params.ProjectPoint(worldPoints[i]));
            // Scales with image size. For example, a 2000-pixel side allows 0.4 pixels.
            const float tolerance = 2e-4f * std::max(w, h);
            EXPECT_NEAR(pixel.x, expected[i].x, tolerance) << "trial " << trial << " point " << i;
            // Relative screen y runs opposite to OpenCV's row index, hence h minus pixel.y.
            EXPECT_NEAR(h - pixel.y, expected[i].y, tolerance) << "trial " << trial << " point " << i;
        }
    }
}

// Random viewports, fields of view and cameras, including tilted up vectors. The test requires
// that rays cast from clip points project back onto those points, that each screen conversion
// inverts its counterpart, and that MoveInProjectionSpace carries a point from one pixel's ray
// onto another's.
TEST(Scene, RaysProjectionsAndDragsAgree)
{
    std::mt19937 rng(5);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    for (int trial = 0; trial < 20; ++trial)
    {
        Scene scene(static_cast<int>(uniform(0, 200)), static_cast<int>(uniform(0, 200)),
                    static_cast<int>(uniform(100, 1200)), static_cast<int>(uniform(100, 900)));
        scene.SetProjectionPersp(uniform(0.3f, 1.5f), 0.1f, 500.0f);
        scene.GetCamera()->SetPositionAndLookAt({uniform(-9, 9), uniform(-9, 9), uniform(-9, 9)},
                                                {uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)},
                                                {uniform(-1, 1), 1, uniform(-1, 1)});
        const ProjectionParams params = scene.GetProjectionParams();
        const glm::vec3 eye = scene.GetCamera()->GetPosition();

        // Clip (0,0) is the image centre, so its ray must be the camera's forward direction.
        EXPECT_TRUE(VecNear(params.CastRay(glm::vec2(0.0f)), scene.GetCamera()->GetForward(), 1e-5f));
        EXPECT_TRUE(VecNear(params.ProjectPoint(eye + 3.0f * scene.GetCamera()->GetForward()), glm::vec2(0.0f), 1e-5f))
            << "a point on the view axis lands in the middle";

        for (int i = 0; i < 10; ++i)
        {
            const glm::vec2 clip(uniform(-1, 1), uniform(-1, 1));
            const glm::vec3 ray = params.CastRay(clip);
            // CastRay returns unit-length directions.
            EXPECT_NEAR(glm::length(ray), 1.0f, 1e-5f);
            // Any point along the ray, between 0.5 and 50 units away, projects back to the clip
            // point it was cast from.
            EXPECT_TRUE(VecNear(params.ProjectPoint(eye + uniform(0.5f, 50.0f) * ray), clip, 1e-4f));

            // Screen conversions are each other's inverses.
            const glm::vec2 window = params.ClipToScreenAbsolute(clip);
            EXPECT_TRUE(VecNear(params.AbsoluteScreenToClipCoords(window), clip, 1e-5f));
            const glm::vec2 relative = params.ClipToScreenRelative(clip);
            // Absolute window coordinates differ from relative ones by exactly the viewport's left
            // and top.
            EXPECT_TRUE(VecNear(window - relative, glm::vec2(params.left, params.top), 1e-3f));
            EXPECT_TRUE(VecNear(params.RelativeScreenToClipCoords(relative), clip, 1e-5f));

            // A drag moves a point on the ray through one pixel onto the ray through the other.
            const glm::vec2 from(uniform(0, params.width), uniform(0, params.height));
            const glm::vec2 to(uniform(0, params.width), uniform(0, params.height));
            const glm::vec3 point = eye + uniform(1.0f, 30.0f) * params.CastRay(params.RelativeScreenToClipCoords(from));
            const glm::vec3 moved = point + scene.MoveInProjectionSpace(point, from, to);
            // The tolerance of 0.02 pixels allows for float error over a drag across a viewport of
            // up to 1200 pixels.
            EXPECT_TRUE(VecNear(params.ClipToScreenRelative(params.ProjectPoint(moved)), to, 0.02f))
                << "trial " << trial;
        }
    }
}

TEST(Scene, ProjectionParamsSnapshot)
{
    // A default snapshot has zero extents and angles, with identity matrices and inverses.
    const ProjectionParams empty;
    EXPECT_EQ(empty.top, 0);
    EXPECT_EQ(empty.right, 0);
    EXPECT_EQ(empty.fovX, 0.0f);
    EXPECT_EQ(empty.aspect, 0.0f);
    EXPECT_TRUE(MatNear(empty.view.matrix, glm::mat4(1.0f), 0.0f));
    EXPECT_TRUE(MatNear(empty.projection.inverse, glm::mat4(1.0f), 0.0f));

    Scene scene(30, 40, 400, 100);
    scene.SetProjectionPersp(0.9f, 0.2f, 20.0f);
    const ProjectionParams params = scene.GetProjectionParams();
    EXPECT_EQ(params.left, 30);
    EXPECT_EQ(params.top, 40);
    // right = left + width = 30 + 400, and bottom = top + height = 40 + 100. The aspect ratio is
    // 400/100 = 4.
    EXPECT_EQ(params.right, 430);
    EXPECT_EQ(params.bottom, 140);
    EXPECT_EQ(params.width, 400.0f);
    EXPECT_EQ(params.height, 100.0f);
    EXPECT_EQ(params.aspect, 4.0f);
    EXPECT_EQ(params.fovY, 0.9f);
    EXPECT_EQ(params.fovX, scene.GetFovX());
    EXPECT_EQ(params.near, 0.2f);
    EXPECT_EQ(params.far, 20.0f);
    EXPECT_TRUE(MatNear(params.projection.matrix, scene.GetProjectionMat().matrix, 0.0f));
}
