#include <tesk/core/NormalEstimation.h>

#include <tesk/core/Scan.h>

#include <kitbase/Log.h>

#include <opencv2/core.hpp>

#include <glm/geometric.hpp>

#include <cstdint>
#include <cstring>
#include <vector>

namespace tesk {

namespace {

// Least-spread direction of the points: the left singular vector of the
// smallest singular value of their scatter matrix (not divided by n).
glm::vec3 FitNormal(const std::vector<glm::vec3>& points)
{
    if (points.size() < 3)
        return glm::vec3(0.0f);
    glm::vec3 mean(0.0f);
    for (const glm::vec3& q : points)
        mean += q;
    mean /= static_cast<float>(points.size());
    cv::Matx33f scatter = cv::Matx33f::zeros();
    for (const glm::vec3& q : points)
    {
        const glm::vec3 d = q - mean;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                scatter(r, c) += d[r] * d[c];
    }
    cv::Matx31f w;
    cv::Matx33f u;
    cv::Matx33f vt;
    // The fixed-size form decomposes in place, without heap allocations.
    cv::SVD::compute(scatter, w, u, vt);
    return glm::normalize(glm::vec3(u(0, 2), u(1, 2), u(2, 2)));
}

} // namespace

void ComputeNormals(Scan& scan, unsigned radius)
{
    const bool created = !scan.HasProperty(PointCloud::NORMALS);
    // A "normals" of another layout is refused (and logged) by AddProperty;
    // writing three floats per point into it would run past its buffer.
    if (scan.AddProperty(PointCloud::NORMALS, DataType::Vec3).elementSize != sizeof(glm::vec3))
        return;
    glm::vec3* normals = scan.GetNormals();
    const glm::vec3* positions = scan.GetPositions();
    if (normals == nullptr || positions == nullptr)
        return;
    // A new property's buffer is uninitialised; the border band is never
    // written below, so it starts at zero rather than at whatever was there.
    if (created)
        std::memset(static_cast<void*>(normals), 0, sizeof(glm::vec3) * scan.GetSize());

    const float limit = static_cast<float>(radius) * static_cast<float>(radius);
    const int64_t w = scan.GetWidth();
    const int64_t h = scan.GetHeight();
    const int64_t r = radius;
    if (2 * r >= w || 2 * r >= h)
        return;

    // A flat row-major copy of the grid: the window reads each cell
    // (2r + 1)² times, and the scan's checked cell access costs more than the fit.
    std::vector<uint32_t> cells(static_cast<size_t>(w * h));
#pragma omp parallel for schedule(static)
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            cells[y * w + x] = scan.GetPointAt(static_cast<uint32_t>(x), static_cast<uint32_t>(y));

    const glm::vec3 camera = scan.GetCameraPosition();
    bool failed = false;
#pragma omp parallel
    {
        std::vector<glm::vec3> window;
        window.reserve(static_cast<size_t>((2 * r + 1) * (2 * r + 1)));
#pragma omp for schedule(static)
        for (int64_t y = r; y < h - r; ++y)
        {
            for (int64_t x = r; x < w - r; ++x)
            {
                const uint32_t center = cells[y * w + x];
                if (center == Scan::INVALID_INDEX)
                    continue;
                const glm::vec3 c = positions[center];
                window.clear();
                for (int64_t yy = y - r; yy <= y + r; ++yy)
                {
                    const uint32_t* row = &cells[yy * w];
                    for (int64_t xx = x - r; xx <= x + r; ++xx)
                    {
                        const uint32_t index = row[xx];
                        if (index == Scan::INVALID_INDEX)
                            continue;
                        const glm::vec3 d = positions[index] - c;
                        if (glm::dot(d, d) <= limit)
                            window.push_back(positions[index]);
                    }
                }
                glm::vec3 normal(0.0f);
                // An exception must not leave the parallel region.
                try
                {
                    normal = FitNormal(window);
                }
                catch (...)
                {
#pragma omp atomic write
                    failed = true;
                }
                if (glm::dot(c - camera, normal) > 0.0f)
                    normal = -normal;
                normals[center] = normal;
            }
        }
    }
    if (failed)
        ulog::Fail("The plane fit failed for some points; they got the normal (0, 0, 0).", "tesk::ComputeNormals");
}

} // namespace tesk
