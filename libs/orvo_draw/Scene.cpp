/*
 * Keeps one scene's view state for the render system: its instances (each a renderer, a style and
 * a layer under an id), the indices of its lights, a camera, a viewport and a projection matrix.
 * The projection setters store their parameters and rebuild the matrix through
 * RecalculateProjection, which SetViewport also calls so the aspect ratio follows the viewport.
 * ProjectionParams is a snapshot from GetProjectionParams whose helpers convert between pixels,
 * clip coordinates and world rays with y growing downward.
 */
#include <orvo_draw/Scene.h>

#include <orvo_draw/Renderer.h>
#include <orvo_draw/Style.h>

#include <kitbase/Log.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <climits>
#include <cmath>

namespace orvo::draw {

// ---------------------------------------------------------------- Scene

Scene::Scene() = default;

Scene::Scene(int x, int y, int width, int height)
{
    SetViewport(x, y, width, height);
    RecalculateProjection();
}

Scene::Scene(const Scene& other) = default;
Scene& Scene::operator=(const Scene& other) = default;
Scene::~Scene() = default;

VisualCamera* Scene::GetCamera()
{
    return &m_camera;
}

unsigned Scene::GetInstanceCount()
{
    return static_cast<unsigned>(m_instances.size());
}

// Each failing check logs and returns -1, so -1 is never a valid id, and the style is checked
// against the renderer before an id is spent.
int Scene::AddInstance(std::shared_ptr<Renderer> renderer, std::shared_ptr<Style> style, uint8_t layer)
{
    static const char* const SOURCE = "orvo::draw::Scene::AddInstance";
    if (!renderer)
    {
        ulog::Fail("Renderer can not be nullptr.", SOURCE);
        return -1;
    }
    if (!style)
    {
        ulog::Fail("Style can not be nullptr.", SOURCE);
        return -1;
    }
    if (!renderer->IsCompatibileWithStyle(style.get()))
    {
        ulog::Fail("Renderer is not compatible with Style.", SOURCE);
        return -1;
    }
    // The counter only grows, so an id is not reused after RemoveInstance; stopping at INT_MAX
    // keeps the increment below from overflowing.
    if (m_nextInstanceId == INT_MAX)
    {
        ulog::Fail("Too many instances were registered during current session, try restarting program.", SOURCE);
        return -1;
    }
    const int32_t id = m_nextInstanceId++;
    m_instances.push_back(Instance{id, std::move(renderer), std::move(style), layer});
    return id;
}

// Erases the first instance with that id; an unknown id changes nothing.
void Scene::RemoveInstance(int id)
{
    const auto it = std::find_if(m_instances.begin(), m_instances.end(),
                                 [id](const Instance& instance) { return instance.id == id; });
    if (it != m_instances.end())
        m_instances.erase(it);
}

void Scene::ClearInstances()
{
    m_instances.clear();
}

const std::deque<Scene::Instance>& Scene::GetInstances() const
{
    return m_instances;
}

// Appends without looking for a duplicate; the render system's scene-data record carries only the
// first four indices.
void Scene::AddLight(const unsigned& lightIndex)
{
    m_lights.push_back(lightIndex);
}

void Scene::SetLights(const std::vector<unsigned>& lightIndices)
{
    // Self-assignment of a vector is already a no-op; the check keeps it explicit.
    if (&lightIndices != &m_lights)
        m_lights = lightIndices;
}

const std::vector<unsigned>& Scene::GetLights() const
{
    return m_lights;
}

// fovY is in radians, as glm::perspective and the std::tan in GetFovX take it.
void Scene::SetProjectionPersp(float fovY, float near, float far)
{
    m_fovY = fovY;
    m_near = near;
    m_far = far;
    m_projectionKind = PERSPECTIVE;
    RecalculateProjection();
}

void Scene::SetProjectionOrtho(float size, float near, float far)
{
    m_orthoSize = size;
    m_near = near;
    m_far = far;
    m_projectionKind = ORTHOGRAPHIC;
    RecalculateProjection();
}

// With the kind set to CUSTOM, RecalculateProjection returns early, so later viewport changes
// leave this matrix as given.
void Scene::SetProjectionCustom(const glm::mat4& m)
{
    m_projectionKind = CUSTOM;
    m_projection = glm_ext::TransMat<4>(m);
}

void Scene::SetProjectionCameraParams(const glm::uvec2& resolution, float fx, float fy, float cx, float cy,
                                      float near, float far)
{
    const float w = static_cast<float>(resolution.x);
    const float h = static_cast<float>(resolution.y);
    const float n = near;
    const float f = far;
    // The y column is negated and the principal point measured from the
    // image's top, so image row v lands on the v-th frame-buffer row counted
    // from the bottom: the order in which GL reads the frame buffer back.
    glm::mat4 m(0.0f);
    m[0] = glm::vec4(2.0f * fx / w, 0.0f, 0.0f, 0.0f);
    m[1] = glm::vec4(0.0f, -2.0f * fy / h, 0.0f, 0.0f);
    // Example: w = 640 and cx = 320 give 1 - 1 = 0, so a centred principal point adds no x shift;
    // the -1 makes clip w equal minus the eye-space z.
    m[2] = glm::vec4(1.0f - 2.0f * cx / w, 1.0f - 2.0f * cy / h, (n + f) / (n - f), -1.0f);
    m[3] = glm::vec4(0.0f, 0.0f, 2.0f * f * n / (n - f), 0.0f);
    m_projectionKind = CUSTOM;
    m_projection = glm_ext::TransMat<4>(m);
}

// Unlike SetProjectionCustom this keeps the projection kind, so for a perspective or orthographic
// scene the next SetViewport or projection setter rebuilds the matrix over it.
void Scene::SetProjMatrix(const glm::mat4& m)
{
    m_projection = glm_ext::TransMat<4>(m);
}

const glm_ext::TransMat<4>& Scene::GetProjectionMat() const
{
    return m_projection;
}

glm_ext::TransMat<4> Scene::GetViewMat() const
{
    return m_camera.GetViewMatrix();
}

glm_ext::TransMat<4> Scene::GetViewProjMat() const
{
    const glm_ext::TransMat<4>& view = m_camera.GetViewMatrix();
    // inverse(P * V) is inverse(V) * inverse(P), so the stored inverses are multiplied in reverse
    // order.
    return glm_ext::TransMat<4>(m_projection.matrix * view.matrix, view.inverse * m_projection.inverse);
}

void Scene::SetViewport(int x, int y, int width, int height)
{
    // In 64 bits so that a corner beyond the int range cannot overflow on the way.
    const int64_t x1 = static_cast<int64_t>(x) + width;
    const int64_t y1 = static_cast<int64_t>(y) + height;
    const auto clamp = [](int64_t v) {
        return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
    };
    // Example: x = 10, width = -4 give x1 = 6, stored as min 6 and max 10, so a negative size
    // still yields an ordered rectangle; x = INT_MAX, width = 1 clamps x1 back to INT_MAX.
    m_viewport.min = glm::ivec2(clamp(std::min<int64_t>(x, x1)), clamp(std::min<int64_t>(y, y1)));
    m_viewport.max = glm::ivec2(clamp(std::max<int64_t>(x, x1)), clamp(std::max<int64_t>(y, y1)));
    RecalculateProjection();
}

const geom::TRect<int>& Scene::GetViewport() const
{
    return m_viewport;
}

float Scene::GetFovX() const
{
    // Example: fovY = pi/2 (half-angle tangent 1) and aspect 2 give 2 * atan(2), about 2.21
    // radians.
    return 2.0f * std::atan(std::tan(m_fovY / 2.0f) * GetAspectRatio());
}

float Scene::GetFovY() const
{
    return m_fovY;
}

float Scene::GetAspectRatio() const
{
    const int height = m_viewport.height;
    // A zero-height viewport reports 1 rather than dividing by zero; 800 by 600 gives about 1.33.
    if (height == 0)
        return 1.0f;
    return static_cast<float>(static_cast<int>(m_viewport.width)) / static_cast<float>(height);
}

float Scene::GetNearDistance() const
{
    return m_near;
}

float Scene::GetFarDistance() const
{
    return m_far;
}

// Returns a world-space displacement, not the moved point: both pixels are unprojected onto the
// near plane and their difference is scaled by the ratio of the point's distance from the eye to
// the near point's, so the shift at the point's depth follows the pixel motion.
glm::vec3 Scene::MoveInProjectionSpace(const glm::vec3& point, const glm::vec2& from, const glm::vec2& to)
{
    const glm::mat4 m = m_camera.GetViewMatrix().inverse * m_projection.inverse;
    const float width = static_cast<float>(static_cast<int>(m_viewport.width));
    const float height = static_cast<float>(static_cast<int>(m_viewport.height));
    // A viewport pixel on the near plane, in world space.
    const auto unproject = [&](const glm::vec2& p) {
        // Pixel y grows downward while clip y grows upward, hence the negation; z = -1 is the near
        // plane.
        const glm::vec4 clip(p.x / width * 2.0f - 1.0f, -(p.y / height * 2.0f - 1.0f), -1.0f, 1.0f);
        const glm::vec4 world = m * clip;
        return glm::vec3(world) / world.w;
    };
    const glm::vec3 a = unproject(from);
    const glm::vec3 b = unproject(to);
    const glm::vec3 eye = m_camera.GetPosition();
    const float k = glm::length(point - eye) / glm::length(a - eye);
    return (b - a) * k;
}

ProjectionParams Scene::GetProjectionParams() const
{
    ProjectionParams params;
    // top is the viewport's smaller y, so these parameters treat y as growing downward, matching
    // ProjectPoint and CastRay.
    params.top = m_viewport.min.y;
    params.left = m_viewport.min.x;
    params.bottom = m_viewport.max.y;
    params.right = m_viewport.max.x;
    params.fovX = GetFovX();
    params.fovY = m_fovY;
    params.near = m_near;
    params.far = m_far;
    params.view = m_camera.GetViewMatrix();
    params.projection = m_projection;
    params.width = static_cast<float>(static_cast<int>(m_viewport.width));
    params.height = static_cast<float>(static_cast<int>(m_viewport.height));
    params.aspect = GetAspectRatio();
    return params;
}

void Scene::RecalculateProjection()
{
    if (m_projectionKind == CUSTOM)
        return;
    const float aspect = GetAspectRatio();
    glm::mat4 projection;
    if (m_projectionKind == ORTHOGRAPHIC)
    {
        float w = m_orthoSize;
        float h = m_orthoSize;
        // The wider side is stretched by the aspect ratio: size 10 on 800 by 400 (aspect 2) gives
        // w = 20, h = 10; on 400 by 800 (aspect 0.5) w = 10, h = 20; a square viewport takes the
        // else branch with h = size.
        if (static_cast<int>(m_viewport.width) > static_cast<int>(m_viewport.height))
            w = m_orthoSize * aspect;
        else
            h = m_orthoSize / aspect;
        projection = glm::ortho(-w / 2.0f, w / 2.0f, -h / 2.0f, h / 2.0f, m_near, m_far);
    }
    else
    {
        projection = glm::perspective(m_fovY, aspect, m_near, m_far);
    }
    m_projection = glm_ext::TransMat<4>(projection);
}

// ---------------------------------------------------------------- ProjectionParams

glm::vec2 ProjectionParams::ProjectPoint(const glm::vec3& worldPoint) const
{
    const glm::vec4 c = projection.matrix * view.matrix * glm::vec4(worldPoint, 1.0f);
    // Divides by w to get normalised device coordinates, then negates y so it grows downward like
    // screen rows.
    return glm::vec2(c.x / c.w, -c.y / c.w);
}

glm::vec3 ProjectionParams::CastRay(const glm::vec2& clip) const
{
    const glm::vec3 rightAxis = glm::normalize(glm::vec3(view.inverse[0]));
    const glm::vec3 upAxis = glm::normalize(glm::vec3(view.inverse[1]));
    const glm::vec3 backAxis = glm::normalize(glm::vec3(view.inverse[2]));
    const float a = width / 2.0f;
    const float b = height / 2.0f;
    // d is the image plane's distance in pixel units along the back axis, negative so the ray
    // points forward; clip (0, 0) gives exactly -backAxis, and clip y is subtracted because it
    // grows downward.
    const float d = -b / std::tan(fovY / 2.0f);
    return glm::normalize(rightAxis * (clip.x * a) + backAxis * d - upAxis * (clip.y * b));
}

glm::vec2 ProjectionParams::AbsoluteScreenToClipCoords(const glm::vec2& p) const
{
    // Maps the pixel at left to -1 and at left + width to 1, without flipping y; left = 100, width
    // = 200, p.x = 200 gives 0.
    return glm::vec2((p.x - static_cast<float>(left)) / width * 2.0f - 1.0f,
                     (p.y - static_cast<float>(top)) / height * 2.0f - 1.0f);
}

glm::vec2 ProjectionParams::RelativeScreenToClipCoords(const glm::vec2& p) const
{
    return glm::vec2(p.x / width * 2.0f - 1.0f, p.y / height * 2.0f - 1.0f);
}

glm::vec2 ProjectionParams::ClipToScreenAbsolute(const glm::vec2& c) const
{
    // Inverse of AbsoluteScreenToClipCoords: clip -1 lands on left (or top), clip 1 on left +
    // width (or top + height).
    return glm::vec2((c.x + 1.0f) * 0.5f * width + static_cast<float>(left),
                     (c.y + 1.0f) * 0.5f * height + static_cast<float>(top));
}

glm::vec2 ProjectionParams::ClipToScreenRelative(const glm::vec2& c) const
{
    return glm::vec2((c.x + 1.0f) * 0.5f * width, (c.y + 1.0f) * 0.5f * height);
}

geom::TRect<int> ProjectionParams::GetViewport() const
{
    // min and max reorder the edges, so a snapshot with top below bottom still yields an ordered
    // rectangle.
    return geom::TRect<int>(glm::ivec2(std::min(left, right), std::min(top, bottom)),
                            glm::ivec2(std::max(left, right), std::max(top, bottom)));
}

} // namespace orvo::draw
