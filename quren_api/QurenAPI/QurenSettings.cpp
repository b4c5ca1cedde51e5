/*
 * Implements the settings records' constructors, copies, assignments and field-by-field equality.
 * The helpers in the anonymous namespace compare points, volumes, planes, vectors and 3 x 3
 * matrices exactly, and build the starting rotation and camera matrices. A record that holds a 3 x
 * 3 matrix copies the matrix's nine values into its own buffer on assignment, and refuses when
 * either side is not 3 x 3. Records that contain such a record pass that rule on through nested
 * assignment, and nested equality follows the same path, with each operator== calling those of its
 * member records.
 */
#include <quren_api/QurenAPI/QurenSettings.h>

#include <algorithm>
#include <utility>

namespace tav::api {

namespace {

// Exact comparisons: doubles with ==, so a NaN equals nothing.
template <typename T>
bool Equal(const Point3<T>& a, const Point3<T>& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Two volumes are equal only when both corner points match exactly.
bool Equal(const AxisVolume<double>& a, const AxisVolume<double>& b)
{
    return Equal(a.min, b.min) && Equal(a.max, b.max);
}

// Compares the four coefficients one by one, so (1, 0, 0, 2) and (2, 0, 0, 4) are unequal even
// though one is a multiple of the other.
bool Equal(const Plane<double>& a, const Plane<double>& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.d == b.d;
}

template <typename T>
bool Equal(const std::vector<T>& a, const std::vector<T>& b)
{
    // The size test must come first, because three-iterator std::equal reads as many elements of b
    // as a has. For example, {p} against {p, q} stops here as false, and nothing past b's end is
    // read. Each element pair then goes through the matching Equal overload.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const T& x, const T& y) { return Equal(x, y); });
}

bool Is3x3(const Mat2D<Scalar<double>>& matrix)
{
    // Dimensions, ElementCount and Data are all checked, so a 3 x 3 header with no storage, or
    // with an element count other than 9, still fails. Callers check this before any nine-element
    // copy or comparison.
    return matrix.Dimensions[0] == 3 && matrix.Dimensions[1] == 3 && matrix.ElementCount == 9 &&
           matrix.Data != nullptr;
}

// Only for two 3 x 3 matrices.
bool Equal3x3(const Mat2D<Scalar<double>>& a, const Mat2D<Scalar<double>>& b)
{
    // Reads exactly nine elements from each side in storage order and compares their value fields
    // with ==. The callers' && chains run Is3x3 on both matrices first, so both buffers hold nine
    // elements by the time this runs.
    return std::equal(a.Data, a.Data + 9, b.Data,
                      [](const Scalar<double>& x, const Scalar<double>& y) { return x.value == y.value; });
}

Mat2D<Scalar<double>> Zero3x3()
{
    // Builds the matrix through the size constructor alone. Its element values are whatever that
    // constructor gives. It is the starting CameraMatrix of QurenCalibrationSettings.
    return Mat2D<Scalar<double>>(QurenSize_<int>(3, 3));
}

Mat2D<Scalar<double>> Identity3x3()
{
    Mat2D<Scalar<double>> matrix(QurenSize_<int>(3, 3));
    // Only the three diagonal elements are written. The off-diagonal elements keep the values the
    // size constructor gave them.
    for (int i = 0; i < 3; ++i)
    {
        matrix.At(i, i).value = 1.0;
    }
    return matrix;
}

} // namespace

// QurenCapturingMode

QurenCapturingMode::QurenCapturingMode() : Resolution(0, 0) {}
QurenCapturingMode::QurenCapturingMode(const QurenCapturingMode& other) = default;
QurenCapturingMode& QurenCapturingMode::operator=(const QurenCapturingMode& other) = default;
QurenCapturingMode::~QurenCapturingMode() = default;

bool QurenCapturingMode::operator==(const QurenCapturingMode& other) const
{
    // Resolution is the record's one field, so two modes with the same size are equal.
    return Resolution == other.Resolution;
}

// QurenCapturingSettings

QurenCapturingSettings::QurenCapturingSettings()
    : ShutterMultiplier(1),
      ScanMultiplier(1),
      CameraOnlyMode(false),
      AmbientLightSuppression(false),
      MaximumFPS(-1.0),
      SinglePatternExposure(-1.0),
      CodingStrategy(QurenCodingStrategy::NoValue),
      CodingQuality(QurenCodingQuality::NoValue),
      TextureSource(QurenTextureSource::NoValue),
      LaserPower(-1),
      LEDPower(0),
      ProjectionOffsetLeft(-1),
      ProjectionOffsetRight(-1),
      HardwareTrigger(false),
      HardwareTriggerSignal(QurenHardwareTriggerSignal::Falling),
      LEDShutterMultiplier(0)
{
}

QurenCapturingSettings::QurenCapturingSettings(const QurenCapturingSettings& other) = default;
QurenCapturingSettings& QurenCapturingSettings::operator=(const QurenCapturingSettings& other) = default;
QurenCapturingSettings::~QurenCapturingSettings() = default;

bool QurenCapturingSettings::operator==(const QurenCapturingSettings& other) const
{
    // All sixteen fields take part. The two doubles are compared exactly, so their -1.0 defaults
    // match each other, but a NaN never matches.
    return ShutterMultiplier == other.ShutterMultiplier && ScanMultiplier == other.ScanMultiplier &&
           CameraOnlyMode == other.CameraOnlyMode && AmbientLightSuppression == other.AmbientLightSuppression &&
           MaximumFPS == other.MaximumFPS && SinglePatternExposure == other.SinglePatternExposure &&
           CodingStrategy == other.CodingStrategy && CodingQuality == other.CodingQuality &&
           TextureSource == other.TextureSource && LaserPower == other.LaserPower && LEDPower == other.LEDPower &&
           ProjectionOffsetLeft == other.ProjectionOffsetLeft &&
           ProjectionOffsetRight == other.ProjectionOffsetRight && HardwareTrigger == other.HardwareTrigger &&
           HardwareTriggerSignal == other.HardwareTriggerSignal &&
           LEDShutterMultiplier == other.LEDShutterMultiplier;
}

// Quren3DROI

Quren3DROI::Quren3DROI() = default;
Quren3DROI::Quren3DROI(const Quren3DROI& other) = default;
Quren3DROI& Quren3DROI::operator=(const Quren3DROI& other) = default;
Quren3DROI::~Quren3DROI() = default;

bool Quren3DROI::operator==(const Quren3DROI& other) const
{
    // Both volumes must match corner for corner. A region that equals another in camera space but
    // differs in point-cloud space is unequal.
    return Equal(CameraSpace, other.CameraSpace) && Equal(PointCloudSpace, other.PointCloudSpace);
}

// QurenNormalAngle

QurenNormalAngle::QurenNormalAngle()
    : MaxCameraAngle(-1.0), MaxProjectorAngle(-1.0), MinHalfwayAngle(-1.0), MaxHalfwayAngle(-1.0)
{
}

QurenNormalAngle::QurenNormalAngle(const QurenNormalAngle& other) = default;
QurenNormalAngle& QurenNormalAngle::operator=(const QurenNormalAngle& other) = default;
QurenNormalAngle::~QurenNormalAngle() = default;

bool QurenNormalAngle::operator==(const QurenNormalAngle& other) const
{
    // The four defaults of -1.0 compare equal, so two default-constructed records are equal.
    return MaxCameraAngle == other.MaxCameraAngle && MaxProjectorAngle == other.MaxProjectorAngle &&
           MinHalfwayAngle == other.MinHalfwayAngle && MaxHalfwayAngle == other.MaxHalfwayAngle;
}

// QurenMarkerDotCorrection

QurenMarkerDotCorrection::QurenMarkerDotCorrection()
    : OperationMode(QurenMarkerDotCorrectionOperationMode::Off), MaxMarkerShift(0.0)
{
}

QurenMarkerDotCorrection::QurenMarkerDotCorrection(const QurenMarkerDotCorrection& other) = default;

// Copies both fields and cannot refuse. Self-assignment just rewrites the same values.
bool QurenMarkerDotCorrection::operator=(const QurenMarkerDotCorrection& other)
{
    OperationMode = other.OperationMode;
    MaxMarkerShift = other.MaxMarkerShift;
    return true;
}

QurenMarkerDotCorrection::~QurenMarkerDotCorrection() = default;

bool QurenMarkerDotCorrection::operator==(const QurenMarkerDotCorrection& other) const
{
    // MaxMarkerShift is a double compared with ==, so -0.0 and 0.0 count as equal.
    return OperationMode == other.OperationMode && MaxMarkerShift == other.MaxMarkerShift;
}

// QurenProcessingSettings

QurenProcessingSettings::QurenProcessingSettings()
    : Confidence(-1.0),
      SurfaceSmoothness(QurenSurfaceSmoothness::NoValue),
      CalibrationVolumeOnly(true),
      NormalsEstimationRadius(-1),
      InterreflectionsFiltering(false),
      InterreflectionFilterStrength(-1.0),
      PatternDecompositionReach(QurenPatternDecompositionReach::Local),
      SignalContrastThreshold(0.0)
{
}

QurenProcessingSettings::QurenProcessingSettings(const QurenProcessingSettings& other) = default;

// Copies all eleven fields in declaration order. ROI3D and NormalAngle use their defaulted
// assignments. MarkerDotCorrection uses its bool-returning assignment, whose true result is
// dropped.
bool QurenProcessingSettings::operator=(const QurenProcessingSettings& other)
{
    Confidence = other.Confidence;
    ROI3D = other.ROI3D;
    NormalAngle = other.NormalAngle;
    SurfaceSmoothness = other.SurfaceSmoothness;
    CalibrationVolumeOnly = other.CalibrationVolumeOnly;
    NormalsEstimationRadius = other.NormalsEstimationRadius;
    InterreflectionsFiltering = other.InterreflectionsFiltering;
    InterreflectionFilterStrength = other.InterreflectionFilterStrength;
    PatternDecompositionReach = other.PatternDecompositionReach;
    SignalContrastThreshold = other.SignalContrastThreshold;
    MarkerDotCorrection = other.MarkerDotCorrection;
    return true;
}

QurenProcessingSettings::~QurenProcessingSettings() = default;

bool QurenProcessingSettings::operator==(const QurenProcessingSettings& other) const
{
    // Nested records compare through their own operator==, so any single differing ROI corner or
    // angle makes the whole settings unequal.
    return Confidence == other.Confidence && ROI3D == other.ROI3D && NormalAngle == other.NormalAngle &&
           SurfaceSmoothness == other.SurfaceSmoothness && CalibrationVolumeOnly == other.CalibrationVolumeOnly &&
           NormalsEstimationRadius == other.NormalsEstimationRadius &&
           InterreflectionsFiltering == other.InterreflectionsFiltering &&
           InterreflectionFilterStrength == other.InterreflectionFilterStrength &&
           PatternDecompositionReach == other.PatternDecompositionReach &&
           SignalContrastThreshold == other.SignalContrastThreshold &&
           MarkerDotCorrection == other.MarkerDotCorrection;
}

// QurenCoordinateTransformation

QurenCoordinateTransformation::QurenCoordinateTransformation()
    : m_isSupported(true), Rotation(Identity3x3()), Translation{0.0, 0.0, 0.0}
{
}

QurenCoordinateTransformation::QurenCoordinateTransformation(const QurenCoordinateTransformation& other) = default;

bool QurenCoordinateTransformation::operator=(const QurenCoordinateTransformation& other)
{
    // Both sides are checked because the copy below reads nine elements from other and writes nine
    // into this object's own buffer. The test comes before any write, so Translation and
    // m_isSupported also stay as they were on refusal.
    if (!Is3x3(other.Rotation) || !Is3x3(Rotation))
    {
        return false;
    }
    // The values go into the existing buffer: Rotation keeps its own Data pointer, and only the
    // nine values change.
    std::copy_n(other.Rotation.Data, 9, Rotation.Data);
    Translation = other.Translation;
    m_isSupported = other.m_isSupported;
    return true;
}

QurenCoordinateTransformation::~QurenCoordinateTransformation() = default;

bool QurenCoordinateTransformation::operator==(const QurenCoordinateTransformation& other) const
{
    // The && chain runs Equal3x3 only after both rotations pass Is3x3. Two default-constructed
    // transformations compare equal. A transformation whose rotation is, say, 2 x 2 is unequal
    // even to itself.
    return Is3x3(Rotation) && Is3x3(other.Rotation) && Equal3x3(Rotation, other.Rotation) &&
           Equal(Translation, other.Translation) && m_isSupported == other.m_isSupported;
}

bool QurenCoordinateTransformation::isSupported() const
{
    // Starts true in the default constructor. Copy and assignment carry it over from the source.
    return m_isSupported;
}

// QurenCoordinatesMarkersSettings

QurenCoordinatesMarkersSettings::QurenCoordinatesMarkersSettings() : InvertedMarkers(false), MarkerScale(1.0, 1.0) {}

QurenCoordinatesMarkersSettings::QurenCoordinatesMarkersSettings(const QurenCoordinatesMarkersSettings& other) =
    default;

bool QurenCoordinatesMarkersSettings::operator=(const QurenCoordinatesMarkersSettings& other)
{
    // Both fields are copied with no check, so this assignment cannot refuse.
    InvertedMarkers = other.InvertedMarkers;
    MarkerScale = other.MarkerScale;
    return true;
}

QurenCoordinatesMarkersSettings::~QurenCoordinatesMarkersSettings() = default;

bool QurenCoordinatesMarkersSettings::operator==(const QurenCoordinatesMarkersSettings& other) const
{
    // MarkerScale is compared through QurenSize_'s own ==.
    return InvertedMarkers == other.InvertedMarkers && MarkerScale == other.MarkerScale;
}

// QurenCoordinatesSettings

QurenCoordinatesSettings::QurenCoordinatesSettings()
    : CoordinateSpace(QurenCoordinateSpace::NoValue), RecognizeMarkers(false), SaveTransformations(false)
{
}

QurenCoordinatesSettings::QurenCoordinatesSettings(const QurenCoordinatesSettings& other) = default;

// The cast makes overload resolution pick the copy constructor instead of this constructor. other
// is read and left unchanged.
QurenCoordinatesSettings::QurenCoordinatesSettings(QurenCoordinatesSettings&& other)
    : QurenCoordinatesSettings(static_cast<const QurenCoordinatesSettings&>(other))
{
}

QurenCoordinatesSettings& QurenCoordinatesSettings::operator=(const QurenCoordinatesSettings& other)
{
    MarkersSettings = other.MarkersSettings;
    CoordinateSpace = other.CoordinateSpace;
    // A transformation whose rotation is not 3 x 3 is refused and the target's
    // kept; the other fields are still taken.
    CustomTransformation = other.CustomTransformation;
    // Checked independently of CustomTransformation, so one transformation may be taken while the
    // other is refused.
    RobotTransformation = other.RobotTransformation;
    RecognizeMarkers = other.RecognizeMarkers;
    SaveTransformations = other.SaveTransformations;
    // Returns *this whether or not either transformation assignment was refused. The refusals are
    // not reported.
    return *this;
}

QurenCoordinatesSettings& QurenCoordinatesSettings::operator=(QurenCoordinatesSettings&& other)
{
    // Without the cast this call would pick the move assignment again and recurse without end. The
    // copy assignment's per-transformation 3 x 3 rule applies here too.
    return *this = static_cast<const QurenCoordinatesSettings&>(other);
}

QurenCoordinatesSettings::~QurenCoordinatesSettings() = default;

bool QurenCoordinatesSettings::operator==(const QurenCoordinatesSettings& other) const
{
    // Through QurenCoordinateTransformation's equality, a settings record holding a rotation that
    // is not 3 x 3 is unequal even to itself.
    return MarkersSettings == other.MarkersSettings && CoordinateSpace == other.CoordinateSpace &&
           CustomTransformation == other.CustomTransformation && RobotTransformation == other.RobotTransformation &&
           RecognizeMarkers == other.RecognizeMarkers && SaveTransformations == other.SaveTransformations;
}

// QurenCalibrationSettings

QurenCalibrationSettings::QurenCalibrationSettings()
    : CameraMatrix(Zero3x3()), FocusLength(-1.0), PixelSize(-1.0, -1.0)
{
}

QurenCalibrationSettings::QurenCalibrationSettings(const QurenCalibrationSettings& other) = default;

bool QurenCalibrationSettings::operator=(const QurenCalibrationSettings& other)
{
    // The test comes first, before any write. The nine-element copy needs nine elements on both
    // sides.
    if (!Is3x3(other.CameraMatrix) || !Is3x3(CameraMatrix))
    {
        return false;
    }
    // Like the rotation above, the values land in CameraMatrix's existing buffer rather than
    // replacing the matrix.
    std::copy_n(other.CameraMatrix.Data, 9, CameraMatrix.Data);
    // Vector assignment takes the other's length, so the coefficient count may change here.
    DistortionCoefficients = other.DistortionCoefficients;
    FocusLength = other.FocusLength;
    PixelSize = other.PixelSize;
    return true;
}

QurenCalibrationSettings::~QurenCalibrationSettings() = default;

bool QurenCalibrationSettings::operator==(const QurenCalibrationSettings& other) const
{
    // DistortionCoefficients compare by length and then by value, so {0.1} and {0.1, 0.0} are
    // unequal.
    return Is3x3(CameraMatrix) && Is3x3(other.CameraMatrix) && Equal3x3(CameraMatrix, other.CameraMatrix) &&
           DistortionCoefficients == other.DistortionCoefficients && FocusLength == other.FocusLength &&
           PixelSize == other.PixelSize;
}

// QurenWhiteBalance

QurenWhiteBalance::QurenWhiteBalance()
    : Enabled(false), R(0.0), G(0.0), B(0.0), ComputeCustomWhiteBalance(false)
{
}

QurenWhiteBalance::QurenWhiteBalance(const QurenWhiteBalance& other) = default;
QurenWhiteBalance& QurenWhiteBalance::operator=(const QurenWhiteBalance& other) = default;
QurenWhiteBalance::~QurenWhiteBalance() = default;

bool QurenWhiteBalance::operator==(const QurenWhiteBalance& other) const
{
    // Preset is compared as a whole string with std::string ==, so letter case matters.
    return Enabled == other.Enabled && Preset == other.Preset && R == other.R && G == other.G && B == other.B &&
           ComputeCustomWhiteBalance == other.ComputeCustomWhiteBalance;
}

// QurenColorSettings

QurenColorSettings::QurenColorSettings() : Iso(0), Exposure(0.0), Gamma(0.0) {}
QurenColorSettings::QurenColorSettings(const QurenColorSettings& other) = default;
QurenColorSettings& QurenColorSettings::operator=(const QurenColorSettings& other) = default;
QurenColorSettings::~QurenColorSettings() = default;

bool QurenColorSettings::operator==(const QurenColorSettings& other) const
{
    return Iso == other.Iso && Exposure == other.Exposure && CapturingMode == other.CapturingMode &&
           Gamma == other.Gamma && WhiteBalance == other.WhiteBalance;
}

bool QurenColorSettings::operator!=(const QurenColorSettings& other) const
{
    // Defined as the negation of ==, so a NaN field makes a record compare != to itself.
    return !(*this == other);
}

// FrameOutputSettings

FrameOutputSettings::FrameOutputSettings()
    : SendPointCloud(true),
      SendNormalMap(true),
      SendDepthMap(true),
      SendConfidenceMap(true),
      SendEventMap(true),
      SendTexture(true),
      SendColorCameraImage(true)
{
}

FrameOutputSettings::FrameOutputSettings(const FrameOutputSettings& other) = default;
FrameOutputSettings& FrameOutputSettings::operator=(const FrameOutputSettings& other) = default;
FrameOutputSettings::~FrameOutputSettings() = default;

bool FrameOutputSettings::operator==(const FrameOutputSettings& other) const
{
    // All seven flags take part. They all start true, so two default records are equal.
    return SendPointCloud == other.SendPointCloud && SendNormalMap == other.SendNormalMap &&
           SendDepthMap == other.SendDepthMap && SendConfidenceMap == other.SendConfidenceMap &&
           SendEventMap == other.SendEventMap && SendTexture == other.SendTexture &&
           SendColorCameraImage == other.SendColorCameraImage;
}

// QurenDrevalith

QurenDrevalith::QurenDrevalith()
    : OperationMode(QurenOperationMode::NoValue),
      LaserPower(-1),
      LEDPower(4095),
      MaximumFPS(-1.0),
      HardwareTrigger(false),
      HardwareTriggerSignal(QurenHardwareTriggerSignal::Falling)
{
}

QurenDrevalith::QurenDrevalith(const QurenDrevalith& other) = default;
QurenDrevalith& QurenDrevalith::operator=(const QurenDrevalith& other) = default;
QurenDrevalith::~QurenDrevalith() = default;

bool QurenDrevalith::operator==(const QurenDrevalith& other) const
{
    // All six fields take part. MaximumFPS is compared exactly, like the other doubles in this
    // file.
    return OperationMode == other.OperationMode && LaserPower == other.LaserPower && LEDPower == other.LEDPower &&
           MaximumFPS == other.MaximumFPS && HardwareTrigger == other.HardwareTrigger &&
           HardwareTriggerSignal == other.HardwareTriggerSignal;
}

// QurenDrevalithCameraMode

QurenDrevalithCameraMode::QurenDrevalithCameraMode()
    : Exposure(-1.0),
      SamplingTopology(QurenSamplingTopology::NoValue),
      OutputTopology(QurenOutputTopology::NoValue),
      CodingStrategy(QurenCodingStrategy::NoValue),
      TextureSource(QurenTextureSource::NoValue)
{
}

QurenDrevalithCameraMode::QurenDrevalithCameraMode(const QurenDrevalithCameraMode& other) = default;
QurenDrevalithCameraMode& QurenDrevalithCameraMode::operator=(const QurenDrevalithCameraMode& other) = default;
QurenDrevalithCameraMode::~QurenDrevalithCameraMode() = default;

bool QurenDrevalithCameraMode::operator==(const QurenDrevalithCameraMode& other) const
{
    // All five fields take part. Exposure's -1.0 default matches itself.
    return Exposure == other.Exposure && SamplingTopology == other.SamplingTopology &&
           OutputTopology == other.OutputTopology && CodingStrategy == other.CodingStrategy &&
           TextureSource == other.TextureSource;
}

// QurenDrevalithScannerMode

QurenDrevalithScannerMode::QurenDrevalithScannerMode()
    : ShutterMultiplier(-1),
      ScanMultiplier(-1),
      CodingStrategy(QurenCodingStrategy::NoValue),
      CodingQuality(QurenCodingQuality::NoValue),
      TextureSource(QurenTextureSource::NoValue),
      Exposure(-1.0)
{
}

QurenDrevalithScannerMode::QurenDrevalithScannerMode(const QurenDrevalithScannerMode& other) = default;
QurenDrevalithScannerMode& QurenDrevalithScannerMode::operator=(const QurenDrevalithScannerMode& other) = default;
QurenDrevalithScannerMode::~QurenDrevalithScannerMode() = default;

bool QurenDrevalithScannerMode::operator==(const QurenDrevalithScannerMode& other) const
{
    // All six fields take part. The -1 defaults of both multipliers match each other.
    return ShutterMultiplier == other.ShutterMultiplier && ScanMultiplier == other.ScanMultiplier &&
           CodingStrategy == other.CodingStrategy && CodingQuality == other.CodingQuality &&
           TextureSource == other.TextureSource && Exposure == other.Exposure;
}

// QurenProfileDescriptor

QurenProfileDescriptor::QurenProfileDescriptor() : IsFactory(false) {}
QurenProfileDescriptor::QurenProfileDescriptor(const QurenProfileDescriptor& other) = default;
QurenProfileDescriptor& QurenProfileDescriptor::operator=(const QurenProfileDescriptor& other) = default;
QurenProfileDescriptor::~QurenProfileDescriptor() = default;

bool QurenProfileDescriptor::operator==(const QurenProfileDescriptor& other) const
{
    // Two descriptors with the same Name but different IsFactory values are unequal.
    return Name == other.Name && IsFactory == other.IsFactory;
}

// QurenProfileContent

QurenProfileContent::QurenProfileContent() = default;
QurenProfileContent::QurenProfileContent(const QurenProfileContent& other) = default;
QurenProfileContent& QurenProfileContent::operator=(const QurenProfileContent& other) = default;
QurenProfileContent::~QurenProfileContent() = default;

bool QurenProfileContent::operator==(const QurenProfileContent& other) const
{
    // Content compares byte for byte after its lengths match, so the same name with different
    // bytes is unequal.
    return Name == other.Name && Content == other.Content;
}

// ProjectionGeometry_64f

ProjectionGeometry_64f::ProjectionGeometry_64f() = default;
ProjectionGeometry_64f::ProjectionGeometry_64f(const ProjectionGeometry_64f& other) = default;
ProjectionGeometry_64f& ProjectionGeometry_64f::operator=(const ProjectionGeometry_64f& other) = default;
ProjectionGeometry_64f::~ProjectionGeometry_64f() = default;

bool ProjectionGeometry_64f::operator==(const ProjectionGeometry_64f& other) const
{
    // The five points are compared exactly. Each contour list must have the same length and the
    // same points in the same order.
    return Equal(Origin, other.Origin) && Equal(TopLeftTangentialVector, other.TopLeftTangentialVector) &&
           Equal(TopRightTangentialVector, other.TopRightTangentialVector) &&
           Equal(BottomLeftTangentialVector, other.BottomLeftTangentialVector) &&
           Equal(BottomRightTangentialVector, other.BottomRightTangentialVector) &&
           Equal(TopContourPoints, other.TopContourPoints) && Equal(BottomContourPoints, other.BottomContourPoints);
}

bool ProjectionGeometry_64f::operator!=(const ProjectionGeometry_64f& other) const
{
    return !(*this == other);
}

// QurenMesh

QurenMesh::QurenMesh() : PointsPerSection(0) {}
QurenMesh::QurenMesh(const QurenMesh& other) = default;
QurenMesh::QurenMesh(QurenMesh&& other) = default;
QurenMesh& QurenMesh::operator=(const QurenMesh& other) = default;
QurenMesh& QurenMesh::operator=(QurenMesh&& other) = default;
QurenMesh::~QurenMesh() = default;

bool QurenMesh::operator==(const QurenMesh& other) const
{
    // Vertices compare exactly through the vector helper. Indices compare through vector ==, so
    // the same triangles listed in another order make the meshes unequal.
    return Equal(Vertices, other.Vertices) && PointsPerSection == other.PointsPerSection &&
           Indices == other.Indices;
}

// The negation of ==, so it shares the same exact-comparison rules.
bool QurenMesh::operator!=(const QurenMesh& other) const
{
    return !(*this == other);
}

bool QurenMesh::IsValid() const
{
    // Only counts are tested; the index values themselves are not read. For example,
    // PointsPerSection 4 with 8 vertices and 6 indices passes, while 7 indices fails the
    // multiple-of-three test.
    return PointsPerSection >= 3 && Vertices.size() >= 3 && !Indices.empty() && Indices.size() % 3 == 0;
}

unsigned int QurenMesh::CrossSectionCount() const
{
    // IsValid guarantees PointsPerSection is at least 3 before the division, so it never divides
    // by zero. Integer division drops a partial section: 10 vertices at 4 per section give 2.
    return IsValid() ? static_cast<unsigned int>(Vertices.size() / PointsPerSection) : 0u;
}

// QurenScanningVolume

QurenScanningVolume::QurenScanningVolume() = default;
QurenScanningVolume::QurenScanningVolume(const QurenScanningVolume& other) = default;
QurenScanningVolume& QurenScanningVolume::operator=(const QurenScanningVolume& other) = default;
QurenScanningVolume::~QurenScanningVolume() = default;

bool QurenScanningVolume::operator==(const QurenScanningVolume& other) const
{
    // Planes compare coefficient by coefficient in list order. The frustum and the mesh compare
    // through their own ==.
    return Equal(CuttingPlanes, other.CuttingPlanes) && ProjectionGeometry == other.ProjectionGeometry &&
           QurenMesh == other.QurenMesh;
}

bool QurenScanningVolume::operator!=(const QurenScanningVolume& other) const
{
    return !(*this == other);
}

// QurenReprojectionMap

QurenReprojectionMap::QurenReprojectionMap() = default;
QurenReprojectionMap::QurenReprojectionMap(const QurenReprojectionMap& other) = default;

QurenReprojectionMap& QurenReprojectionMap::operator=(const QurenReprojectionMap& other)
{
    // Assigns Map, the record's one field, through Mat2D's assignment.
    Map = other.Map;
    return *this;
}

QurenReprojectionMap::~QurenReprojectionMap() = default;

bool QurenReprojectionMap::operator==(const QurenReprojectionMap& other) const
{
    // The sizes decide first: a map's storage may be a borrowed buffer that
    // holds no more than its own size promises.
    if (Map.Size != other.Map.Size)
    {
        return false;
    }
    // Rows run over Height and columns over Width, and At takes (row, col) in that order. The
    // first unequal point ends the scan, so two equal 2 x 3 maps read all six points. The Point3
    // template of Equal serves float points here, exactly as it does for doubles.
    for (int row = 0; row < Map.Size.Height; ++row)
    {
        for (int col = 0; col < Map.Size.Width; ++col)
        {
            if (!Equal(Map.At(row, col), other.Map.At(row, col)))
            {
                return false;
            }
        }
    }
    return true;
}

bool QurenReprojectionMap::operator!=(const QurenReprojectionMap& other) const
{
    return !(*this == other);
}

// QurenAdditionalCameraCalibration

QurenAdditionalCameraCalibration::QurenAdditionalCameraCalibration() : CameraResolution(0, 0) {}

QurenAdditionalCameraCalibration::QurenAdditionalCameraCalibration(const QurenAdditionalCameraCalibration& other) =
    default;

// Each part's own assignment decides for that part, and their results are dropped. If
// CalibrationSettings refuses and keeps its old matrix, CameraResolution and
// CoordinateTransformation are still taken.
bool QurenAdditionalCameraCalibration::operator=(const QurenAdditionalCameraCalibration& other)
{
    CalibrationSettings = other.CalibrationSettings;
    CameraResolution = other.CameraResolution;
    CoordinateTransformation = other.CoordinateTransformation;
    return true;
}

QurenAdditionalCameraCalibration::~QurenAdditionalCameraCalibration() = default;

bool QurenAdditionalCameraCalibration::operator==(const QurenAdditionalCameraCalibration& other) const
{
    // Inherits the 3 x 3 rules of both parts: a record whose camera matrix or rotation is not 3 x
    // 3 is unequal even to itself.
    return CalibrationSettings == other.CalibrationSettings && CameraResolution == other.CameraResolution &&
           CoordinateTransformation == other.CoordinateTransformation;
}

} // namespace tav::api
