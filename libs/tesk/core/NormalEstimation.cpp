#include <tesk/core/NormalEstimation.h>

#include <tesk/core/Scan.h>

#include <kitbase/Log.h>

#include <opencv2/core.hpp>

#include <glm/geometric.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tesk {

namespace {

// Sums over the neighbours of one point, taken relative to that point so
// that the sums stay small whatever the scan's offset from the origin.
struct Neighbourhood
{
    int n = 0;
    glm::vec3 sum{0.0f};
    // xx, xy, xz, yy, yz, zz of the sum of d dᵀ.
    float products[6] = {};

    void Add(const glm::vec3& d)
    {
        ++n;
        sum += d;
        products[0] += d.x * d.x;
        products[1] += d.x * d.y;
        products[2] += d.x * d.z;
        products[3] += d.y * d.y;
        products[4] += d.y * d.z;
        products[5] += d.z * d.z;
    }
};

// Least-spread direction of the points: the left singular vector of the
// smallest singular value of their scatter matrix about their mean (not
// divided by n), which is Σ d dᵀ - n m mᵀ for the offsets d and their mean m.
glm::vec3 FitNormal(const Neighbourhood& hood)
{
    if (hood.n < 3)
        return glm::vec3(0.0f);
    const glm::vec3 mean = hood.sum / static_cast<float>(hood.n);
    const float n = static_cast<float>(hood.n);
    const float* p = hood.products;
    const cv::Matx33f scatter(p[0] - n * mean.x * mean.x, p[1] - n * mean.x * mean.y, p[2] - n * mean.x * mean.z,
                              p[1] - n * mean.x * mean.y, p[3] - n * mean.y * mean.y, p[4] - n * mean.y * mean.z,
                              p[2] - n * mean.x * mean.z, p[4] - n * mean.y * mean.z, p[5] - n * mean.z * mean.z);
    cv::Matx31f w;
    cv::Matx33f u;
    // Fixed-size outputs: no heap allocations; V is not needed.
    cv::SVD::compute(scatter, w, u, cv::noArray());
    return glm::normalize(glm::vec3(u(0, 2), u(1, 2), u(2, 2)));
}

} // namespace

void ComputeNormals(Scan& scan, unsigned radius)
{
    const char* source = "tesk::ComputeNormals";
    // Writing three floats per point into a "normals" of another layout would
    // run past its buffer, and replacing it would lose the caller's data.
    for (const std::string& name : {PointCloud::POSITIONS, PointCloud::NORMALS})
    {
        const PropertyView<glm::vec3> view = scan.View<glm::vec3>(name);
        if (view.IsMisfit())
        {
            ulog::Fail("Can not compute normals: " + view.DescribeMisfit() + ".", source);
            return;
        }
    }
    const bool created = !scan.HasProperty(PointCloud::NORMALS);
    if (created)
        scan.AddProperty(PointCloud::NORMALS, DataType::Vec3);
    glm::vec3* normals = scan.View<glm::vec3>(PointCloud::NORMALS).data;
    const glm::vec3* positions = scan.View<glm::vec3>(PointCloud::POSITIONS).data;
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
#pragma omp parallel for schedule(static)
    for (int64_t y = r; y < h - r; ++y)
    {
        for (int64_t x = r; x < w - r; ++x)
        {
            const uint32_t center = cells[y * w + x];
            if (center == Scan::INVALID_INDEX)
                continue;
            const glm::vec3 c = positions[center];
            Neighbourhood hood;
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
                        hood.Add(d);
                }
            }
            glm::vec3 normal(0.0f);
            // An exception must not leave the parallel region.
            try
            {
                normal = FitNormal(hood);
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
    if (failed)
        ulog::Fail("The plane fit failed for some points; they got the normal (0, 0, 0).", "tesk::ComputeNormals");
}

} // namespace tesk
