#include <shapemath/PlaneFitting.h>

#include <Eigen/Dense>
#include <Eigen/SVD>

#include <algorithm>
#include <cmath>

namespace geom {

namespace {

// Sign of a Householder reflector's target that avoids cancellation.
double ReflectedNorm(double head, double squaredNorm)
{
    const double norm = std::sqrt(squaredNorm);
    return head >= 0.0 ? -norm : norm;
}

// Householder QR, in place, of the rows x 3 column-major block c0 | c1 | c2
// (rows >= 3), given the first column's sums over all rows: s00 = c0.c0,
// s01 = c0.c1, s02 = c0.c2. On return rows 0-2 hold the upper triangular
// factor R; the rows below are scratch. The three reflections are fused into
// two passes over the block, each carrying the sums the next reflection needs.
void ReduceToTriangle(double* c0, double* c1, double* c2, size_t rows, double s00, double s01, double s02)
{
    // First reflection: v = c0 - a0 e0, applied to c1 and c2.
    double a0 = 0.0;
    double f1 = 0.0;
    double f2 = 0.0;
    if (s00 != 0.0)
    {
        a0 = ReflectedNorm(c0[0], s00);
        const double vv = 2.0 * (s00 - a0 * c0[0]); // v.v
        f1 = 2.0 * (s01 - a0 * c1[0]) / vv;
        f2 = 2.0 * (s02 - a0 * c2[0]) / vv;
        c0[0] -= a0;
    }
    c1[0] -= f1 * c0[0];
    c2[0] -= f2 * c0[0];
    // Two accumulators per sum halve the add chain the loop waits on.
    double s11[2] = {0.0, 0.0};
    double s12[2] = {0.0, 0.0};
    size_t i = 1;
    for (; i + 1 < rows; i += 2)
        for (size_t lane = 0; lane < 2; ++lane)
        {
            const double y = c1[i + lane] - f1 * c0[i + lane];
            const double z = c2[i + lane] - f2 * c0[i + lane];
            c1[i + lane] = y;
            c2[i + lane] = z;
            s11[lane] += y * y;
            s12[lane] += y * z;
        }
    for (; i < rows; ++i)
    {
        c1[i] -= f1 * c0[i];
        c2[i] -= f2 * c0[i];
        s11[0] += c1[i] * c1[i];
        s12[0] += c1[i] * c2[i];
    }

    // Second reflection on rows 1 and below: v = c1 - a1 e1, applied to c2.
    double a1 = 0.0;
    double g = 0.0;
    const double t11 = s11[0] + s11[1];
    if (t11 != 0.0)
    {
        a1 = ReflectedNorm(c1[1], t11);
        const double vv = 2.0 * (t11 - a1 * c1[1]);
        g = 2.0 * ((s12[0] + s12[1]) - a1 * c2[1]) / vv;
        c1[1] -= a1;
    }
    c2[1] -= g * c1[1];
    double s22[2] = {0.0, 0.0};
    i = 2;
    for (; i + 1 < rows; i += 2)
        for (size_t lane = 0; lane < 2; ++lane)
        {
            const double z = c2[i + lane] - g * c1[i + lane];
            c2[i + lane] = z;
            s22[lane] += z * z;
        }
    for (; i < rows; ++i)
    {
        c2[i] -= g * c1[i];
        s22[0] += c2[i] * c2[i];
    }

    // The third reflection only sets R(2, 2); nothing lies to its right.
    const double t22 = s22[0] + s22[1];
    const double a2 = t22 != 0.0 ? ReflectedNorm(c2[2], t22) : 0.0;

    c0[0] = a0;
    c0[1] = 0.0;
    c0[2] = 0.0;
    c1[1] = a1;
    c1[2] = 0.0;
    c2[2] = a2;
}

} // namespace

Plane FitPlane(const std::vector<glm::vec3>& points)
{
    // Row means of an empty matrix are undefined.
    if (points.empty())
        return Plane();

    const size_t n = points.size();
    double sum[3] = {0.0, 0.0, 0.0};
    for (const glm::vec3& p : points)
    {
        sum[0] += p.x;
        sum[1] += p.y;
        sum[2] += p.z;
    }
    const Eigen::Vector3d centroid(sum[0] / static_cast<double>(n), sum[1] / static_cast<double>(n),
                                   sum[2] / static_cast<double>(n));

    // The centred 3 x n matrix A and the triangular factor R of A^T = QR share
    // their left singular vectors (A = R^T Q^T with orthonormal Q), so the
    // decomposition runs on 3 x 3 instead of 3 x n. R is built a block of rows
    // at a time: the R of [R so far; next rows] is the R of all rows so far,
    // which keeps the working set in the first-level cache.
    constexpr size_t kBlockRows = 1024;
    constexpr size_t kStride = kBlockRows + 3;
    std::vector<double> storage(3 * kStride, 0.0);
    double* c0 = storage.data();
    double* c1 = c0 + kStride;
    double* c2 = c1 + kStride;
    for (size_t start = 0; start < n; start += kBlockRows)
    {
        const size_t count = std::min(n - start, kBlockRows);
        // The first reflection's sums are gathered while the rows are centred.
        double s00 = 0.0;
        double s01 = 0.0;
        double s02 = 0.0;
        for (size_t row = 0; row < 3; ++row)
        {
            s00 += c0[row] * c0[row];
            s01 += c0[row] * c1[row];
            s02 += c0[row] * c2[row];
        }
        for (size_t i = 0; i < count; ++i)
        {
            const glm::vec3& p = points[start + i];
            const double x = p.x - centroid.x();
            const double y = p.y - centroid.y();
            const double z = p.z - centroid.z();
            c0[i + 3] = x;
            c1[i + 3] = y;
            c2[i + 3] = z;
            s00 += x * x;
            s01 += x * y;
            s02 += x * z;
        }
        ReduceToTriangle(c0, c1, c2, count + 3, s00, s01, s02);
    }

    Eigen::Matrix3d factor = Eigen::Matrix3d::Zero();
    for (int row = 0; row < 3; ++row)
        for (int column = row; column < 3; ++column)
            factor(column, row) = storage[static_cast<size_t>(column) * kStride + static_cast<size_t>(row)]; // R^T
    // Singular values come in decreasing order, so the last left singular
    // vector is the direction of least spread: the normal.
    const Eigen::JacobiSVD<Eigen::Matrix3d> svd(factor, Eigen::ComputeFullU);
    const Eigen::Vector3d last = svd.matrixU().col(2);

    Plane plane;
    plane.normal = glm::normalize(glm::vec3(static_cast<float>(last.x()), static_cast<float>(last.y()),
                                            static_cast<float>(last.z())));
    const glm::vec3 center(static_cast<float>(centroid.x()), static_cast<float>(centroid.y()),
                           static_cast<float>(centroid.z()));
    plane.distance = glm::dot(plane.normal, center);
    return plane;
}

glm::vec3 GetCentroid(const std::vector<glm::vec3>& points)
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    for (const glm::vec3& p : points)
    {
        x += p.x;
        y += p.y;
        z += p.z;
    }
    const double n = static_cast<double>(points.size());
    return glm::vec3(static_cast<float>(x / n), static_cast<float>(y / n), static_cast<float>(z / n));
}

TAabb<3, float> GetAabb(const std::vector<glm::vec3>& points)
{
    TAabb<3, float> box;
    for (const glm::vec3& p : points)
    {
        box.min = glm::min(box.min, p);
        box.max = glm::max(box.max, p);
    }
    return box;
}

TAabb<3, float> GetAabb(const ConicalCapsule& capsule)
{
    // All four candidates on both sides, so a negative radius still gives min <= max.
    const glm::vec3 candidates[4] = {capsule.a - capsule.radiusA, capsule.a + capsule.radiusA,
                                     capsule.b - capsule.radiusB, capsule.b + capsule.radiusB};
    TAabb<3, float> box;
    box.min = box.max = candidates[0];
    for (const glm::vec3& c : candidates)
    {
        box.min = glm::min(box.min, c);
        box.max = glm::max(box.max, c);
    }
    return box;
}

} // namespace geom
