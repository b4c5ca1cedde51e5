#pragma once

#include <orvo_draw/TransMat.h>
#include <orvo_draw/VisualCamera.h>
#include <orvo_draw/orvo_draw_export.h>

#include <shapemath/GeometryTypes.h>

#include <glm/glm.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace orvo::draw {

class Renderer;
struct Style;

// Which ground grid the render system draws for a scene.
enum class GroundGrid : uint32_t
{
    None = 0,
    XY = 1, // z = 0
    YZ = 2, // x = 0
    ZX = 3, // y = 0
};

// A snapshot of a scene's viewport and transforms, for converting between
// world points, clip coordinates and pixels and for casting picking rays.
// Clip coordinates run from -1 to 1 with y downward, as on the screen. The
// conversions need a viewport of non-zero width and height. A plain value.
struct ORVO_DRAW_EXPORT ProjectionParams
{
    // Window pixels, origin top left, y downward.
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
    float fovX = 0.0f;
    float fovY = 0.0f;
    float near = 0.0f;
    float far = 0.0f;
    glm_ext::TransMat<4> view;
    glm_ext::TransMat<4> projection;
    float width = 0.0f;
    float height = 0.0f;
    float aspect = 0.0f;

    glm::vec2 ProjectPoint(const glm::vec3& worldPoint) const;
    // Unit direction in world space from the camera through the clip position.
    glm::vec3 CastRay(const glm::vec2& clip) const;
    glm::vec2 AbsoluteScreenToClipCoords(const glm::vec2& windowPixel) const;
    glm::vec2 RelativeScreenToClipCoords(const glm::vec2& viewportPixel) const;
    glm::vec2 ClipToScreenAbsolute(const glm::vec2& clip) const;
    glm::vec2 ClipToScreenRelative(const glm::vec2& clip) const;
    geom::TRect<int> GetViewport() const;
};

// One view of the world: a viewport in the window, a camera, a projection,
// the lights it uses, the guides the render system draws for it and the
// drawn items (renderer, style, layer). Created by its owner and shared with
// the render system, which reads it every frame. Render thread only.
class ORVO_DRAW_EXPORT Scene
{
public:
    // One drawn item. Copies share the renderer and the style.
    struct Instance
    {
        int32_t id = -1;
        std::shared_ptr<Renderer> renderer;
        std::shared_ptr<Style> style;
        // Higher layers are drawn later, over lower ones.
        uint8_t layer = 0;
    };

    // The render system draws the axes in its axis layer.
    bool drawAxes = true;
    GroundGrid groundGrid = GroundGrid::None;
    // Distance between grid lines in world units.
    float gridUnits = 1.0f;

    // The projection stays identity until something recalculates it.
    Scene();
    Scene(int x, int y, int width, int height);
    Scene(const Scene& other);
    Scene& operator=(const Scene& other);
    ~Scene();

    VisualCamera* GetCamera();
    unsigned GetInstanceCount();
    // The new instance's id, or -1 with a logged error. Ids count up from 0
    // and are never reused, also not after ClearInstances.
    int AddInstance(std::shared_ptr<Renderer> renderer, std::shared_ptr<Style> style, uint8_t layer);
    void RemoveInstance(int id);
    void ClearInstances();
    // In the order they were added.
    const std::deque<Instance>& GetInstances() const;

    // Indices of the render system's lights; it passes the first four on.
    void AddLight(const unsigned& lightIndex);
    void SetLights(const std::vector<unsigned>& lightIndices);
    const std::vector<unsigned>& GetLights() const;

    void SetProjectionPersp(float fovY, float near, float far);
    // size is the extent of the shorter viewport side.
    void SetProjectionOrtho(float size, float near, float far);
    // Stays until the next SetProjectionPersp or SetProjectionOrtho.
    void SetProjectionCustom(const glm::mat4& m);
    // A pinhole camera with focal lengths and principal point in pixels of an
    // image of the given resolution, mapped onto the viewport. The stored
    // field of view, near and far are left as they were.
    void SetProjectionCameraParams(const glm::uvec2& resolution, float fx, float fy, float cx, float cy, float near,
                                   float far);
    // Keeps the projection kind: a perspective or orthographic scene
    // recomputes it at the next change of viewport or settings.
    void SetProjMatrix(const glm::mat4& m);
    const glm_ext::TransMat<4>& GetProjectionMat() const;
    glm_ext::TransMat<4> GetViewMat() const;
    // projection x view, with its inverse.
    glm_ext::TransMat<4> GetViewProjMat() const;

    // Window pixels, origin top left; a negative width or height is folded
    // into a proper rectangle.
    void SetViewport(int x, int y, int width, int height);
    const geom::TRect<int>& GetViewport() const;

    float GetFovX() const;
    float GetFovY() const;
    // width / height, 1.0 for a zero height.
    float GetAspectRatio() const;
    float GetNearDistance() const;
    float GetFarDistance() const;

    // The world displacement at the depth of point that follows a drag on the
    // screen from one viewport pixel to another.
    glm::vec3 MoveInProjectionSpace(const glm::vec3& point, const glm::vec2& from, const glm::vec2& to);

    ProjectionParams GetProjectionParams() const;

private:
    enum ProjectionKind : uint32_t
    {
        PERSPECTIVE = 0,
        ORTHOGRAPHIC = 1,
        CUSTOM = 2,
    };

    void RecalculateProjection();

    int32_t m_nextInstanceId = 0;
    std::deque<Instance> m_instances;
    geom::TRect<int> m_viewport;
    VisualCamera m_camera;
    uint32_t m_projectionKind = PERSPECTIVE;
    float m_orthoSize = 1.0f;
    float m_fovY = 0.7853982f;
    float m_near = 0.01f;
    float m_far = 1000.0f;
    glm_ext::TransMat<4> m_projection;
    std::vector<unsigned> m_lights;
};

} // namespace orvo::draw
