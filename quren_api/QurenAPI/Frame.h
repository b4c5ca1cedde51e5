#pragma once

#include <quren_api/QurenAPI/Mat2D.h>
#include <quren_api/QurenAPI/QurenGeometry.h>
#include <quren_api/quren_api_export.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tav::api {

// One marker dot the device recognised in a frame: where it was expected
// (reference), where it was seen (observation) and its corrected position.
struct QUREN_API_EXPORT MarkerDot
{
    // A position in the image, in pixels.
    struct Point2
    {
        float x = 0.0f;
        float y = 0.0f;
    };

    Point2 Reference2D;
    Point3<float> Reference3D;
    Point2 Observation2D;
    Point3<float> Observation3D;
    Point3<float> Corrected3D;
};

// The marker dots of a frame with the status and message of their recognition.
struct QUREN_API_EXPORT FrameMarkerDots
{
    int64_t Status = 0;
    std::string Message;
    std::vector<MarkerDot> RecognizedMarkerDots;
};

// Per-frame information: index, timings, sensor pose, calibration,
// temperatures, colour-camera pose and marker dots, passed through from the
// control service unchanged (units are the service's).
//
// Moving copies the matrices (they are never moved) and moves the lists and the
// marker message, leaving the source's empty.
class QUREN_API_EXPORT FrameInfo
{
public:
    FrameInfo();
    FrameInfo(const FrameInfo& other);
    FrameInfo(FrameInfo&& other);
    // A matrix of the same element count keeps its storage.
    FrameInfo& operator=(const FrameInfo& other);
    FrameInfo& operator=(FrameInfo&& other);
    ~FrameInfo();

    uint64_t FrameIndex;
    double FrameTimestamp;
    double FrameDuration;
    double FrameComputationDuration;
    double FrameTransferDuration;
    Point3<double> SensorPosition;
    Point3<double> SensorXAxis;
    Point3<double> SensorYAxis;
    Point3<double> SensorZAxis;
    int64_t TotalScanCount;
    double Temperatures[9];
    Mat2D<Scalar<double>> CameraMatrix;
    std::vector<double> DistortionCoefficients;
    QurenSize_<int> CameraBinning;
    Point3<double> BalanceRGB;
    Point3<double> ColorCameraPosition;
    Point3<double> ColorCameraXAxis;
    Point3<double> ColorCameraYAxis;
    Point3<double> ColorCameraZAxis;
    Mat2D<Scalar<double>> ColorCameraMatrix;
    std::vector<double> ColorCameraDistortionCoefficients;
    QurenSize_<double> ColorCameraScale;
    FrameMarkerDots MarkerDots;
};

// One result of a scan: up to eight per-pixel maps, the frame information, a
// success flag and two texts. A map the service did not send stays 0 x 0.
//
// Each map lives in its own shared object and is reached through a reference
// bound once, in the constructor; the pointers are never re-seated, so the
// references stay valid for the frame's whole life and maps are filled in
// place. The constructor is header code: the tools library builds frames
// itself, so the member order below is shared and must not change (the
// pointers and the references are in different orders on purpose). Frames are
// shared as PFrame, not copied.
class QUREN_API_EXPORT Frame
{
public:
    Frame()
        : PointCloudPtr(std::make_shared<Mat2D<Point3<float>>>()),
          NormalMapPtr(std::make_shared<Mat2D<Point3<float>>>()),
          DepthMapPtr(std::make_shared<Mat2D<Scalar<float>>>()),
          ConfidenceMapPtr(std::make_shared<Mat2D<Scalar<float>>>()),
          TexturePtr(std::make_shared<Mat2D<Scalar<float>>>()),
          TextureRGBPtr(std::make_shared<Mat2D<ColorRGB<unsigned short>>>()),
          EventMapPtr(std::make_shared<Mat2D<Scalar<float>>>()),
          ColorCameraImagePtr(std::make_shared<Mat2D<ColorRGB<unsigned short>>>()),
          Successful(false),
          PointCloud(*PointCloudPtr),
          NormalMap(*NormalMapPtr),
          DepthMap(*DepthMapPtr),
          ConfidenceMap(*ConfidenceMapPtr),
          EventMap(*EventMapPtr),
          Texture(*TexturePtr),
          TextureRGB(*TextureRGBPtr),
          ColorCameraImage(*ColorCameraImagePtr)
    {
    }

    // True when the point cloud, depth map, confidence map and texture hold no
    // element; the other maps are not consulted.
    bool Empty() const;
    // The common size of the point cloud, texture, depth map and confidence
    // map that hold elements; (0, 0) when none does or two differ.
    QurenSize_<int> GetResolution() const;

    // Writes the frame as a PLY file: one vertex per pixel of the frame grid
    // (or per valid pixel when unordered) with the requested maps, and with
    // frameParameters the sensor pose, frame timings and camera data. The file
    // is written beside the path and moved over it only when complete, so a
    // failed export leaves an existing file as it was. False, with the reason
    // in the console log, when nothing was written.
    bool SaveAsPly(const std::string& filePath, bool binary, bool normalizeTexture, bool pointCloud, bool normals,
                   bool depthMap, bool texture, bool confidenceMap, bool unordered, bool frameParameters,
                   bool eventMap) const;
    // As above with a wide path, and the camera data from the caller: a
    // camera matrix of 9 values, up to 14 distortion coefficients (missing ones
    // are 0), a resolution and a binning of 2 values each; an empty list leaves
    // its element out.
    bool SaveAsPly(const std::wstring& filePath, bool binary, bool normalizeTexture, bool pointCloud, bool normals,
                   bool depthMap, bool texture, bool confidenceMap, bool unordered,
                   const std::vector<float>& cameraMatrix, const std::vector<float>& distortionCoefficients,
                   const std::vector<float>& cameraResolution, const std::vector<float>& frameBinning,
                   bool frameParameters, bool eventMap) const;

    std::shared_ptr<Mat2D<Point3<float>>> PointCloudPtr;
    std::shared_ptr<Mat2D<Point3<float>>> NormalMapPtr;
    std::shared_ptr<Mat2D<Scalar<float>>> DepthMapPtr;
    std::shared_ptr<Mat2D<Scalar<float>>> ConfidenceMapPtr;
    std::shared_ptr<Mat2D<Scalar<float>>> TexturePtr;
    std::shared_ptr<Mat2D<ColorRGB<unsigned short>>> TextureRGBPtr;
    std::shared_ptr<Mat2D<Scalar<float>>> EventMapPtr;
    std::shared_ptr<Mat2D<ColorRGB<unsigned short>>> ColorCameraImagePtr;
    bool Successful;
    FrameInfo Info;
    Mat2D<Point3<float>>& PointCloud;
    Mat2D<Point3<float>>& NormalMap;
    Mat2D<Scalar<float>>& DepthMap;
    Mat2D<Scalar<float>>& ConfidenceMap;
    Mat2D<Scalar<float>>& EventMap;
    Mat2D<Scalar<float>>& Texture;
    // One colour per pixel of the point-cloud grid.
    Mat2D<ColorRGB<unsigned short>>& TextureRGB;
    // The colour camera's own image.
    Mat2D<ColorRGB<unsigned short>>& ColorCameraImage;
    std::string CustomMessage;
    std::string StatusMessage;

private:
    // False when nothing is requested, or (with a warning) when every
    // requested map is empty.
    bool canSavePLY(bool pointCloud, bool normals, bool depthMap, bool texture, bool confidenceMap,
                    bool eventMap) const;
};

using PFrame = std::shared_ptr<Frame>;

} // namespace tav::api
