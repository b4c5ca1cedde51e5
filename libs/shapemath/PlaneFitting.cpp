#include <shapemath/PlaneFitting.h>

#include <Eigen/Dense>
#include <Eigen/SVD>

namespace geom {

Plane FitPlane(const std::vector<glm::vec3>& points)
{
    // Row means of an empty matrix are undefined.
    if (points.empty())
        return Plane();

    const Eigen::Index n = static_cast<Eigen::Index>(points.size());
    Eigen::MatrixXd matrix(3, n);
    for (Eigen::Index i = 0; i < n; ++i)
    {
        const glm::vec3& p = points[static_cast<size_t>(i)];
        matrix(0, i) = p.x;
        matrix(1, i) = p.y;
        matrix(2, i) = p.z;
    }
    const Eigen::Vector3d centroid = matrix.rowwise().sum() / static_cast<double>(n);
    matrix.colwise() -= centroid;

    // Singular values come in decreasing order, so the last left singular
    // vector is the direction of least spread: the normal.
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(matrix, Eigen::ComputeFullU);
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
