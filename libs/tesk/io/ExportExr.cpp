/*
 * Lays a scan's points out on its width × height grid as float images and writes each one as an
 * OpenEXR file through OpenCV. All four property views are checked for layout before anything is
 * built. Zero-filled images are then filled cell by cell from GetCoords and GetPointAt and written
 * under a shared base name. A property with null data keeps its image at zeros and, except for
 * positions, unwritten, so the positions image is written even when it stays all zeros.
 */
#include <tesk/io/ExportExr.h>

#include <tesk/core/Color.h>
#include <tesk/core/Scan.h>

#include <kitbase/Log.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <glm/glm.hpp>

#include <string>

namespace tesk {

bool ExportExrScan(const Scan& scan, const std::string& path)
{
    // Only the first ".exr" is cut: "scan.exr" gives base "scan" and files such as
    // "scan_positions.exr", "a.exr.old" gives "a", and "scan.EXR" keeps the whole name as base.
    const size_t cut = path.find(".exr");
    const std::string base = cut == std::string::npos ? path : path.substr(0, cut);

    const PropertyView<const glm::vec3> positionView = scan.View<glm::vec3>(PointCloud::POSITIONS);
    const PropertyView<const glm::vec3> normalView = scan.View<glm::vec3>(PointCloud::NORMALS);
    const PropertyView<const Color3f> colorView = scan.View<Color3f>(PointCloud::COLORS);
    const PropertyView<const float> intensityView = scan.View<float>(PointCloud::INTENSITIES);
    // Refused before any image is written: an image left out or filled from
    // the wrong bytes would pass for the scan's data.
    const std::string misfit = positionView.IsMisfit()    ? positionView.DescribeMisfit()
                               : normalView.IsMisfit()    ? normalView.DescribeMisfit()
                               : colorView.IsMisfit()     ? colorView.DescribeMisfit()
                               : intensityView.IsMisfit() ? intensityView.DescribeMisfit()
                                                          : std::string();
    if (!misfit.empty())
    {
        ulog::Fail("Can not export scan: " + misfit + ".", "tesk::ExportExrScan");
        return false;
    }
    // Every later step treats a null pointer here as an absent property.
    const glm::vec3* positions = positionView.data;
    const glm::vec3* normals = normalView.data;
    const Color3f* colors = colorView.data;
    const float* intensities = intensityView.data;

    const int rows = static_cast<int>(scan.GetHeight());
    const int cols = static_cast<int>(scan.GetWidth());
    // Rows are the grid height and columns its width; starting at zero is what leaves free cells
    // 0.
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
        // OpenCV's at() takes row then column, hence y before x.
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
        // Each later result is put after its imwrite call, so a failed image does not stop the
        // next ones from being attempted; the function still reports false.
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
        // Images written before the exception stay on disk.
        ulog::Crash(std::string("Failed to export EXR scan: ") + error.what(), "tesk::ExportExrScan");
        return false;
    }
}

} // namespace tesk
