/*
 * Runs a linear Kalman filter. The constructor stores the model matrices and takes the state size
 * n from A's rows and the measurement size m from C's rows. Init sets the start state and restores
 * P0. Each Update predicts with A and Q, corrects with y through C and R, and advances t by dt.
 */
#include <shapemath/detail/KalmanFilter.h>

#include <kitbase/Log.h>

namespace geom::detail {

KalmanFilter::KalmanFilter() = default;

KalmanFilter::KalmanFilter(double dt, const Eigen::MatrixXd& A, const Eigen::MatrixXd& C,
                           const Eigen::MatrixXd& Q, const Eigen::MatrixXd& R, const Eigen::MatrixXd& P)
    : A(A), C(C), Q(Q), R(R), P0(P), m(static_cast<int>(C.rows())), n(static_cast<int>(A.rows())), dt(dt)
{
    I = Eigen::MatrixXd::Identity(n, n);
    x_hat = Eigen::VectorXd::Zero(n);
    x_hat_new = Eigen::VectorXd::Zero(n);
}

void KalmanFilter::Init(double t0, const Eigen::VectorXd& x0)
{
    x_hat = x0;
    P = P0;
    this->t0 = t0;
    t = t0;
    initialized = true;
}

bool KalmanFilter::Update(const Eigen::VectorXd& y)
{
    if (!initialized) {
        ulog::Fail("Kalman filter is not initialized.", "KalmanFilter::Update");
        return false;
    }
    x_hat_new = A * x_hat;
    P = A * P * A.transpose() + Q;
    // The gain is built from the predicted covariance, and the inverted matrix is m by m.
    K = P * C.transpose() * (C * P * C.transpose() + R).inverse();
    x_hat_new += K * (y - C * x_hat_new);
    P = (I - K * C) * P;
    x_hat = x_hat_new;
    t += dt;
    return true;
}

} // namespace geom::detail
