#pragma once

#include <Eigen/Dense>

namespace geom::detail {

// A generic linear Kalman filter: state transition A, measurement matrix C,
// process noise Q, measurement noise R and initial error covariance P0. Starts
// uninitialised; Init gives it a state and restores P0.
class KalmanFilter
{
public:
    KalmanFilter();
    KalmanFilter(double dt, const Eigen::MatrixXd& A, const Eigen::MatrixXd& C, const Eigen::MatrixXd& Q,
                 const Eigen::MatrixXd& R, const Eigen::MatrixXd& P);

    void Init(double t0, const Eigen::VectorXd& x0);
    // One predict and correct step with the measurement y; false (and logged)
    // when the filter has not been initialised.
    bool Update(const Eigen::VectorXd& y);

    const Eigen::VectorXd& State() const { return x_hat; }
    double Time() const { return t; }
    bool IsInitialized() const { return initialized; }

private:
    Eigen::MatrixXd A, C, Q, R, P, K, P0;
    int m = 0;
    int n = 0;
    double t0 = 0.0;
    double t = 0.0;
    double dt = 0.0;
    bool initialized = false;
    Eigen::MatrixXd I;
    Eigen::VectorXd x_hat, x_hat_new;
};

} // namespace geom::detail
