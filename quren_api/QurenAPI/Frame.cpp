/*
 * Implements the special members of FrameInfo and the two size queries of Frame. Default
 * construction gives the sensor and the colour camera an identity pose, with their axes along x, y
 * and z, and sets colour balance and scale to 1 and the other numbers to 0. Copying copies every
 * member. Moving copies the matrices and scalars and takes over only the two distortion lists and
 * the marker message and dots, then clears those in the source. Empty and GetResolution look only
 * at the point cloud, depth map, confidence map and texture.
 */
#include <quren_api/QurenAPI/Frame.h>

#include <algorithm>
#include <utility>

namespace tav::api {

// Temperatures{} sets all nine readings to 0, and the binning starts at 0 x 0. Both matrices and
// all lists are left to their own default constructors.
FrameInfo::FrameInfo()
    : FrameIndex(0),
      FrameTimestamp(0.0),
      FrameDuration(0.0),
      FrameComputationDuration(0.0),
      FrameTransferDuration(0.0),
      SensorPosition{0.0, 0.0, 0.0},
      SensorXAxis{1.0, 0.0, 0.0},
      SensorYAxis{0.0, 1.0, 0.0},
      SensorZAxis{0.0, 0.0, 1.0},
      TotalScanCount(0),
      Temperatures{},
      CameraBinning(0, 0),
      BalanceRGB{1.0, 1.0, 1.0},
      ColorCameraPosition{0.0, 0.0, 0.0},
      ColorCameraXAxis{1.0, 0.0, 0.0},
      ColorCameraYAxis{0.0, 1.0, 0.0},
      ColorCameraZAxis{0.0, 0.0, 1.0},
      ColorCameraScale(1.0, 1.0)
{
}

// The compiler-generated copy copies each member, including both matrices and every marker dot.
FrameInfo::FrameInfo(const FrameInfo& other) = default;

// The matrices are copied as by the copy constructor, so the source keeps its
// own; only the lists and the marker message are taken over.
FrameInfo::FrameInfo(FrameInfo&& other)
    : FrameIndex(other.FrameIndex),
      FrameTimestamp(other.FrameTimestamp),
      FrameDuration(other.FrameDuration),
      FrameComputationDuration(other.FrameComputationDuration),
      FrameTransferDuration(other.FrameTransferDuration),
      SensorPosition(other.SensorPosition),
      SensorXAxis(other.SensorXAxis),
      SensorYAxis(other.SensorYAxis),
      SensorZAxis(other.SensorZAxis),
      TotalScanCount(other.TotalScanCount),
      CameraMatrix(other.CameraMatrix),
      DistortionCoefficients(std::move(other.DistortionCoefficients)),
      CameraBinning(other.CameraBinning),
      BalanceRGB(other.BalanceRGB),
      ColorCameraPosition(other.ColorCameraPosition),
      ColorCameraXAxis(other.ColorCameraXAxis),
      ColorCameraYAxis(other.ColorCameraYAxis),
      ColorCameraZAxis(other.ColorCameraZAxis),
      ColorCameraMatrix(other.ColorCameraMatrix),
      ColorCameraDistortionCoefficients(std::move(other.ColorCameraDistortionCoefficients)),
      ColorCameraScale(other.ColorCameraScale)
{
    // An array cannot be initialised from another array in the member list, so the nine
    // temperatures are copied here. MarkerDots is default-built and then filled field by field, so
    // that its two containers can be moved.
    std::copy(std::begin(other.Temperatures), std::end(other.Temperatures), std::begin(Temperatures));
    MarkerDots.Status = other.MarkerDots.Status;
    MarkerDots.Message = std::move(other.MarkerDots.Message);
    MarkerDots.RecognizedMarkerDots = std::move(other.MarkerDots.RecognizedMarkerDots);
    // Moved-from lists and texts are only "valid but unspecified"; the source is
    // promised empty.
    other.DistortionCoefficients.clear();
    other.ColorCameraDistortionCoefficients.clear();
    other.MarkerDots.Message.clear();
    other.MarkerDots.RecognizedMarkerDots.clear();
}

FrameInfo& FrameInfo::operator=(const FrameInfo& other)
{
    // Self-assignment returns at once and skips a full copy onto itself.
    if (this == &other)
    {
        return *this;
    }
    // The scalars come first, in declaration order. The temperature array is copied element by
    // element because arrays cannot be assigned.
    FrameIndex = other.FrameIndex;
    FrameTimestamp = other.FrameTimestamp;
    FrameDuration = other.FrameDuration;
    FrameComputationDuration = other.FrameComputationDuration;
    FrameTransferDuration = other.FrameTransferDuration;
    SensorPosition = other.SensorPosition;
    SensorXAxis = other.SensorXAxis;
    SensorYAxis = other.SensorYAxis;
    SensorZAxis = other.SensorZAxis;
    TotalScanCount = other.TotalScanCount;
    std::copy(std::begin(other.Temperatures), std::end(other.Temperatures), std::begin(Temperatures));
    // Matrix assignment keeps the target's storage when the element count is
    // unchanged, so refilling the information of a stream of frames does not
    // reallocate.
    CameraMatrix = other.CameraMatrix;
    DistortionCoefficients = other.DistortionCoefficients;
    CameraBinning = other.CameraBinning;
    BalanceRGB = other.BalanceRGB;
    ColorCameraPosition = other.ColorCameraPosition;
    ColorCameraXAxis = other.ColorCameraXAxis;
    ColorCameraYAxis = other.ColorCameraYAxis;
    ColorCameraZAxis = other.ColorCameraZAxis;
    ColorCameraMatrix = other.ColorCameraMatrix;
    ColorCameraDistortionCoefficients = other.ColorCameraDistortionCoefficients;
    ColorCameraScale = other.ColorCameraScale;
    // The implicit copy assignment of FrameMarkerDots copies the status, the message and every
    // dot.
    MarkerDots = other.MarkerDots;
    return *this;
}

FrameInfo& FrameInfo::operator=(FrameInfo&& other)
{
    // Without this check, moving the lists onto themselves and then clearing the source would
    // empty this object's own lists.
    if (this == &other)
    {
        return *this;
    }
    FrameIndex = other.FrameIndex;
    FrameTimestamp = other.FrameTimestamp;
    FrameDuration = other.FrameDuration;
    FrameComputationDuration = other.FrameComputationDuration;
    FrameTransferDuration = other.FrameTransferDuration;
    SensorPosition = other.SensorPosition;
    SensorXAxis = other.SensorXAxis;
    SensorYAxis = other.SensorYAxis;
    SensorZAxis = other.SensorZAxis;
    TotalScanCount = other.TotalScanCount;
    std::copy(std::begin(other.Temperatures), std::end(other.Temperatures), std::begin(Temperatures));
    // The matrices are copied even here, as in the move constructor; only the three containers
    // below are moved.
    CameraMatrix = other.CameraMatrix;
    DistortionCoefficients = std::move(other.DistortionCoefficients);
    CameraBinning = other.CameraBinning;
    BalanceRGB = other.BalanceRGB;
    ColorCameraPosition = other.ColorCameraPosition;
    ColorCameraXAxis = other.ColorCameraXAxis;
    ColorCameraYAxis = other.ColorCameraYAxis;
    ColorCameraZAxis = other.ColorCameraZAxis;
    ColorCameraMatrix = other.ColorCameraMatrix;
    ColorCameraDistortionCoefficients = std::move(other.ColorCameraDistortionCoefficients);
    ColorCameraScale = other.ColorCameraScale;
    MarkerDots.Status = other.MarkerDots.Status;
    MarkerDots.Message = std::move(other.MarkerDots.Message);
    MarkerDots.RecognizedMarkerDots = std::move(other.MarkerDots.RecognizedMarkerDots);
    // The source is cleared after the moves, so it ends up empty, as the move constructor leaves
    // it.
    other.DistortionCoefficients.clear();
    other.ColorCameraDistortionCoefficients.clear();
    other.MarkerDots.Message.clear();
    other.MarkerDots.RecognizedMarkerDots.clear();
    return *this;
}

// Members are released in reverse order: marker dots, colour-camera lists and
// matrix, then the scanner's.
FrameInfo::~FrameInfo() = default;

bool Frame::Empty() const
{
    // All four element counts must be 0 for the frame to be empty. The normal, event, RGB texture
    // and colour-camera maps may still hold data.
    return PointCloud.ElementCount == 0 && DepthMap.ElementCount == 0 && ConfidenceMap.ElementCount == 0 &&
           Texture.ElementCount == 0;
}

QurenSize_<int> Frame::GetResolution() const
{
    // Width and height are compared, not the element count: a transposed map
    // does not fit the others.
    const QurenSize_<int> sizes[] = {PointCloud.Size, Texture.Size, DepthMap.Size, ConfidenceMap.Size};
    // This array and the one above are parallel: index 0 is the point cloud, 1 the texture, 2 the
    // depth map and 3 the confidence map.
    const size_t counts[] = {PointCloud.ElementCount, Texture.ElementCount, DepthMap.ElementCount,
                             ConfidenceMap.ElementCount};
    bool found = false;
    QurenSize_<int> candidate;
    // The first map with elements sets the candidate, and any later map with elements and another
    // size gives (0, 0). For example, a 640 x 480 point cloud, an empty texture, a 640 x 480 depth
    // map and a 480 x 640 confidence map give (0, 0); without the confidence map they give 640 x
    // 480.
    for (size_t i = 0; i < 4; ++i)
    {
        if (counts[i] == 0)
        {
            continue;
        }
        if (!found)
        {
            candidate = sizes[i];
            found = true;
        }
        else if (sizes[i] != candidate)
        {
            return QurenSize_<int>(0, 0);
        }
    }
    // When no map has elements the result is also (0, 0), so a caller cannot tell this case from a
    // mismatch.
    return found ? candidate : QurenSize_<int>(0, 0);
}

} // namespace tav::api
