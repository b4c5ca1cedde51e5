#pragma once

#include <orvo_draw/TransMat.h>
#include <orvo_draw/orvo_draw_export.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <functional>
#include <istream>
#include <ostream>
#include <vector>

namespace orvo::draw {

// The viewpoint of one scene: a position, a unit backward vector (from the
// viewed point back to the eye) and a unit up vector, with the view matrix and
// its inverse cached. Every operation that changes the three vectors rebuilds
// the cache at once and then runs the change subscribers in subscription
// order. Owned by value by its scene; used on the render thread only.
// Angles are radians, lengths world units.
class ORVO_DRAW_EXPORT VisualCamera
{
public:
    // At the origin looking along +z with up +y.
    VisualCamera();
    VisualCamera(const VisualCamera& other);
    VisualCamera(VisualCamera&& other) noexcept;
    VisualCamera& operator=(const VisualCamera& other);
    VisualCamera& operator=(VisualCamera&& other) noexcept;
    ~VisualCamera();

    glm::vec3 GetPosition() const;
    glm::vec3 GetUp() const;
    glm::vec3 GetForward() const;
    // up x backward, not normalised again.
    glm::vec3 GetRight() const;
    // The view matrix (world to camera) and its inverse.
    const glm_ext::TransMat<4>& GetViewMatrix() const;

    // Moves d along the viewing direction.
    void Dolly(float d);
    void Crab(float d);
    void Boom(float d);
    void Move(const glm::vec3& v);
    void SetPosition(const glm::vec3& p);
    // Turns about up: a positive angle turns the view to the left.
    void Pan(float angle);
    // Turns about right: a positive angle raises the view towards up.
    void Tilt(float angle);
    // Turns about backward: a positive angle turns up towards the left.
    void Roll(float angle);
    void Rotate(const glm::quat& q);
    // Nothing changes when the target is at the eye. A hint parallel to the
    // viewing axis keeps the previous up vector (re-orthogonalised).
    void LookAt(const glm::vec3& target, const glm::vec3& upHint);
    // Shortest-arc turn of the whole camera; a zero direction changes nothing.
    void LookInDirection(const glm::vec3& direction);
    // Rebuilds once, also when the target is at the new position.
    void SetPositionAndLookAt(const glm::vec3& p, const glm::vec3& target, const glm::vec3& upHint);
    // Nothing changes for a zero hint or one (nearly) parallel to the viewing axis.
    void AlignUpVector(const glm::vec3& upHint);
    // To (2, 2, 2) looking at the origin; notifies three times.
    void Reset();

    // 36 bytes: position, backward, up as little-endian floats. Nothing is
    // validated; a short read keeps the fields after the end of the data.
    void ReadFromStream(std::istream& stream);
    void WriteToStream(std::ostream& stream) const;

    // Vectors and cached matrices only; own subscribers stay, nobody is notified.
    void CopyView(const VisualCamera& other);

    // There is no unsubscribe: subscribers live as long as the camera.
    void SubscribeChange(const std::function<void()>& callback);

protected:
    void UpdateCameraSpace();

private:
    void Turn(const glm::vec3& axis, float angle);

    glm::vec3 m_position = glm::vec3(0.0f);
    glm::vec3 m_backward = glm::vec3(0.0f, 0.0f, -1.0f);
    glm::vec3 m_up = glm::vec3(0.0f, 1.0f, 0.0f);
    glm_ext::TransMat<4> m_view;
    std::vector<std::function<void()>> m_subscribers;
};

} // namespace orvo::draw
