/*
 * Wraps a three-state, one-measurement Kalman filter behind a hidden Impl. The constructor taking
 * a size, or SetSize, builds the model through BuildModel; InitKalmanFilter seeds the state from
 * one point; each NextKalmanFilter call then feeds one measured x and reads the state back.
 * ApplyKalmanFilter runs that init-then-step sequence over a whole list. InitKalmanFilter and
 * ApplyKalmanFilter log a failure and do nothing while no model exists.
 */
#include <shapemath/KalmanFilterObject.h>

#include <shapemath/detail/KalmanFilter.h>

#include <kitbase/Log.h>

namespace geom {

struct KalmanFilterObject::Impl
{
    int n = 0;
    int m = 0;
    double dt = 1.0 / 30.0;
    detail::KalmanFilter filter;
    Eigen::MatrixXd A, C, Q, R, P;

    // True only after a successful BuildModel; a default Impl has n and m at zero.
    bool HasModel() const { return n == 3 && m == 1; }

    void BuildModel(int measurements)
    {
        // Without a model every later call is refused, so a rejected size cannot
        // leave the previous filter running.
        *this = Impl();
        if (measurements != 1) {
            // The model only defines the first row of C and the first entry of R;
            // for more measurements C P C^T + R would be singular.
            ulog::Fail("Only one measurement is supported, got " + std::to_string(measurements) + ".",
                       "geom::KalmanFilterObject::SetSize");
            return;
        }
        n = 3;
        m = measurements;
        A.resize(n, n);
        // Each step advances position by dt times velocity and velocity by dt times acceleration;
        // acceleration carries over unchanged.
        A << 1, dt, 0,
             0, 1, dt,
             0, 0, 1;
        // The only measurement reads state 0, the position.
        C = Eigen::MatrixXd::Zero(m, n);
        C(0, 0) = 1;
        Q.resize(n, n);
        // Process noise enters position and velocity only, fully correlated between them;
        // acceleration gets none.
        Q << 0.05, 0.05, 0,
             0.05, 0.05, 0,
             0, 0, 0;
        R = Eigen::MatrixXd::Zero(m, m);
        R(0, 0) = 5;
        P.resize(n, n);
        P << 0.1, 0.1, 0.1,
             0.1, 10000, 10,
             0.1, 10, 100;
        filter = detail::KalmanFilter(dt, A, C, Q, R, P);
    }
};

// Leaves n and m at zero, so HasModel stays false until SetSize.
KalmanFilterObject::KalmanFilterObject() : m_impl(std::make_unique<Impl>()) {}

KalmanFilterObject::KalmanFilterObject(int m) : m_impl(std::make_unique<Impl>())
{
    m_impl->BuildModel(m);
}

KalmanFilterObject::~KalmanFilterObject() = default;

void KalmanFilterObject::SetSize(int m)
{
    m_impl->BuildModel(m);
}

void KalmanFilterObject::InitKalmanFilter(glm::vec3* points)
{
    if (!m_impl->HasModel()) {
        ulog::Fail("Kalman filter has no model.", "geom::KalmanFilterObject::InitKalmanFilter");
        return;
    }
    if (points == nullptr) {
        ulog::Fail("No point given.", "geom::KalmanFilterObject::InitKalmanFilter");
        return;
    }
    Eigen::VectorXd x0(3);
    x0 << points[0].x, points[0].y, points[0].z;
    // The start time is one step, not zero; only the steps after it matter.
    m_impl->filter.Init(m_impl->dt, x0);
}

glm::vec3 KalmanFilterObject::NextKalmanFilter(glm::vec3* points)
{
    if (points == nullptr) {
        ulog::Fail("No point given.", "geom::KalmanFilterObject::NextKalmanFilter");
        return glm::vec3(0.0f);
    }
    Eigen::VectorXd y(1);
    // Only x is measured; the y and z of later points are ignored.
    y << points[0].x;
    if (!m_impl->filter.Update(y))
        return points[0];
    const Eigen::VectorXd& x = m_impl->filter.State();
    return glm::vec3(static_cast<float>(x[0]), static_cast<float>(x[1]), static_cast<float>(x[2]));
}

std::vector<glm::vec3> KalmanFilterObject::ApplyKalmanFilter(const std::vector<glm::vec3>& points)
{
    std::vector<glm::vec3> result;
    if (points.empty())
        return result;
    if (!m_impl->HasModel()) {
        ulog::Fail("Kalman filter has no model.", "geom::KalmanFilterObject::ApplyKalmanFilter");
        return result;
    }
    result.reserve(points.size());
    // A local copy is needed because the init and step calls take a non-const pointer.
    glm::vec3 point = points[0];
    result.push_back(point);
    InitKalmanFilter(&point);
    // One output per input, so result ends up the same size as points.
    for (size_t j = 1; j < points.size(); ++j) {
        point = points[j];
        result.push_back(NextKalmanFilter(&point));
    }
    return result;
}

} // namespace geom
