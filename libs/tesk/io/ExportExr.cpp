#include <tesk/io/ExportExr.h>

#include <tesk/core/Color.h>
#include <tesk/core/Scan.h>

#include <kitbase/Log.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <glm/glm.hpp>

namespace tesk {

bool ExportExrScan(const Scan& scan, const std::string& path)
{
    const size_t cut = path.find(".exr");
    const std::string base = cut == std::string::npos ? path : path.substr(0, cut);

    const auto* positions = static_cast<const glm::vec3*>(scan.GetVoidData(PointCloud::POSITIONS));
    const auto* normals = static_cast<const glm::vec3*>(scan.GetVoidData(PointCloud::NORMALS));
    const auto* colors = static_cast<const Color3f*>(scan.GetVoidData(PointCloud::COLORS));
    const auto* intensities = static_cast<const float*>(scan.GetVoidData(PointCloud::INTENSITIES));

    const int rows = static_cast<int>(scan.GetHeight());
    const int cols = static_cast<int>(scan.GetWidth());
    cv::Mat positionImage(rows, cols, CV_32FC3, cv::Scalar::all(0));
    cv::Mat normalImage(rows, cols, CV_32FC3, cv::Scalar::all(0));
    cv::Mat colorImage(rows, cols, CV_32FC3, cv::Scalar::all(0));
    cv::Mat intensityImage(rows, cols, CV_32FC1, cv::Scalar::all(0));

    const uint32_t size = scan.GetSize();
    for (const glm::uvec2& cell : scan.GetCoords())
    {
        const uint32_t index = scan.GetPointAt(cell.x, cell.y);
        // A cell outside the grid, or an index past the points, has no pixel to fill.
        if (index == Scan::INVALID_INDEX || index >= size || cell.x >= scan.GetWidth() ||
            cell.y >= scan.GetHeight())
            continue;
        const int y = static_cast<int>(cell.y);
        const int x = static_cast<int>(cell.x);
        if (positions)
            positionImage.at<cv::Vec3f>(y, x) = cv::Vec3f(positions[index].x, positions[index].y, positions[index].z);
        if (normals)
            normalImage.at<cv::Vec3f>(y, x) = cv::Vec3f(normals[index].x, normals[index].y, normals[index].z);
        if (colors)
            colorImage.at<cv::Vec3f>(y, x) = cv::Vec3f(colors[index].r, colors[index].g, colors[index].b);
        if (intensities)
            intensityImage.at<float>(y, x) = intensities[index];
    }

    try
    {
        const std::vector<int> parameters;
        bool result = cv::imwrite(base + "_positions.exr", positionImage, parameters);
        if (normals)
            result = cv::imwrite(base + "_normals.exr", normalImage, parameters) && result;
        if (colors)
            result = cv::imwrite(base + "_colors.exr", colorImage, parameters) && result;
        if (intensities)
            result = cv::imwrite(base + "_intensities.exr", intensityImage, parameters) && result;
        return result;
    }
    catch (const cv::Exception& error)
    {
        ulog::Crash(std::string("Failed to export EXR scan: ") + error.what(), "tesk::ExportExrScan");
        return false;
    }
}

} // namespace tesk
