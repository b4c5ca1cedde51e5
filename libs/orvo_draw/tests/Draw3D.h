#pragma once

// A small 3D frame for the renderer tests: the real render system (no
// anti-aliasing, so an unlit colour comes out byte for byte) with one scene
// looking at the origin, drawn into a test target and read back. Pixels are
// predicted with the scene's ProjectionParams, independently of the programs.

#include "GlTestUtil.h"
#include "RenderTestUtil.h"

#include <orvo_draw/RenderSystem.h>
#include <orvo_draw/Scene.h>
#include <orvo_draw/Style.h>

#include <kbr/ArrayObject.h>
#include <kbr/ProgramList.h>
#include <kbr/tests/support/GlTest.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace orvo_draw_test {

inline const glm::u8vec4& Background()
{
    static const glm::u8vec4 bytes = Rgb(40, 60, 90);
    return bytes;
}

class Frame3D
{
public:
    static constexpr int W = 96;
    static constexpr int H = 96;

    explicit Frame3D(const glm::vec3& eye = glm::vec3(0.0f, 0.0f, 4.0f), const glm::vec3& up = glm::vec3(0, 1, 0))
    {
        kbr_test::GetWindow();
        kbr::SetShaderBuildDirectory(ShaderDirectory());
        system = std::make_unique<orvo::draw::RenderSystem>(glm::uvec2(W, H), programs,
                                                            orvo::draw::RenderSystem::Visualization);
        system->SetBackgroundColor(tesk::Color3f(tesk::Color3b(40, 60, 90)));
        scene = std::make_shared<orvo::draw::Scene>(0, 0, W, H);
        scene->drawAxes = false;
        scene->GetCamera()->SetPositionAndLookAt(eye, glm::vec3(0.0f), up);
        system->AddScene(scene);
    }

    int Add(const std::shared_ptr<orvo::draw::Renderer>& renderer, const std::shared_ptr<orvo::draw::Style>& style,
            uint8_t layer = 0)
    {
        return scene->AddInstance(renderer, style, layer);
    }

    kbr_test::Image Render()
    {
        system->LoadShaders();
        target.Bind();
        target.Clear(glm::vec4(1.0f, 0.0f, 1.0f, 1.0f));
        system->Render(orvo::draw::RenderLoad::NoText);
        return target.Read();
    }

    // Continuous window coordinates (x right, y down; pixel (x, y) covers
    // x..x+1) of a world point.
    glm::vec2 Project(const glm::vec3& world) const
    {
        const orvo::draw::ProjectionParams params = scene->GetProjectionParams();
        return params.ClipToScreenAbsolute(params.ProjectPoint(world));
    }

    glm::ivec2 Pixel(const glm::vec3& world) const
    {
        const glm::vec2 p = Project(world);
        return glm::ivec2(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
    }

    std::shared_ptr<kbr::ProgramList> programs = std::make_shared<kbr::ProgramList>();
    std::unique_ptr<orvo::draw::RenderSystem> system;
    std::shared_ptr<orvo::draw::Scene> scene;
    kbr_test::Target target{W, H};
};

// Convex hull (counter-clockwise in a y-down frame does not matter: the
// distance below uses the orientation it finds) by Andrew's monotone chain.
inline std::vector<glm::vec2> ConvexHull(std::vector<glm::vec2> points)
{
    std::sort(points.begin(), points.end(),
              [](const glm::vec2& a, const glm::vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (points.size() < 3)
        return points;
    auto cross = [](const glm::vec2& o, const glm::vec2& a, const glm::vec2& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<glm::vec2> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, t = k + 1; i > 0; --i)
    {
        while (k >= t && cross(hull[k - 2], hull[k - 1], points[i - 1]) <= 0)
            --k;
        hull[k++] = points[i - 1];
    }
    hull.resize(k - 1);
    return hull;
}

// Signed distance of p to the hull's boundary: positive inside.
inline float InsideDistance(const std::vector<glm::vec2>& hull, const glm::vec2& p)
{
    float best = 1e30f;
    for (size_t i = 0; i < hull.size(); ++i)
    {
        const glm::vec2 a = hull[i], b = hull[(i + 1) % hull.size()];
        const glm::vec2 edge = b - a;
        const float len = glm::length(edge);
        if (len == 0.0f)
            continue;
        // The chain above runs counter-clockwise for x right, y up: inside is left.
        const float d = (edge.x * (p.y - a.y) - edge.y * (p.x - a.x)) / len;
        best = std::min(best, d);
    }
    return best;
}

struct SilhouetteCheck
{
    size_t inside = 0;
    size_t outside = 0;
    size_t wrongInside = 0;
    size_t wrongOutside = 0;
};

// Pixels whose centre lies more than `margin` pixels inside the hull must be
// `colour`, those more than `margin` outside the background.
inline SilhouetteCheck CheckSilhouette(const kbr_test::Image& image, const std::vector<glm::vec2>& hull,
                                       const glm::u8vec4& colour, float margin = 1.0f)
{
    SilhouetteCheck check;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const float d = InsideDistance(hull, glm::vec2(x + 0.5f, y + 0.5f));
            const glm::u8vec4 c = image.At(x, y);
            if (d > margin)
            {
                ++check.inside;
                check.wrongInside += (c != colour);
            }
            else if (d < -margin)
            {
                ++check.outside;
                check.wrongOutside += (c != Background());
            }
        }
    return check;
}

// The projected convex hull of every vertex of an array (its positions at
// attribute 0), moved by the model matrix.
inline std::vector<glm::vec2> ProjectedHull(const Frame3D& frame, const kbr::ArrayObject& array,
                                            const glm::mat4& model)
{
    const ArrayContents contents = ReadArray(array);
    std::vector<glm::vec2> points;
    for (const glm::vec3& p : contents.Get<3>(0))
        points.push_back(frame.Project(glm::vec3(model * glm::vec4(p, 1.0f))));
    return ConvexHull(points);
}

} // namespace orvo_draw_test
