#pragma once

#include <quren_api/QurenAPI/Mat2D.h>
#include <quren_api/QurenAPI/QurenEnumerations.h>
#include <quren_api/QurenAPI/QurenGeometry.h>
#include <quren_api/quren_api_export.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tav::api {

// Device settings records. Each device feature holds one of them as its value
// and reads or writes it whole through the control service; the feature's
// write-back proxy derives from the record and sends an edited copy only when
// it differs from the value read before, so every operator== compares each
// field exactly (a NaN field makes a record unequal even to itself). Copies are
// deep. Plain values: one object per thread at a time.
//
// Assignment returns bool where the interface says so, even where it cannot
// refuse: callers written against these records rely on the signatures.
//
// The records are laid out with natural alignment in the field order given
// here; the codecs and wire records copy them field by field, never as bytes.

class QUREN_API_EXPORT QurenCapturingMode
{
public:
    QurenCapturingMode();
    QurenCapturingMode(const QurenCapturingMode& other);
    QurenCapturingMode& operator=(const QurenCapturingMode& other);
    ~QurenCapturingMode();

    bool operator==(const QurenCapturingMode& other) const;

    QurenSize_<int> Resolution;
};

class QUREN_API_EXPORT QurenCapturingSettings
{
public:
    QurenCapturingSettings();
    QurenCapturingSettings(const QurenCapturingSettings& other);
    QurenCapturingSettings& operator=(const QurenCapturingSettings& other);
    ~QurenCapturingSettings();

    bool operator==(const QurenCapturingSettings& other) const;

    int32_t ShutterMultiplier;
    int32_t ScanMultiplier;
    bool CameraOnlyMode;
    bool AmbientLightSuppression;
    double MaximumFPS;
    double SinglePatternExposure;
    QurenCodingStrategy CodingStrategy;
    QurenCodingQuality CodingQuality;
    QurenTextureSource TextureSource;
    int32_t LaserPower;
    // Filled from the device; starts at 0 so that equality never reads an
    // indeterminate value.
    int32_t LEDPower;
    int32_t ProjectionOffsetLeft;
    int32_t ProjectionOffsetRight;
    bool HardwareTrigger;
    QurenHardwareTriggerSignal HardwareTriggerSignal;
    int32_t LEDShutterMultiplier;
};

// Volumes the device keeps points in, in camera space and in point-cloud space.
class QUREN_API_EXPORT Quren3DROI
{
public:
    Quren3DROI();
    Quren3DROI(const Quren3DROI& other);
    Quren3DROI& operator=(const Quren3DROI& other);
    ~Quren3DROI();

    bool operator==(const Quren3DROI& other) const;

    AxisVolume<double> CameraSpace;
    AxisVolume<double> PointCloudSpace;
};

class QUREN_API_EXPORT QurenNormalAngle
{
public:
    QurenNormalAngle();
    QurenNormalAngle(const QurenNormalAngle& other);
    QurenNormalAngle& operator=(const QurenNormalAngle& other);
    ~QurenNormalAngle();

    bool operator==(const QurenNormalAngle& other) const;

    double MaxCameraAngle;
    double MaxProjectorAngle;
    double MinHalfwayAngle;
    double MaxHalfwayAngle;
};

class QUREN_API_EXPORT QurenMarkerDotCorrection
{
public:
    QurenMarkerDotCorrection();
    QurenMarkerDotCorrection(const QurenMarkerDotCorrection& other);
    // Always true.
    bool operator=(const QurenMarkerDotCorrection& other);
    ~QurenMarkerDotCorrection();

    bool operator==(const QurenMarkerDotCorrection& other) const;

    QurenMarkerDotCorrectionOperationMode OperationMode;
    double MaxMarkerShift;
};

class QUREN_API_EXPORT QurenProcessingSettings
{
public:
    QurenProcessingSettings();
    QurenProcessingSettings(const QurenProcessingSettings& other);
    // Always true.
    bool operator=(const QurenProcessingSettings& other);
    ~QurenProcessingSettings();

    bool operator==(const QurenProcessingSettings& other) const;

    double Confidence;
    Quren3DROI ROI3D;
    QurenNormalAngle NormalAngle;
    QurenSurfaceSmoothness SurfaceSmoothness;
    bool CalibrationVolumeOnly;
    int32_t NormalsEstimationRadius;
    bool InterreflectionsFiltering;
    double InterreflectionFilterStrength;
    // Starts at Local, not at the class's own default (Small).
    QurenPatternDecompositionReach PatternDecompositionReach;
    double SignalContrastThreshold;
    QurenMarkerDotCorrection MarkerDotCorrection;
};

// A rigid transformation. The rotation is always meant as 3 x 3: assignment and
// equality refuse any other size, while the copy constructor copies whatever
// size it finds.
class QUREN_API_EXPORT QurenCoordinateTransformation
{
public:
    QurenCoordinateTransformation();
    QurenCoordinateTransformation(const QurenCoordinateTransformation& other);
    // False, with nothing changed, unless both rotations are 3 x 3.
    bool operator=(const QurenCoordinateTransformation& other);
    ~QurenCoordinateTransformation();

    // False unless both rotations are 3 x 3.
    bool operator==(const QurenCoordinateTransformation& other) const;

    bool isSupported() const;

protected:
    bool m_isSupported;

public:
    Mat2D<Scalar<double>> Rotation;
    Point3<double> Translation;
};

class QUREN_API_EXPORT QurenCoordinatesMarkersSettings
{
public:
    QurenCoordinatesMarkersSettings();
    QurenCoordinatesMarkersSettings(const QurenCoordinatesMarkersSettings& other);
    // Always true.
    bool operator=(const QurenCoordinatesMarkersSettings& other);
    ~QurenCoordinatesMarkersSettings();

    bool operator==(const QurenCoordinatesMarkersSettings& other) const;

    bool InvertedMarkers;
    QurenSize_<double> MarkerScale;
};

class QUREN_API_EXPORT QurenCoordinatesSettings
{
public:
    QurenCoordinatesSettings();
    QurenCoordinatesSettings(const QurenCoordinatesSettings& other);
    // Copies like the copy constructor.
    QurenCoordinatesSettings(QurenCoordinatesSettings&& other);
    // Each transformation through its own assignment: one whose rotation is not
    // 3 x 3 keeps the target's, while every other field is taken.
    QurenCoordinatesSettings& operator=(const QurenCoordinatesSettings& other);
    // Copies like the copy assignment.
    QurenCoordinatesSettings& operator=(QurenCoordinatesSettings&& other);
    ~QurenCoordinatesSettings();

    bool operator==(const QurenCoordinatesSettings& other) const;

    QurenCoordinatesMarkersSettings MarkersSettings;
    QurenCoordinateSpace CoordinateSpace;
    QurenCoordinateTransformation CustomTransformation;
    QurenCoordinateTransformation RobotTransformation;
    bool RecognizeMarkers;
    bool SaveTransformations;
};

// Camera intrinsics. The camera matrix is always meant as 3 x 3, with the same
// rule as QurenCoordinateTransformation.
class QUREN_API_EXPORT QurenCalibrationSettings
{
public:
    QurenCalibrationSettings();
    QurenCalibrationSettings(const QurenCalibrationSettings& other);
    // False, with nothing changed (the coefficients included), unless both
    // camera matrices are 3 x 3.
    bool operator=(const QurenCalibrationSettings& other);
    ~QurenCalibrationSettings();

    // False unless both camera matrices are 3 x 3.
    bool operator==(const QurenCalibrationSettings& other) const;

    Mat2D<Scalar<double>> CameraMatrix;
    std::vector<double> DistortionCoefficients;
    double FocusLength;
    QurenSize_<double> PixelSize;
};

class QUREN_API_EXPORT QurenWhiteBalance
{
public:
    QurenWhiteBalance();
    QurenWhiteBalance(const QurenWhiteBalance& other);
    QurenWhiteBalance& operator=(const QurenWhiteBalance& other);
    ~QurenWhiteBalance();

    bool operator==(const QurenWhiteBalance& other) const;

    // Filled from the device; starts false (see QurenCapturingSettings::LEDPower).
    bool Enabled;
    std::string Preset;
    double R;
    double G;
    double B;
    // Filled from the device; starts false.
    bool ComputeCustomWhiteBalance;
};

class QUREN_API_EXPORT QurenColorSettings
{
public:
    QurenColorSettings();
    QurenColorSettings(const QurenColorSettings& other);
    QurenColorSettings& operator=(const QurenColorSettings& other);
    ~QurenColorSettings();

    bool operator==(const QurenColorSettings& other) const;
    bool operator!=(const QurenColorSettings& other) const;

    // Iso, Exposure and Gamma are filled from the device and start at 0.
    int32_t Iso;
    double Exposure;
    QurenCapturingMode CapturingMode;
    double Gamma;
    QurenWhiteBalance WhiteBalance;
};

// Which maps the control service includes in the frames it sends.
struct QUREN_API_EXPORT FrameOutputSettings
{
    FrameOutputSettings();
    FrameOutputSettings(const FrameOutputSettings& other);
    FrameOutputSettings& operator=(const FrameOutputSettings& other);
    ~FrameOutputSettings();

    bool operator==(const FrameOutputSettings& other) const;

    bool SendPointCloud;
    bool SendNormalMap;
    bool SendDepthMap;
    bool SendConfidenceMap;
    bool SendEventMap;
    bool SendTexture;
    bool SendColorCameraImage;
};

// Settings of a "Drevalith-3D" device.
class QUREN_API_EXPORT QurenDrevalith
{
public:
    QurenDrevalith();
    QurenDrevalith(const QurenDrevalith& other);
    QurenDrevalith& operator=(const QurenDrevalith& other);
    ~QurenDrevalith();

    bool operator==(const QurenDrevalith& other) const;

    QurenOperationMode OperationMode;
    int32_t LaserPower;
    int32_t LEDPower;
    double MaximumFPS;
    bool HardwareTrigger;
    QurenHardwareTriggerSignal HardwareTriggerSignal;
};

// Camera-mode settings of a "Drevalith-3D" device.
class QUREN_API_EXPORT QurenDrevalithCameraMode
{
public:
    QurenDrevalithCameraMode();
    QurenDrevalithCameraMode(const QurenDrevalithCameraMode& other);
    QurenDrevalithCameraMode& operator=(const QurenDrevalithCameraMode& other);
    ~QurenDrevalithCameraMode();

    bool operator==(const QurenDrevalithCameraMode& other) const;

    double Exposure;
    QurenSamplingTopology SamplingTopology;
    QurenOutputTopology OutputTopology;
    QurenCodingStrategy CodingStrategy;
    QurenTextureSource TextureSource;
};

// Scanner-mode settings of a "Drevalith-3D" device.
class QUREN_API_EXPORT QurenDrevalithScannerMode
{
public:
    QurenDrevalithScannerMode();
    QurenDrevalithScannerMode(const QurenDrevalithScannerMode& other);
    QurenDrevalithScannerMode& operator=(const QurenDrevalithScannerMode& other);
    ~QurenDrevalithScannerMode();

    bool operator==(const QurenDrevalithScannerMode& other) const;

    int32_t ShutterMultiplier;
    int32_t ScanMultiplier;
    QurenCodingStrategy CodingStrategy;
    QurenCodingQuality CodingQuality;
    QurenTextureSource TextureSource;
    double Exposure;
};

// A settings profile stored on the device, by name.
class QUREN_API_EXPORT QurenProfileDescriptor
{
public:
    QurenProfileDescriptor();
    QurenProfileDescriptor(const QurenProfileDescriptor& other);
    QurenProfileDescriptor& operator=(const QurenProfileDescriptor& other);
    ~QurenProfileDescriptor();

    bool operator==(const QurenProfileDescriptor& other) const;

    std::string Name;
    // Filled from the device; starts false.
    bool IsFactory;
};

// A settings profile with its bytes, for import and export.
class QUREN_API_EXPORT QurenProfileContent
{
public:
    QurenProfileContent();
    QurenProfileContent(const QurenProfileContent& other);
    QurenProfileContent& operator=(const QurenProfileContent& other);
    ~QurenProfileContent();

    bool operator==(const QurenProfileContent& other) const;

    std::string Name;
    std::vector<unsigned char> Content;
};

// The projector's frustum: its origin, the four corner directions and the
// contour points along its top and bottom edges.
class QUREN_API_EXPORT ProjectionGeometry_64f
{
public:
    ProjectionGeometry_64f();
    ProjectionGeometry_64f(const ProjectionGeometry_64f& other);
    ProjectionGeometry_64f& operator=(const ProjectionGeometry_64f& other);
    ~ProjectionGeometry_64f();

    bool operator==(const ProjectionGeometry_64f& other) const;
    bool operator!=(const ProjectionGeometry_64f& other) const;

    Point3<double> Origin;
    Point3<double> TopLeftTangentialVector;
    Point3<double> TopRightTangentialVector;
    Point3<double> BottomLeftTangentialVector;
    Point3<double> BottomRightTangentialVector;
    std::vector<Point3<double>> TopContourPoints;
    std::vector<Point3<double>> BottomContourPoints;
};

// Cross-sections of PointsPerSection vertices each, joined by triangles (the
// indices come in groups of three).
class QUREN_API_EXPORT QurenMesh
{
public:
    QurenMesh();
    QurenMesh(const QurenMesh& other);
    QurenMesh(QurenMesh&& other);
    QurenMesh& operator=(const QurenMesh& other);
    QurenMesh& operator=(QurenMesh&& other);
    ~QurenMesh();

    bool operator==(const QurenMesh& other) const;
    bool operator!=(const QurenMesh& other) const;

    // At least 3 points per section and 3 vertices, and a non-empty list of
    // whole triangles.
    bool IsValid() const;
    // Whole sections only; 0 for an invalid mesh.
    unsigned int CrossSectionCount() const;

    std::vector<Point3<double>> Vertices;
    uint32_t PointsPerSection;
    std::vector<uint32_t> Indices;
};

// The volume the device can scan: cutting planes, projector frustum and mesh.
class QUREN_API_EXPORT QurenScanningVolume
{
public:
    QurenScanningVolume();
    QurenScanningVolume(const QurenScanningVolume& other);
    QurenScanningVolume& operator=(const QurenScanningVolume& other);
    ~QurenScanningVolume();

    bool operator==(const QurenScanningVolume& other) const;
    bool operator!=(const QurenScanningVolume& other) const;

    std::vector<Plane<double>> CuttingPlanes;
    ProjectionGeometry_64f ProjectionGeometry;
    // The member shares its type's name, so the type is named in full here.
    tav::api::QurenMesh QurenMesh;
};

// Per pixel, the 3-D point the device reprojects it to.
class QUREN_API_EXPORT QurenReprojectionMap
{
public:
    QurenReprojectionMap();
    QurenReprojectionMap(const QurenReprojectionMap& other);
    QurenReprojectionMap& operator=(const QurenReprojectionMap& other);
    ~QurenReprojectionMap();

    // Maps of different sizes are unequal without any element being read.
    bool operator==(const QurenReprojectionMap& other) const;
    bool operator!=(const QurenReprojectionMap& other) const;

    Mat2D<Point3<float>> Map;
};

// Calibration of an additional (colour) camera: its intrinsics, its pose
// relative to the scanner and its image size.
class QUREN_API_EXPORT QurenAdditionalCameraCalibration
{
public:
    QurenAdditionalCameraCalibration();
    QurenAdditionalCameraCalibration(const QurenAdditionalCameraCalibration& other);
    // Each part through its own assignment; always true.
    bool operator=(const QurenAdditionalCameraCalibration& other);
    ~QurenAdditionalCameraCalibration();

    bool operator==(const QurenAdditionalCameraCalibration& other) const;

    QurenCalibrationSettings CalibrationSettings;
    QurenCoordinateTransformation CoordinateTransformation;
    QurenSize_<int> CameraResolution;
};

} // namespace tav::api
