#pragma once

#include <shapemath/shapemath_export.h>

#include <glm/vec3.hpp>

#include <memory>
#include <vector>

namespace geom {

// Smooths a sequence of points with a constant-acceleration Kalman filter
// (states: position, velocity, acceleration; time step 1/30). Only one
// measurement (m = 1) is supported: the x coordinate of each point is measured,
// and the three state entries are seeded from the first point's x, y and z.
// Owns its filter state; not copyable; one thread at a time.
class SHAPEMATH_EXPORT KalmanFilterObject
{
public:
    // No model: steps are refused until SetSize gives one.
    KalmanFilterObject();
    explicit KalmanFilterObject(int m);
    KalmanFilterObject(const KalmanFilterObject&) = delete;
    KalmanFilterObject& operator=(const KalmanFilterObject&) = delete;
    ~KalmanFilterObject();

    // Rebuilds the model for m measurements; the filter starts over uninitialised.
    void SetSize(int m);

    // Seeds position, velocity and acceleration with points[0].x, .y and .z.
    void InitKalmanFilter(glm::vec3* points);
    // One step with the measurement points[0].x; returns the filtered position,
    // velocity and acceleration, or points[0] unchanged when the step is refused.
    glm::vec3 NextKalmanFilter(glm::vec3* points);
    // The first point as it is, then one step per later point.
    std::vector<glm::vec3> ApplyKalmanFilter(const std::vector<glm::vec3>& points);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace geom
