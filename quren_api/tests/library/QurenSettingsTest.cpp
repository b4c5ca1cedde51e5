/*
 * Checks the API's record types from several sides: defaults, equality, assignment rules and copy
 * and move behaviour. Defaults are read field by field through a `Field` list that flattens bools,
 * sizes, numbers and enumeration-like members to double, so one loop reports every mismatch by its
 * source expression. `ExpectEveryChangeSeen` applies one-field edits to fresh defaults to show
 * that each field reaches `operator==` and the copy constructor. Further tests cover NaN, the 3 x
 * 3 matrix rule behind the bool-returning assignments, and members with behaviour. They also check
 * deep copies, move forms and the assignments' return types.
 */
#include <quren_api/QurenAPI/QurenDataTypes.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

using namespace tav::api;

namespace {

// Quiet NaN, used to show that record equality uses plain floating-point comparison.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// --- Defaults ---------------------------------------------------------------

struct Field
{
    // The expression's source text, shown when the check fails.
    std::string name;
    double actual;
    double expected;
};

// `#expr` stringifies the expression as its name. Both sides are cast to double, so any member
// that converts to double through `static_cast` can share one list. The small integers used here
// are exact in double.
#define FIELD(expr, expected) Field{#expr, static_cast<double>(expr), static_cast<double>(expected)}

// Exact comparison; a NaN field would never match.
void ExpectFields(const std::vector<Field>& fields)
{
    for (const Field& field : fields)
    {
        EXPECT_EQ(field.actual, field.expected) << field.name;
    }
}

// Names the three coordinates after the point, e.g. "Origin.x", "Origin.y", "Origin.z".
template <typename T>
std::vector<Field> PointFields(const std::string& name, const Point3<T>& p, double x, double y, double z)
{
    return {{name + ".x", static_cast<double>(p.x), x},
            {name + ".y", static_cast<double>(p.y), y},
            {name + ".z", static_cast<double>(p.z), z}};
}

// A 3 x 3 matrix compared with the identity (scale 1) or with zero (scale 0).
void ExpectDiagonal3x3(const Mat2D<Scalar<double>>& m, double scale, const std::string& name)
{
    // `ASSERT` returns from this helper only, so a wrongly sized matrix is reported without `At`
    // being called on it.
    ASSERT_EQ(m.Size, QurenSize_<int>(3, 3)) << name;
    ASSERT_EQ(m.ElementCount, 9u) << name;
    for (int row = 0; row < 3; ++row)
    {
        for (int col = 0; col < 3; ++col)
        {
            // Expects `scale` on the diagonal and 0 elsewhere: scale 1 checks the identity and
            // scale 0 an all-zero matrix.
            EXPECT_EQ(m.At(row, col).value, row == col ? scale : 0.0) << name << " " << row << "," << col;
        }
    }
}

// A default transformation is supported, with an identity rotation and a zero translation.
void ExpectDefaultTransformation(const QurenCoordinateTransformation& t, const std::string& name)
{
    EXPECT_TRUE(t.isSupported()) << name;
    ExpectDiagonal3x3(t.Rotation, 1.0, name + ".Rotation");
    ExpectFields(PointFields(name + ".Translation", t.Translation, 0, 0, 0));
}

// A default calibration has an all-zero camera matrix, no distortion coefficients, and -1 for
// focus length and both pixel sizes.
void ExpectDefaultCalibration(const QurenCalibrationSettings& c, const std::string& name)
{
    ExpectDiagonal3x3(c.CameraMatrix, 0.0, name + ".CameraMatrix");
    ExpectFields({
        {name + ".DistortionCoefficients.size()", static_cast<double>(c.DistortionCoefficients.size()), 0},
        {name + ".FocusLength", c.FocusLength, -1},
        {name + ".PixelSize.Width", c.PixelSize.Width, -1},
        {name + ".PixelSize.Height", c.PixelSize.Height, -1},
    });
}

void ExpectDefaultWhiteBalance(const QurenWhiteBalance& w)
{
    // Enabled and ComputeCustomWhiteBalance are filled from the device; they
    // start false.
    ExpectFields({FIELD(w.Enabled, false), FIELD(w.Preset.size(), 0), FIELD(w.R, 0), FIELD(w.G, 0), FIELD(w.B, 0),
                  FIELD(w.ComputeCustomWhiteBalance, false)});
}

// Both contour lists are empty and all five points are at the origin.
void ExpectDefaultProjectionGeometry(const ProjectionGeometry_64f& g)
{
    std::vector<Field> fields = {FIELD(g.TopContourPoints.size(), 0), FIELD(g.BottomContourPoints.size(), 0)};
    // The names are C strings and become std::string when bound to `PointFields`' parameter.
    for (const auto& [name, p] : {std::make_pair("Origin", g.Origin),
                                  std::make_pair("TopLeftTangentialVector", g.TopLeftTangentialVector),
                                  std::make_pair("TopRightTangentialVector", g.TopRightTangentialVector),
                                  std::make_pair("BottomLeftTangentialVector", g.BottomLeftTangentialVector),
                                  std::make_pair("BottomRightTangentialVector", g.BottomRightTangentialVector)})
    {
        const std::vector<Field> point = PointFields(name, p, 0, 0, 0);
        fields.insert(fields.end(), point.begin(), point.end());
    }
    ExpectFields(fields);
}

TEST(Records, Defaults)
{
    const QurenSize_<int> sizeInt;
    const QurenSize_<double> sizeDouble;
    const Point3<double> point;
    const Plane<double> plane;
    const AxisVolume<double> volume;
    // Only `volume.min.x` and `volume.max.z` are sampled; the 3D ROI below covers all six corners
    // of its volumes.
    ExpectFields({FIELD(sizeInt.Width, 0), FIELD(sizeInt.Height, 0), FIELD(sizeDouble.Width, 0),
                  FIELD(sizeDouble.Height, 0), FIELD(point.x, 0), FIELD(point.y, 0), FIELD(point.z, 0),
                  FIELD(plane.x, 0), FIELD(plane.y, 0), FIELD(plane.z, 0), FIELD(plane.d, 0), FIELD(volume.min.x, 0),
                  FIELD(volume.max.z, 0)});

    const QurenCapturingMode mode;
    ExpectFields({FIELD(mode.Resolution.Width, 0), FIELD(mode.Resolution.Height, 0)});

    const QurenCapturingSettings capturing;
    // The -1 values here and below are what the defaults hold; the test only records them.
    ExpectFields({
        FIELD(capturing.ShutterMultiplier, 1),
        FIELD(capturing.ScanMultiplier, 1),
        FIELD(capturing.CameraOnlyMode, false),
        FIELD(capturing.AmbientLightSuppression, false),
        FIELD(capturing.MaximumFPS, -1),
        FIELD(capturing.SinglePatternExposure, -1),
        FIELD(capturing.CodingStrategy, 0),
        FIELD(capturing.CodingQuality, 0),
        FIELD(capturing.TextureSource, 0),
        FIELD(capturing.LaserPower, -1),
        FIELD(capturing.LEDPower, 0), // filled from the device; starts at 0
        FIELD(capturing.ProjectionOffsetLeft, -1),
        FIELD(capturing.ProjectionOffsetRight, -1),
        FIELD(capturing.HardwareTrigger, false),
        FIELD(capturing.HardwareTriggerSignal, 1),
        FIELD(capturing.LEDShutterMultiplier, 0),
    });

    // Both volumes of a default 3D ROI are all zeros.
    const Quren3DROI roi;
    for (const AxisVolume<double>* v : {&roi.CameraSpace, &roi.PointCloudSpace})
    {
        ExpectFields(PointFields("min", v->min, 0, 0, 0));
        ExpectFields(PointFields("max", v->max, 0, 0, 0));
    }

    const QurenNormalAngle angle;
    ExpectFields({FIELD(angle.MaxCameraAngle, -1), FIELD(angle.MaxProjectorAngle, -1),
                  FIELD(angle.MinHalfwayAngle, -1), FIELD(angle.MaxHalfwayAngle, -1)});

    const QurenProcessingSettings processing;
    ExpectFields({
        FIELD(processing.Confidence, -1),
        FIELD(processing.ROI3D.CameraSpace.max.x, 0),
        FIELD(processing.ROI3D.PointCloudSpace.min.z, 0),
        FIELD(processing.NormalAngle.MaxHalfwayAngle, -1),
        FIELD(processing.SurfaceSmoothness, 0),
        FIELD(processing.CalibrationVolumeOnly, true),
        FIELD(processing.NormalsEstimationRadius, -1),
        FIELD(processing.InterreflectionsFiltering, false),
        FIELD(processing.InterreflectionFilterStrength, -1),
        FIELD(processing.PatternDecompositionReach, 0), // Local, not the class's own Small
        FIELD(processing.SignalContrastThreshold, 0),
        FIELD(processing.MarkerDotCorrection.OperationMode, 0),
        FIELD(processing.MarkerDotCorrection.MaxMarkerShift, 0),
    });
    // Nested defaults must match separately built defaults, which also exercises those records'
    // `operator==`.
    EXPECT_TRUE(processing.ROI3D == roi);
    EXPECT_TRUE(processing.NormalAngle == angle);

    ExpectDefaultTransformation(QurenCoordinateTransformation(), "QurenCoordinateTransformation");

    const QurenCoordinatesSettings coordinates;
    ExpectFields({
        FIELD(coordinates.MarkersSettings.InvertedMarkers, false),
        FIELD(coordinates.MarkersSettings.MarkerScale.Width, 1),
        FIELD(coordinates.MarkersSettings.MarkerScale.Height, 1),
        FIELD(coordinates.CoordinateSpace, 0),
        FIELD(coordinates.RecognizeMarkers, false),
        FIELD(coordinates.SaveTransformations, false),
    });
    ExpectDefaultTransformation(coordinates.CustomTransformation, "CustomTransformation");
    ExpectDefaultTransformation(coordinates.RobotTransformation, "RobotTransformation");

    ExpectDefaultCalibration(QurenCalibrationSettings(), "QurenCalibrationSettings");

    ExpectDefaultWhiteBalance(QurenWhiteBalance());
    const QurenColorSettings color;
    // Iso, Exposure and Gamma are filled from the device; they start at 0.
    ExpectFields({FIELD(color.Iso, 0), FIELD(color.Exposure, 0), FIELD(color.CapturingMode.Resolution.Width, 0),
                  FIELD(color.CapturingMode.Resolution.Height, 0), FIELD(color.Gamma, 0)});
    ExpectDefaultWhiteBalance(color.WhiteBalance);

    const FrameOutputSettings output;
    ExpectFields({FIELD(output.SendPointCloud, true), FIELD(output.SendNormalMap, true),
                  FIELD(output.SendDepthMap, true), FIELD(output.SendConfidenceMap, true),
                  FIELD(output.SendEventMap, true), FIELD(output.SendTexture, true),
                  FIELD(output.SendColorCameraImage, true)});

    // Unlike `QurenCapturingSettings`, this record starts `LEDPower` at 4095 rather than 0.
    const QurenDrevalith drevalith;
    ExpectFields({FIELD(drevalith.OperationMode, 0), FIELD(drevalith.LaserPower, -1), FIELD(drevalith.LEDPower, 4095),
                  FIELD(drevalith.MaximumFPS, -1), FIELD(drevalith.HardwareTrigger, false),
                  FIELD(drevalith.HardwareTriggerSignal, 1)});

    const QurenDrevalithCameraMode cameraMode;
    ExpectFields({FIELD(cameraMode.Exposure, -1), FIELD(cameraMode.SamplingTopology, 0),
                  FIELD(cameraMode.OutputTopology, 0), FIELD(cameraMode.CodingStrategy, 0),
                  FIELD(cameraMode.TextureSource, 0)});

    const QurenDrevalithScannerMode scannerMode;
    ExpectFields({FIELD(scannerMode.ShutterMultiplier, -1), FIELD(scannerMode.ScanMultiplier, -1),
                  FIELD(scannerMode.CodingStrategy, 0), FIELD(scannerMode.CodingQuality, 0),
                  FIELD(scannerMode.TextureSource, 0), FIELD(scannerMode.Exposure, -1)});

    const QurenProfileDescriptor descriptor;
    const QurenProfileContent content;
    ExpectFields({FIELD(descriptor.Name.size(), 0), FIELD(descriptor.IsFactory, false), FIELD(content.Name.size(), 0),
                  FIELD(content.Content.size(), 0)});

    const QurenScanningVolume scanning;
    ExpectFields({FIELD(scanning.CuttingPlanes.size(), 0), FIELD(scanning.QurenMesh.Vertices.size(), 0),
                  FIELD(scanning.QurenMesh.PointsPerSection, 0), FIELD(scanning.QurenMesh.Indices.size(), 0)});
    ExpectDefaultProjectionGeometry(scanning.ProjectionGeometry);
    ExpectDefaultProjectionGeometry(ProjectionGeometry_64f());

    // A default reprojection map holds no elements and no storage pointer.
    const QurenReprojectionMap reprojection;
    ExpectFields({FIELD(reprojection.Map.ElementCount, 0), FIELD(reprojection.Map.Size.Width, 0),
                  FIELD(reprojection.Map.Size.Height, 0)});
    EXPECT_EQ(reprojection.Map.Data, nullptr);

    const QurenAdditionalCameraCalibration additional;
    ExpectDefaultCalibration(additional.CalibrationSettings, "CalibrationSettings");
    ExpectDefaultTransformation(additional.CoordinateTransformation, "CoordinateTransformation");
    ExpectFields({FIELD(additional.CameraResolution.Width, 0), FIELD(additional.CameraResolution.Height, 0)});
}

TEST(Records, DefaultsOfDeviceRecords)
{
    const QurenConnectionStatus connection;
    const QurenStatus status;
    ExpectFields({FIELD(connection.Attached, false), FIELD(connection.Ready, false), FIELD(status.Attached, false),
                  FIELD(status.Connected, false), FIELD(status.Acquiring, false)});

    const QurenDeviceInformation info;
    ExpectFields({FIELD(info.Name.size(), 0), FIELD(info.Type, 0), FIELD(info.HWIdentification.size(), 0),
                  FIELD(info.Status.Attached, false), FIELD(info.Status.Ready, false),
                  FIELD(info.FirmwareVersion.size(), 0), FIELD(info.Variant.size(), 0),
                  FIELD(info.Features.size(), 0), FIELD(info.IsFileCamera, false), FIELD(info.IPv4.size(), 0),
                  FIELD(info.IPv6.size(), 0)});

    const QurenDeviceInformationExtended extended;
    ExpectFields({FIELD(extended.Name.size(), 0), FIELD(extended.Type, 0),
                  FIELD(extended.HWIdentification.size(), 0), FIELD(extended.Status.Attached, false),
                  FIELD(extended.Status.Ready, false), FIELD(extended.FirmwareVersion.size(), 0),
                  FIELD(extended.IPv4.size(), 0), FIELD(extended.IPv6.size(), 0), FIELD(extended.Port, 0),
                  FIELD(extended.Hostname.size(), 0), FIELD(extended.Variant.size(), 0),
                  FIELD(extended.SensorApiVersion.size(), 0), FIELD(extended.ControllerVersionString.size(), 0),
                  FIELD(extended.ControllerVersionInt, -1), FIELD(extended.DeltaFrameAvailable, false),
                  FIELD(extended.IsFileCamera, false), FIELD(extended.Features.size(), 0)});

    const CommandConnectResponse response;
    ExpectFields({FIELD(response.Connected, false), FIELD(response.FrameDataProducer.size(), 0)});

    // A default maintenance result starts with status 100 and empty texts.
    const QurenMaintenanceResults results;
    ExpectFields({FIELD(results.Status, 100), FIELD(results.LabelCode, 0), FIELD(results.Label.size(), 0),
                  FIELD(results.Message.size(), 0), FIELD(results.TexturePath.size(), 0)});

    // The `Error` factory keeps the given message and fills status 100, label code 19 and the
    // label "Unknown error!".
    const QurenMaintenanceResults error = QurenMaintenanceResults::Error("no device");
    EXPECT_EQ(static_cast<int>(static_cast<QurenMaintenanceStatus::Value>(error.Status)), 100);
    EXPECT_EQ(error.LabelCode, 19);
    EXPECT_EQ(error.Label, "Unknown error!");
    EXPECT_EQ(error.Message, "no device");
    EXPECT_EQ(error.TexturePath, "");

    // The five-argument constructor stores its arguments in field order.
    const QurenMaintenanceResults given(QurenMaintenanceStatus(1), 7, "label", "message", "path.png");
    EXPECT_EQ(static_cast<int>(static_cast<QurenMaintenanceStatus::Value>(given.Status)), 1);
    EXPECT_EQ(given.LabelCode, 7);
    EXPECT_EQ(given.Label, "label");
    EXPECT_EQ(given.Message, "message");
    EXPECT_EQ(given.TexturePath, "path.png");
}

// --- Equality ---------------------------------------------------------------

// Each change must be seen by operator==; the copy of a changed record equals it.
template <typename T>
void ExpectEveryChangeSeen(const std::vector<std::function<void(T&)>>& changes)
{
    // Two defaults must compare equal first; otherwise every change below would pass trivially.
    const T original;
    EXPECT_TRUE(original == T()) << "two defaults";
    for (size_t i = 0; i < changes.size(); ++i)
    {
        T changed;
        changes[i](changed);
        // Both operand orders are checked, so a comparison that reads a field from only one side
        // still fails.
        EXPECT_FALSE(original == changed) << "change " << i;
        EXPECT_FALSE(changed == original) << "change " << i;
        const T copy(changed);
        // A copy equal to the changed record shows that the copy constructor carries the changed
        // field.
        EXPECT_TRUE(copy == changed) << "change " << i;
    }
}

template <typename T>
using Changes = std::vector<std::function<void(T&)>>;

TEST(Records, EveryFieldTakesPartInEquality)
{
    ExpectEveryChangeSeen<QurenSize_<int>>({[](auto& r) { r.Width = 1; }, [](auto& r) { r.Height = 1; }});
    ExpectEveryChangeSeen<QurenSize_<double>>({[](auto& r) { r.Width = 1; }, [](auto& r) { r.Height = 1; }});
    ExpectEveryChangeSeen<QurenCapturingMode>({[](auto& r) { r.Resolution.Height = 2; }});
    // Each new value differs from the default recorded in Records.Defaults, e.g.
    // `ShutterMultiplier` 2 against 1 and `HardwareTriggerSignal` 2 against 1.
    ExpectEveryChangeSeen<QurenCapturingSettings>({
        [](auto& r) { r.ShutterMultiplier = 2; },
        [](auto& r) { r.ScanMultiplier = 2; },
        [](auto& r) { r.CameraOnlyMode = true; },
        [](auto& r) { r.AmbientLightSuppression = true; },
        [](auto& r) { r.MaximumFPS = 2; },
        [](auto& r) { r.SinglePatternExposure = 2; },
        [](auto& r) { r.CodingStrategy = 2; },
        [](auto& r) { r.CodingQuality = 2; },
        [](auto& r) { r.TextureSource = 2; },
        [](auto& r) { r.LaserPower = 2; },
        [](auto& r) { r.LEDPower = 2; },
        [](auto& r) { r.ProjectionOffsetLeft = 2; },
        [](auto& r) { r.ProjectionOffsetRight = 2; },
        [](auto& r) { r.HardwareTrigger = true; },
        [](auto& r) { r.HardwareTriggerSignal = 2; },
        [](auto& r) { r.LEDShutterMultiplier = 2; },
    });
    ExpectEveryChangeSeen<Quren3DROI>({[](auto& r) { r.CameraSpace.min.x = 1; },
                                       [](auto& r) { r.CameraSpace.max.z = 1; },
                                       [](auto& r) { r.PointCloudSpace.min.y = 1; },
                                       [](auto& r) { r.PointCloudSpace.max.y = 1; }});
    ExpectEveryChangeSeen<QurenNormalAngle>({[](auto& r) { r.MaxCameraAngle = 1; },
                                             [](auto& r) { r.MaxProjectorAngle = 1; },
                                             [](auto& r) { r.MinHalfwayAngle = 1; },
                                             [](auto& r) { r.MaxHalfwayAngle = 1; }});
    ExpectEveryChangeSeen<QurenMarkerDotCorrection>(
        {[](auto& r) { r.OperationMode = 1; }, [](auto& r) { r.MaxMarkerShift = 1; }});
    // `CalibrationVolumeOnly` is set to false because its default is true.
    ExpectEveryChangeSeen<QurenProcessingSettings>({
        [](auto& r) { r.Confidence = 1; },
        [](auto& r) { r.ROI3D.PointCloudSpace.max.x = 1; },
        [](auto& r) { r.NormalAngle.MinHalfwayAngle = 1; },
        [](auto& r) { r.SurfaceSmoothness = 1; },
        [](auto& r) { r.CalibrationVolumeOnly = false; },
        [](auto& r) { r.NormalsEstimationRadius = 1; },
        [](auto& r) { r.InterreflectionsFiltering = true; },
        [](auto& r) { r.InterreflectionFilterStrength = 1; },
        [](auto& r) { r.PatternDecompositionReach = 1; },
        [](auto& r) { r.SignalContrastThreshold = 1; },
        [](auto& r) { r.MarkerDotCorrection.MaxMarkerShift = 1; },
    });
    // One off-diagonal and one diagonal element are changed, so the whole matrix, not just its
    // diagonal, must be compared.
    ExpectEveryChangeSeen<QurenCoordinateTransformation>({[](auto& r) { r.Rotation.At(2, 1).value = 0.5; },
                                                          [](auto& r) { r.Rotation.At(2, 2).value = 0.5; },
                                                          [](auto& r) { r.Translation.z = 1; }});
    ExpectEveryChangeSeen<QurenCoordinatesMarkersSettings>(
        {[](auto& r) { r.InvertedMarkers = true; }, [](auto& r) { r.MarkerScale.Height = 2; }});
    ExpectEveryChangeSeen<QurenCoordinatesSettings>({
        [](auto& r) { r.MarkersSettings.InvertedMarkers = true; },
        [](auto& r) { r.CoordinateSpace = 3; },
        [](auto& r) { r.CustomTransformation.Translation.x = 1; },
        [](auto& r) { r.RobotTransformation.Rotation.At(0, 0).value = 2; },
        [](auto& r) { r.RecognizeMarkers = true; },
        [](auto& r) { r.SaveTransformations = true; },
    });
    // `{0.0}` differs from the empty default only in size, so list length must count in the
    // comparison.
    ExpectEveryChangeSeen<QurenCalibrationSettings>({
        [](auto& r) { r.CameraMatrix.At(2, 2).value = 1; },
        [](auto& r) { r.DistortionCoefficients = {0.0}; },
        [](auto& r) { r.FocusLength = 8; },
        [](auto& r) { r.PixelSize.Width = 1; },
    });
    ExpectEveryChangeSeen<QurenWhiteBalance>({
        [](auto& r) { r.Enabled = true; },
        [](auto& r) { r.Preset = "Daylight"; },
        [](auto& r) { r.R = 1; },
        [](auto& r) { r.G = 1; },
        [](auto& r) { r.B = 1; },
        [](auto& r) { r.ComputeCustomWhiteBalance = true; },
    });
    ExpectEveryChangeSeen<QurenColorSettings>({
        [](auto& r) { r.Iso = 100; },
        [](auto& r) { r.Exposure = 1; },
        [](auto& r) { r.CapturingMode.Resolution.Width = 1; },
        [](auto& r) { r.Gamma = 1; },
        [](auto& r) { r.WhiteBalance.Preset = "x"; },
    });
    ExpectEveryChangeSeen<FrameOutputSettings>({
        [](auto& r) { r.SendPointCloud = false; },
        [](auto& r) { r.SendNormalMap = false; },
        [](auto& r) { r.SendDepthMap = false; },
        [](auto& r) { r.SendConfidenceMap = false; },
        [](auto& r) { r.SendEventMap = false; },
        [](auto& r) { r.SendTexture = false; },
        [](auto& r) { r.SendColorCameraImage = false; },
    });
    ExpectEveryChangeSeen<QurenDrevalith>({
        [](auto& r) { r.OperationMode = 3; },
        [](auto& r) { r.LaserPower = 1; },
        [](auto& r) { r.LEDPower = 1; },
        [](auto& r) { r.MaximumFPS = 1; },
        [](auto& r) { r.HardwareTrigger = true; },
        [](auto& r) { r.HardwareTriggerSignal = 3; },
    });
    ExpectEveryChangeSeen<QurenDrevalithCameraMode>({
        [](auto& r) { r.Exposure = 1; },
        [](auto& r) { r.SamplingTopology = 1; },
        [](auto& r) { r.OutputTopology = 1; },
        [](auto& r) { r.CodingStrategy = 1; },
        [](auto& r) { r.TextureSource = 1; },
    });
    ExpectEveryChangeSeen<QurenDrevalithScannerMode>({
        [](auto& r) { r.ShutterMultiplier = 1; },
        [](auto& r) { r.ScanMultiplier = 1; },
        [](auto& r) { r.CodingStrategy = 1; },
        [](auto& r) { r.CodingQuality = 1; },
        [](auto& r) { r.TextureSource = 1; },
        [](auto& r) { r.Exposure = 1; },
    });
    ExpectEveryChangeSeen<QurenProfileDescriptor>(
        {[](auto& r) { r.Name = "a"; }, [](auto& r) { r.IsFactory = true; }});
    ExpectEveryChangeSeen<QurenProfileContent>(
        {[](auto& r) { r.Name = "a"; }, [](auto& r) { r.Content = {0}; }});
    ExpectEveryChangeSeen<ProjectionGeometry_64f>({
        [](auto& r) { r.Origin.x = 1; },
        [](auto& r) { r.TopLeftTangentialVector.y = 1; },
        [](auto& r) { r.TopRightTangentialVector.z = 1; },
        [](auto& r) { r.BottomLeftTangentialVector.x = 1; },
        [](auto& r) { r.BottomRightTangentialVector.y = 1; },
        [](auto& r) { r.TopContourPoints.resize(1); },
        [](auto& r) { r.BottomContourPoints.resize(1); },
    });
    ExpectEveryChangeSeen<QurenMesh>({
        [](auto& r) { r.Vertices.resize(1); },
        [](auto& r) { r.PointsPerSection = 4; },
        [](auto& r) { r.Indices = {0, 1, 2}; },
    });
    ExpectEveryChangeSeen<QurenScanningVolume>({
        [](auto& r) { r.CuttingPlanes.resize(1); },
        [](auto& r) { r.ProjectionGeometry.Origin.z = 1; },
        [](auto& r) { r.QurenMesh.PointsPerSection = 3; },
    });
    // Resizing an empty map to 2 x 1 changes only its shape and element count.
    ExpectEveryChangeSeen<QurenReprojectionMap>({
        [](auto& r) { r.Map.Resize(QurenSize_<int>(2, 1)); },
    });
    ExpectEveryChangeSeen<QurenAdditionalCameraCalibration>({
        [](auto& r) { r.CalibrationSettings.FocusLength = 2; },
        [](auto& r) { r.CoordinateTransformation.Translation.y = 2; },
        [](auto& r) { r.CameraResolution.Width = 2; },
    });
}

// Lists and map elements are compared one by one, and `!=` is checked to be the negation of `==`.
TEST(Records, ListElementsAreComparedOneByOne)
{
    ProjectionGeometry_64f a;
    a.TopContourPoints = {{1, 2, 3}, {4, 5, 6}};
    ProjectionGeometry_64f b(a);
    EXPECT_TRUE(a == b);
    b.TopContourPoints[1].z = 7;
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);

    QurenScanningVolume v;
    v.CuttingPlanes = {{0, 0, 1, 2}};
    QurenScanningVolume w(v);
    EXPECT_TRUE(v == w);
    w.CuttingPlanes[0].d = 3;
    EXPECT_TRUE(v != w);

    // Copying a resized map and changing a single coordinate of one element must make the two
    // unequal.
    QurenReprojectionMap m;
    m.Map.Resize(QurenSize_<int>(3, 2));
    QurenReprojectionMap n(m);
    EXPECT_TRUE(m == n);
    n.Map.At(1, 2).y = 1;
    EXPECT_FALSE(m == n);
    EXPECT_TRUE(m != n);
}

// NaN anywhere, including inside lists, matrices and nested records, makes a record unequal to
// itself, and `!=` then reports true.
TEST(Records, NaNMakesARecordUnequalToItself)
{
    QurenSize_<double> size(kNaN, 1.0);
    EXPECT_FALSE(size == size);
    EXPECT_TRUE(size != size);

    QurenCapturingSettings capturing;
    capturing.MaximumFPS = kNaN;
    EXPECT_FALSE(capturing == capturing);

    QurenCalibrationSettings calibration;
    calibration.DistortionCoefficients = {0.1, kNaN};
    EXPECT_FALSE(calibration == calibration);

    QurenCoordinateTransformation transformation;
    transformation.Rotation.At(1, 1).value = kNaN;
    EXPECT_FALSE(transformation == transformation);

    QurenColorSettings color;
    color.WhiteBalance.G = kNaN;
    EXPECT_FALSE(color == color);
    EXPECT_TRUE(color != color);

    QurenScanningVolume volume;
    volume.QurenMesh.Vertices = {{0, kNaN, 0}};
    EXPECT_FALSE(volume == volume);
    EXPECT_TRUE(volume != volume);
}

// --- The 3 x 3 rules ----------------------------------------------------------

TEST(Records, CalibrationWithoutA3x3MatrixIsRefused)
{
    // A 3 x 2 camera matrix breaks the 3 x 3 rule that the bool-returning assignment enforces.
    QurenCalibrationSettings odd;
    odd.CameraMatrix.Resize(QurenSize_<int>(3, 2));
    odd.DistortionCoefficients = {1.0, 2.0};
    odd.FocusLength = 5.0;

    QurenCalibrationSettings target;
    target.CameraMatrix.At(0, 0).value = 700.0;
    target.DistortionCoefficients = {0.5};
    const QurenCalibrationSettings before(target);

    // The refused assignment returns false and leaves every field of the target unchanged,
    // including the coefficients and focus length, which are not copied either.
    EXPECT_FALSE(target = odd);
    EXPECT_TRUE(target == before);
    EXPECT_EQ(target.DistortionCoefficients, std::vector<double>{0.5});
    EXPECT_EQ(target.FocusLength, -1.0);
    EXPECT_EQ(target.CameraMatrix.At(0, 0).value, 700.0);

    // A 3 x 3 target is refused by a 2 x 3 source, and the other way round.
    QurenCalibrationSettings refusing(odd);
    EXPECT_EQ(refusing.CameraMatrix.Size, QurenSize_<int>(3, 2));
    EXPECT_FALSE(refusing = before);
    EXPECT_EQ(refusing.DistortionCoefficients, (std::vector<double>{1.0, 2.0}));

    // Unequal to everything, itself included.
    EXPECT_FALSE(odd == odd);
    EXPECT_FALSE(odd == refusing);
    EXPECT_FALSE(odd == before);
    EXPECT_FALSE(before == odd);

    // A default 3 x 3 source is accepted; the assignment returns true and the target then equals
    // the source.
    QurenCalibrationSettings fine;
    fine.FocusLength = 3.0;
    EXPECT_TRUE(target = fine);
    EXPECT_TRUE(target == fine);
}

// `QurenCoordinatesSettings` assignment returns a reference and cannot refuse. Instead it skips a
// transformation whose rotation is not 3 x 3 and copies every other field.
TEST(Records, CoordinatesSettingsKeepTheirTransformationAgainstA4x4Rotation)
{
    QurenCoordinatesSettings source;
    source.CustomTransformation.Rotation.Resize(QurenSize_<int>(4, 4));
    source.CustomTransformation.Translation = {1, 2, 3};
    source.RobotTransformation.Translation = {4, 5, 6};
    source.MarkersSettings.InvertedMarkers = true;
    source.CoordinateSpace = QurenCoordinateSpace::RobotSpace;
    source.RecognizeMarkers = true;
    source.SaveTransformations = true;

    QurenCoordinatesSettings target;
    target.CustomTransformation.Translation = {9, 9, 9};
    const QurenCoordinateTransformation kept(target.CustomTransformation);
    target = source;

    // The custom transformation keeps the target's own translation 9, 9, 9; the robot
    // transformation, which had a 3 x 3 rotation, is copied.
    EXPECT_TRUE(target.CustomTransformation == kept);
    EXPECT_TRUE(target.RobotTransformation == source.RobotTransformation);
    EXPECT_TRUE(target.MarkersSettings == source.MarkersSettings);
    EXPECT_TRUE(target.CoordinateSpace == QurenCoordinateSpace::RobotSpace);
    EXPECT_TRUE(target.RecognizeMarkers);
    EXPECT_TRUE(target.SaveTransformations);

    // The transformation alone refuses both ways and compares unequal.
    QurenCoordinateTransformation t;
    // The transformation's own bool assignment refuses the 4 x 4 source, and such a transformation
    // is unequal even to itself.
    EXPECT_FALSE(t = source.CustomTransformation);
    EXPECT_FALSE(source.CustomTransformation == source.CustomTransformation);
    // Copy construction keeps the 4 x 4 shape.
    const QurenCoordinateTransformation copy(source.CustomTransformation);
    EXPECT_EQ(copy.Rotation.Size, QurenSize_<int>(4, 4));
}

// --- Members with behaviour -----------------------------------------------------

TEST(Records, MeshValidityAndCrossSections)
{
    struct Case
    {
        const char* name;
        size_t vertices;
        uint32_t pointsPerSection;
        size_t indices;
        bool valid;
        unsigned int sections;
    };
    // In these cases the section count is vertices divided by points per section with the
    // remainder dropped: 12/4 = 3, 10/4 = 2, 3/3 = 1 and 3/4 = 0. Invalid meshes report 0 even
    // where the division would give more, e.g. 12/2.
    const Case cases[] = {
        {"12 vertices, 4 per section", 12, 4, 6, true, 3},
        {"remainder dropped", 10, 4, 6, true, 2},
        {"2 points per section", 12, 2, 6, false, 0},
        {"5 indices", 12, 4, 5, false, 0},
        {"no indices", 12, 4, 0, false, 0},
        {"2 vertices", 2, 3, 3, false, 0},
        {"smallest valid", 3, 3, 3, true, 1},
        {"fewer vertices than a section", 3, 4, 3, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QurenMesh mesh;
        mesh.Vertices.resize(c.vertices);
        mesh.PointsPerSection = c.pointsPerSection;
        mesh.Indices.resize(c.indices);
        EXPECT_EQ(mesh.IsValid(), c.valid);
        EXPECT_EQ(mesh.CrossSectionCount(), c.sections);
    }
}

TEST(Records, AreaInTheMemberType)
{
    // Width times height, computed in the member type: 640 * 480 = 307200 and 0.5 * 3.0 = 1.5. A
    // negative width is not rejected: -2 * 3 = -6.
    EXPECT_EQ(QurenSize_<int>(640, 480).Area(), 307200);
    EXPECT_EQ(QurenSize_<double>(0.5, 3.0).Area(), 1.5);
    EXPECT_EQ(QurenSize_<int>(-2, 3).Area(), -6);
}

TEST(Records, DeviceInformationTexts)
{
    QurenDeviceInformation info;
    info.HWIdentification = "SN-0042";
    // The format is "[type text]-(HWIdentification)", and a default type contributes "NoValue".
    EXPECT_EQ(info.GetTypeHWIdentification(), "[NoValue]-(SN-0042)");
    info.Type = QurenDeviceType(QurenDeviceType::Quren3DScan);
    EXPECT_EQ(info.GetTypeHWIdentification(), "[Quren3DScan]-(SN-0042)");
    EXPECT_EQ(static_cast<std::string>(info), "[Quren3DScan]-(SN-0042)");
    // Number 2 produces the type text "Drevalith-3D", and an empty identification leaves "()".
    info.Type = QurenDeviceType(2);
    info.HWIdentification = "";
    EXPECT_EQ(info.GetTypeHWIdentification(), "[Drevalith-3D]-()");

    // In these cases `ConnectedToQurenControl` follows `Status.Attached`.
    EXPECT_FALSE(info.ConnectedToQurenControl());
    info.Status.Attached = true;
    EXPECT_TRUE(info.ConnectedToQurenControl());
}

TEST(Records, CheckFeatureSplitsAtSemicolonsAndDropsEmptyNames)
{
    struct Case
    {
        const char* features;
        const char* name;
        bool found;
    };
    // Features are split at ';', empty pieces are dropped, and a name must match one whole piece,
    // case included. So "Dep", "Depth;", "color" and the empty name are never found.
    const Case cases[] = {
        {"Depth;;Color", "Depth", true},
        {"Depth;;Color", "Color", true},
        {"Depth;;Color", "", false},
        {"Depth;;Color", "Dep", false},
        {"Depth;;Color", "Depth;", false},
        {"Depth;;Color", "color", false},
        {";Depth;", "Depth", true},
        {";Depth;", "", false},
        {"", "", false},
        {";", "", false},
        {"Depth", "Depth", true},
        {"DepthColor", "Depth", false},
        {"Color", "ColorExtra", false},
    };
    for (const Case& c : cases)
    {
        QurenDeviceInformation info;
        info.Features = c.features;
        EXPECT_EQ(info.CheckFeature(c.name), c.found) << '"' << c.features << "\" / \"" << c.name << '"';
    }
}

TEST(Records, ReprojectionMapsOfDifferentSizesAreUnequalWithoutReadingElements)
{
    QurenReprojectionMap large;
    large.Map.Resize(QurenSize_<int>(4, 4));

    // Borrowed storage of one element behind a 5 x 5 shape: reading beyond it
    // would be a sanitizer report.
    auto* one = new Point3<float>[1];
    QurenReprojectionMap small;
    // The map is given a shape and outside storage.
    ASSERT_TRUE(small.Map.Assign(QurenSize_<int>(5, 5), one, 1));
    // The size mismatch alone makes the maps unequal, in both orders, without either map's
    // elements being read.
    EXPECT_FALSE(large == small);
    EXPECT_FALSE(small == large);
    EXPECT_TRUE(large != small);

    // Transposed sizes are different sizes too.
    QurenReprojectionMap wide;
    wide.Map.Resize(QurenSize_<int>(8, 2));
    // 8 x 2 and 2 x 8 hold the same 16 elements but still compare unequal.
    ASSERT_TRUE(small.Map.Assign(QurenSize_<int>(2, 8), one, 1));
    EXPECT_FALSE(wide == small);
    // The map is set to no storage before the buffer is freed, so it no longer refers to that
    // buffer.
    small.Map.Assign(QurenSize_<int>(0, 0), nullptr, 1);
    delete[] one;
}

// --- Copies -----------------------------------------------------------------

TEST(Records, CopiesAreDeep)
{
    // Deep copies have their own storage: the `Data` pointers differ and writes to the copy do not
    // reach the source.
    QurenCalibrationSettings calibration;
    calibration.DistortionCoefficients = {0.1, 0.2};
    calibration.CameraMatrix.At(0, 0).value = 500;
    QurenCalibrationSettings copy(calibration);
    EXPECT_NE(copy.CameraMatrix.Data, calibration.CameraMatrix.Data);
    EXPECT_NE(copy.DistortionCoefficients.data(), calibration.DistortionCoefficients.data());
    copy.CameraMatrix.At(0, 0).value = 1;
    copy.DistortionCoefficients[0] = 9;
    EXPECT_EQ(calibration.CameraMatrix.At(0, 0).value, 500);
    EXPECT_EQ(calibration.DistortionCoefficients[0], 0.1);

    QurenCalibrationSettings assigned;
    // Assignment of a valid 3 x 3 record returns true and also allocates its own matrix.
    ASSERT_TRUE(assigned = calibration);
    EXPECT_NE(assigned.CameraMatrix.Data, calibration.CameraMatrix.Data);
    assigned.CameraMatrix.At(0, 0).value = 2;
    EXPECT_EQ(calibration.CameraMatrix.At(0, 0).value, 500);

    QurenCoordinatesSettings coordinates;
    QurenCoordinatesSettings coordinatesCopy(coordinates);
    EXPECT_NE(coordinatesCopy.CustomTransformation.Rotation.Data, coordinates.CustomTransformation.Rotation.Data);
    coordinatesCopy.RobotTransformation.Rotation.At(0, 0).value = 5;
    // The default rotation is the identity, so the source's (0, 0) element stays 1 after the copy
    // is changed.
    EXPECT_EQ(coordinates.RobotTransformation.Rotation.At(0, 0).value, 1);

    QurenReprojectionMap map;
    map.Map.Resize(QurenSize_<int>(2, 2));
    QurenReprojectionMap mapCopy(map);
    EXPECT_NE(mapCopy.Map.Data, map.Map.Data);
    QurenReprojectionMap mapAssigned;
    mapAssigned = map;
    EXPECT_NE(mapAssigned.Map.Data, map.Map.Data);
    mapAssigned.Map.At(0, 0).x = 1;
    EXPECT_EQ(map.Map.At(0, 0).x, 0);

    QurenScanningVolume volume;
    volume.CuttingPlanes.resize(2);
    volume.QurenMesh.Vertices.resize(3);
    volume.ProjectionGeometry.TopContourPoints.resize(2);
    QurenScanningVolume volumeCopy;
    volumeCopy = volume;
    EXPECT_NE(volumeCopy.CuttingPlanes.data(), volume.CuttingPlanes.data());
    EXPECT_NE(volumeCopy.QurenMesh.Vertices.data(), volume.QurenMesh.Vertices.data());
    EXPECT_NE(volumeCopy.ProjectionGeometry.TopContourPoints.data(),
              volume.ProjectionGeometry.TopContourPoints.data());
    volumeCopy.CuttingPlanes[0].d = 1;
    EXPECT_EQ(volume.CuttingPlanes[0].d, 0);

    QurenAdditionalCameraCalibration additional;
    QurenAdditionalCameraCalibration additionalCopy(additional);
    EXPECT_NE(additionalCopy.CalibrationSettings.CameraMatrix.Data, additional.CalibrationSettings.CameraMatrix.Data);
    EXPECT_NE(additionalCopy.CoordinateTransformation.Rotation.Data,
              additional.CoordinateTransformation.Rotation.Data);
}

TEST(Records, MoveForms)
{
    // QurenCoordinatesSettings moves by copying: the source keeps its matrices.
    QurenCoordinatesSettings coordinates;
    // Recorded before the move to show that the source's matrix storage is untouched.
    const Scalar<double>* rotation = coordinates.CustomTransformation.Rotation.Data;
    QurenCoordinatesSettings moved(std::move(coordinates));
    EXPECT_EQ(coordinates.CustomTransformation.Rotation.Data, rotation);
    // The source is still whole and equal to the moved-to record.
    EXPECT_TRUE(moved == coordinates);
    QurenCoordinatesSettings moveAssigned;
    moveAssigned = std::move(moved);
    EXPECT_TRUE(moveAssigned == moved);

    // QurenMesh and QurenDeviceInformation take over their lists and texts.
    QurenMesh mesh;
    mesh.Vertices.resize(4);
    // The vector's buffer pointer is carried over by the move.
    const Point3<double>* vertices = mesh.Vertices.data();
    QurenMesh movedMesh(std::move(mesh));
    EXPECT_EQ(movedMesh.Vertices.data(), vertices);

    QurenDeviceInformation info;
    // 64 characters puts the string past the usual small-string buffer, so an equal `data()`
    // pointer shows that the heap buffer itself was moved.
    info.Name = std::string(64, 'n');
    const char* name = info.Name.data();
    QurenDeviceInformation movedInfo(std::move(info));
    EXPECT_EQ(movedInfo.Name.data(), name);
    QurenDeviceInformation movedAgain;
    movedAgain = std::move(movedInfo);
    EXPECT_EQ(movedAgain.Name.data(), name);
}

// The assignments return what their callers are written against.
static_assert(std::is_same_v<decltype(std::declval<QurenCapturingSettings&>() = QurenCapturingSettings()),
                             QurenCapturingSettings&>);
// The records asserted to return bool can report a refused source, as the calibration test above
// relies on.
static_assert(std::is_same_v<decltype(std::declval<QurenMarkerDotCorrection&>() = QurenMarkerDotCorrection()), bool>);
static_assert(std::is_same_v<decltype(std::declval<QurenProcessingSettings&>() = QurenProcessingSettings()), bool>);
static_assert(
    std::is_same_v<decltype(std::declval<QurenCoordinateTransformation&>() = QurenCoordinateTransformation()),
                   bool>);
static_assert(
    std::is_same_v<decltype(std::declval<QurenCoordinatesMarkersSettings&>() = QurenCoordinatesMarkersSettings()),
                   bool>);
static_assert(std::is_same_v<decltype(std::declval<QurenCoordinatesSettings&>() = QurenCoordinatesSettings()),
                             QurenCoordinatesSettings&>);
static_assert(std::is_same_v<decltype(std::declval<QurenCalibrationSettings&>() = QurenCalibrationSettings()), bool>);
static_assert(std::is_same_v<decltype(std::declval<QurenConnectionStatus&>() = QurenConnectionStatus()), bool>);
static_assert(std::is_same_v<decltype(std::declval<QurenStatus&>() = QurenStatus()), bool>);
static_assert(std::is_same_v<decltype(std::declval<QurenAdditionalCameraCalibration&>() =
                                          QurenAdditionalCameraCalibration()),
                             bool>);
// Mesh and device information assignment return a reference, so they cannot report refusal.
static_assert(std::is_same_v<decltype(std::declval<QurenMesh&>() = QurenMesh()), QurenMesh&>);
static_assert(std::is_same_v<decltype(std::declval<QurenDeviceInformation&>() = QurenDeviceInformation()),
                             QurenDeviceInformation&>);
// Every record can be derived from (a feature's write-back proxy does).
static_assert(!std::is_final_v<QurenCapturingSettings> && !std::is_final_v<QurenScanningVolume> &&
              !std::is_final_v<FrameOutputSettings> && !std::is_final_v<QurenTimeout>);

} // namespace
