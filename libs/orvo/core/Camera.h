#pragma once

#include <orvo/orvo_export.h>
#include <orvo_draw/TransMat.h>

#include <tesk/core/Frustum.h>

#include <glm/glm.hpp>

#include <functional>
#include <istream>
#include <memory>
#include <ostream>

namespace orvo::draw {
class Scene;
class VisualCamera;
} // namespace orvo::draw

namespace orvo {

// The navigation camera of one view area: an orbit target and an optional
// fixed rotation axis (a level horizon) on top of the scene's visual camera,
// which holds position and orientation and tells its subscribers about every
// change. Does not own the scene, which must outlive it; copies drive the same
// visual camera. Shared by a view area's gadget manager and the camera
// controller; engine thread only.
//
// Screen positions are window pixels, origin top left, y downward.
class ORVO_EXPORT Camera
{
public:
    // A plain pose record as camera animations store it: nine floats.
    struct ORVO_EXPORT Pose
    {
        glm::vec3 target{0.0f};
        glm::vec3 position{0.0f};
        glm::vec3 up{0.0f};

        // Right-handed look-at from position towards target.
        glm::mat4 GetViewMatrix() const;
    };

    explicit Camera(draw::Scene* scene);
    Camera(const Camera& other);
    Camera& operator=(const Camera& other);
    ~Camera();

    // At (2, 2, 2) looking at the origin with up +y, fixed rotation off about +y.
    void Reset();

    glm::vec3 GetTarget() const;
    glm::vec3 GetPosition() const;
    glm::vec3 GetForward() const;
    glm::vec3 GetRight() const;
    glm::vec3 GetUp() const;
    const glm_ext::TransMat<4>& GetViewMatrix() const;

    void SetTarget(const glm::vec3& target);
    void SetPosition(const glm::vec3& position);
    void AlignUp(const glm::vec3& up);

    // A (nearly) zero or non-finite axis leaves the axis unchanged.
    void SetFixedRotationAxis(const glm::vec3& axis);
    glm::vec3 GetFixedRotationAxis() const;
    bool IsFixedRotationEnabled() const;
    void SetFixedRotationEnabled(bool enabled);

    // The other camera's view without notifying anybody, and its target and
    // fixed-rotation settings.
    void CopyView(const Camera& other);
    // Called after every change of position or orientation; there is no
    // unsubscribe, a subscriber lives as long as the visual camera.
    void SubscribeChange(const std::function<void()>& callback);

    Pose GetPose() const;
    // Turns fixed rotation off.
    void SetPose(const Pose& pose);

    tesk::Frustum ComputeViewFrustum() const;

    // 61 bytes, no version: the visual camera's 36, then target (3 floats),
    // fixed-rotation flag (1 byte) and axis (3 floats), little endian. A short
    // read keeps the fields it did not reach; the caller checks the stream.
    void WriteToStream(std::ostream& stream) const;
    void ReadFromStream(std::istream& stream);

    // Orbit about the target, 0.005 radians per pixel.
    void ScreenRotate(const glm::vec2& previous, const glm::vec2& current);
    // Turn about the viewing axis by the angle the cursor swept about the viewport's centre.
    void ScreenRoll(const glm::vec2& previous, const glm::vec2& current);
    // Pan that keeps the point under the cursor at the target's depth under the cursor.
    void ScreenMove(const glm::vec2& previous, const glm::vec2& current);
    // Moves target and position together along the view, keeping their distance.
    void ScreenDolly(const glm::vec2& previous, const glm::vec2& current);
    // Moves x times the distance closer to the target, never closer than 0.0002.
    void Zoom(float x);

private:
    struct State;

    void CorrectUpVectorIfRequired();
    // The world displacement at the target's depth for a drag between two window pixels.
    glm::vec3 MoveInProjectionSpace(const glm::vec3& target, const glm::vec2& previous, const glm::vec2& current);

    std::unique_ptr<State> m_state;
};

// Linear in position and target, spherical in the up vector; t is not clamped.
ORVO_EXPORT Camera::Pose Interpolate(const Camera::Pose& a, const Camera::Pose& b, float t);
// Catmull-Rom through p0..p3 in target, position and up: p1 at t = 0, p2 at t = 1.
ORVO_EXPORT Camera::Pose InterpolateCubic(const Camera::Pose& p0, const Camera::Pose& p1, const Camera::Pose& p2,
                                          const Camera::Pose& p3, float t);

} // namespace orvo
