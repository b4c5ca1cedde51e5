/*
 * Turns the service's answers into the settings records and binds each record type to a command
 * call. Each ReadFromAnswer passes the answer to DecodeAnswer for the envelope check and gives a
 * lambda the "value" member of the answer body; the lambda fills the record field by field.
 * Lookups go through the const operator[], which yields a JSON null for a missing member, so here
 * an absent member sets its field to zero, false or empty text instead of leaving it alone. The
 * reprojection map is the one reader that also takes a binary tail after the JSON text, checking
 * its length before any allocation. Each ExecuteCommand overload hands its request, target and
 * timeout to ExecuteCommandWith together with the Add and Read pair for that type.
 */
#include <quren_api/Common/InterprocessTools/SettingsCodecs.h>

#include <quren_api/Common/InterprocessTools/InterprocessCommands.h>
#include <quren_api/Common/InterprocessTools/JsonValueEncodings.h>
#include <quren_api/diagnostics/ConsoleOutputLogger.h>
#include <quren_api/diagnostics/StringHelpers.h>

#include <cstdint>
#include <cstring>
#include <utility>

// The readers of the settings records. Every member is read through the JSON
// library's own conversions, which raise Json::LogicError for a kind they
// cannot convert: that error passes to the caller on purpose (the feature
// read and write catch it), so no reader guesses a value for a bad member.

namespace tav::api {

namespace {

// The envelope check, then a decode of "answer"."value".
template <typename Decode>
std::string ReadValue(const std::string& answer, Decode decode)
{
    // body is const, so a missing "value" gives a null rather than adding a member, and the decode
    // then reads every field from that null.
    return DecodeAnswer(answer, [&](const Json::Value& body) { decode(body["value"]); });
}

template <typename Enumeration>
void ReadText(const Json::Value& member, Enumeration& field)
{
    // A null member gives an empty text; the field type only needs to accept assignment from a
    // std::string.
    field = member.asString();
}

void ReadPointInto(const Json::Value& json, Point3<double>& point)
{
    // The whole point is replaced with what ReadPoint3 returns for this member.
    point = ReadPoint3(json);
}

void ReadRotation(const Json::Value& json, Mat2D<Scalar<double>>& rotation)
{
    // The codec addresses nine elements; a rotation its owner resized is
    // brought back to 3 x 3 first, as the calibration file reader does.
    if (rotation.Size != QurenSize_<int>(3, 3) || rotation.ElementCount != 9 || rotation.Data == nullptr)
        rotation.Resize(QurenSize_<int>(3, 3));
    // Elements are keyed by decimal text, row then column, as an object of objects: row 1, column
    // 2 comes from json["1"]["2"], and a missing key reads as 0.0.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rotation.At(r, c).value = json[std::to_string(r)][std::to_string(c)].asDouble();
}

// Named overloads for the shared add-send-read pattern.
template <typename T>
void Add(const T& value, Json::Value& request)
{
    // A named function per type lets ExecuteCommandWith take Add<T> and Read<T> as plain function
    // arguments, which the overload sets of AddToRequest and ReadFromAnswer could not be passed as
    // without a cast.
    AddToRequest(value, request);
}

template <typename T>
std::string Read(const std::string& answer, T& value)
{
    return ReadFromAnswer(answer, value);
}

} // namespace

std::string ReadFromAnswer(const std::string& answer, std::vector<int>& value)
{
    return ReadValue(answer, [&](const Json::Value& v) {
        // Cleared inside the decode, so the list is replaced rather than appended to; a "value"
        // that is neither an array nor an object yields an empty list.
        value.clear();
        for (const Json::Value& element : v)
            value.push_back(element.asInt());
    });
}

std::string ReadFromAnswer(const std::string& answer, std::vector<double>& value)
{
    return ReadValue(answer, [&](const Json::Value& v) {
        value.clear();
        for (const Json::Value& element : v)
            value.push_back(element.asDouble());
    });
}

std::string ReadFromAnswer(const std::string& answer, std::vector<std::string>& value)
{
    return ReadValue(answer, [&](const Json::Value& v) {
        value.clear();
        for (const Json::Value& element : v)
            value.push_back(element.asString());
    });
}

std::string ReadFromAnswer(const std::string& answer, std::vector<QurenCapturingMode>& value)
{
    return ReadValue(answer, [&](const Json::Value& v) {
        value.clear();
        for (const Json::Value& element : v)
        {
            // Each mode starts default-constructed, and only its resolution is read from the
            // element.
            QurenCapturingMode mode;
            ReadResolution(element, mode.Resolution);
            value.push_back(mode);
        }
    });
}

std::string ReadFromAnswer(const std::string& answer, std::vector<QurenProfileDescriptor>& value)
{
    // Cleared before ReadValue rather than inside the decode as the other list readers do, so the
    // list is emptied whatever the envelope check decides.
    value.clear();
    return ReadValue(answer, [&](const Json::Value& v) {
        for (const Json::Value& element : v)
        {
            QurenProfileDescriptor profile;
            // A missing "Name" gives an empty name, and a missing "IsFactory" gives false.
            profile.Name = element["Name"].asString();
            profile.IsFactory = element["IsFactory"].asBool();
            value.push_back(profile);
        }
    });
}

std::string ReadFromAnswer(const std::string& answer, QurenSize_<int>& value)
{
    return ReadValue(answer, [&](const Json::Value& v) {
        // asInt raises the library's error for a number outside the int range.
        value.Width = v["Width"].asInt();
        value.Height = v["Height"].asInt();
    });
}

std::string ReadFromAnswer(const std::string& answer, QurenCapturingMode& value)
{
    // The resolution is read from "value" itself, not from a nested member.
    return ReadValue(answer, [&](const Json::Value& v) { ReadResolution(v, value.Resolution); });
}

std::string ReadFromAnswer(const std::string& answer, FrameOutputSettings& value)
{
    return ReadValue(answer, [&](const Json::Value& v) {
        // With "OutputSettings" missing, every flag below reads as false, so the answer switches
        // all outputs off rather than keeping the old flags.
        const Json::Value& output = v["OutputSettings"];
        value.SendPointCloud = output["SendPointCloud"].asBool();
        value.SendNormalMap = output["SendNormalMap"].asBool();
        value.SendDepthMap = output["SendDepthMap"].asBool();
        value.SendTexture = output["SendTexture"].asBool();
        value.SendConfidenceMap = output["SendConfidenceMap"].asBool();
        value.SendEventMap = output["SendEventMap"].asBool();
        value.SendColorCameraImage = output["SendColorCameraImage"].asBool();
    });
}

std::string ReadFromAnswer(const std::string& answer, QurenCapturingSettings& value)
{
    return ReadValue(answer, [&](const Json::Value& v) {
        value.ShutterMultiplier = v["ShutterMultiplier"].asInt();
        value.ScanMultiplier = v["ScanMultiplier"].asInt();
        value.CameraOnlyMode = v["CameraOnlyMode"].asBool();
        value.AmbientLightSuppression = v["AmbientLightSuppression"].asBool();
        value.MaximumFPS = v["MaximumFPS"].asDouble();
        value.SinglePatternExposure = v["SinglePatternExposure"].asDouble();
        ReadText(v["CodingStrategy"], value.CodingStrategy);
        ReadText(v["CodingQuality"], value.CodingQuality);
        ReadText(v["TextureSource"], value.TextureSource);
        value.LaserPower = v["LaserPower"].asInt();
        value.LEDPower = v["LEDPower"].asInt();
        value.ProjectionOffsetLeft = v["ProjectionOffsetLeft"].asInt();
        value.ProjectionOffsetRight = v["ProjectionOffsetRight"].asInt();
        value.HardwareTrigger = v["HardwareTrigger"].asBool();
        ReadText(v["HardwareTriggerSignal"], value.HardwareTriggerSignal);
        value.LEDShutterMultiplier = v["LEDShutterMultiplier"].asInt();
    });
}

std::string ReadFromAnswer(const std::string& answer, QurenProcessingSettings& value)
{
    return ReadValue(answer, [&](const Json::Value& v) {
        value.Confidence = v["Confidence"].asDouble();
        // The region holds two boxes, one per space, and each box's min and max corners are read
        // as whole points.
        const Json::Value& roi = v["ROI3D"];
        ReadPointInto(roi["CameraSpace"]["min"], value.ROI3D.CameraSpace.min);
        ReadPointInto(roi["CameraSpace"]["max"], value.ROI3D.CameraSpace.max);
        ReadPointInto(roi["PointCloudSpace"]["min"], value.ROI3D.PointCloudSpace.min);
        ReadPointInto(roi["PointCloudSpace"]["max"], value.ROI3D.PointCloudSpace.max);
        const Json::Value& angle = v["NormalAngle"];
        value.NormalAngle.MaxCameraAngle = angle["MaxCameraAngle"].asDouble();
        value.NormalAngle.MaxProjectorAngle = angle["MaxProjectorAngle"].asDouble();
        value.NormalAngle.MaxHalfwayAngle = angle["MaxHalfwayAngle"].asDouble();
        value.NormalAngle.MinHalfwayAngle = angle["MinHalfwayAngle"].asDouble();
        ReadText(v["SurfaceSmoothness"], value.SurfaceSmoothness);
        value.NormalsEstimationRadius = v["NormalsEstimationRadius"].asInt();
        value.CalibrationVolumeOnly = v["CalibrationVolumeOnly"].asBool();
        value.InterreflectionsFiltering = v["InterreflectionsFiltering"].asBool();
        value.InterreflectionFilterStrength = v["InterreflectionFilterStrength"].asDouble();
        ReadText(v["PatternDecompositionReach"], value.PatternDecompositionReach);
        value.SignalContrastThreshold = v["SignalContrastThreshold"].asDouble();
        // Chained lookups stay valid when "MarkerDotCorrection" is missing, because the const
        // operator[] on a null yields another null.
        ReadText(v["MarkerDotCorrection"]["OperationMode"], value.MarkerDotCorrection.OperationMode);
        value.MarkerDotCorrection.MaxMarkerShift = v["MarkerDotCorrection"]["MaxMarkerShift"].asDouble();
    });
}

std::string ReadFromAnswer(const std::string& answer, QurenCoordinatesSettings& value)
{
    return ReadValue(answer, [&](const Json::Value& v) {
        // Both rotations are brought to 3 x 3 before they are filled, so a rotation the caller
        // resized comes back as 3 x 3.
        ReadRotation(v["CustomTransformation"]["Rotation"], value.CustomTransformation.Rotation);
        ReadRotation(v["RobotTransformation"]["Rotation"], value.RobotTransformation.Rotation);
        ReadPointInto(v["CustomTransformation"]["Translation"], value.CustomTransformation.Translation);
        ReadPointInto(v["RobotTransformation"]["Translation"], value.RobotTransformation.Translation);
        const Json::Value& markers = v["MarkersSettings"];
        value.MarkersSettings.InvertedMarkers = markers["InvertedMarkers"].asBool();
        value.MarkersSettings.MarkerScale.Width = markers["MarkerScale"]["Width"].asDouble();
        value.MarkersSettings.MarkerScale.Height = markers["MarkerScale"]["Height"].asDouble();
        ReadText(v["CoordinateSpace"], value.CoordinateSpace);
        value.RecognizeMarkers = v["RecognizeMarkers"].asBool();
        value.SaveTransformations = v["SaveTransformations"].asBool();
    });
}

std::string ReadFromAnswer(const std::string& answer, QurenCalibrationSettings& value)
{
    return ReadValue(answer, [&](const Json::Value& v) {
        // Filled in the size the matrix already has, never resized: the
        // answer's member names are not trusted to give a size.
        Mat2D<Scalar<double>>& matrix = value.CameraMatrix;
        const Json::Value& elements = v["CameraMatrix"];
        // The product is formed in 64 bits, so two large dimensions cannot overflow before the
        // comparison. A 3 x 3 matrix holding 9 elements is filled, while one with no data is
        // skipped and keeps its old state, and the members below are still read.
        if (matrix.Data != nullptr &&
            static_cast<std::int64_t>(matrix.Size.Height) * matrix.Size.Width <=
                static_cast<std::int64_t>(matrix.ElementCount))
            for (int r = 0; r < matrix.Size.Height; ++r)
                for (int c = 0; c < matrix.Size.Width; ++c)
                    matrix.At(r, c).value = elements[std::to_string(r)][std::to_string(c)].asDouble();
        // The coefficient list is replaced, not appended to.
        value.DistortionCoefficients.clear();
        for (const Json::Value& element : v["DistortionCoefficients"])
            value.DistortionCoefficients.push_back(element.asDouble());
        value.FocusLength = v["FocusLength"].asDouble();
        value.PixelSize.Width = v["PixelSize"]["Width"].asDouble();
        value.PixelSize.Height = v["PixelSize"]["Height"].asDouble();
    });
}

std::string ReadFromAnswer(const std::string& answer, QurenColorSettings& value)
{
    return ReadValue(answer, [&](const Json::Value& v) {
        value.Iso = v["Iso"].asInt();
        value.Exposure = v["Exposure"].asDouble();
        // The resolution is read from the color settings object itself, next to "Iso" and
        // "Exposure".
        ReadResolution(v, value.CapturingMode.Resolution);
        value.Gamma = v["Gamma"].asDouble();
        const Json::Value& balance = v["WhiteBalance"];
        value.WhiteBalance.Enabled = balance["Enabled"].asBool();
        value.WhiteBalance.Preset = balance["Preset"].asString();
        value.WhiteBalance.R = balance["R"].asDouble();
        value.WhiteBalance.G = balance["G"].asDouble();
        value.WhiteBalance.B = balance["B"].asDouble();
        value.WhiteBalance.ComputeCustomWhiteBalance = balance["ComputeCustomWhiteBalance"].asBool();
    });
}

std::string ReadFromAnswer(const std::string& answer, QurenDrevalith& value)
{
    return ReadValue(answer, [&](const Json::Value& v) {
        ReadText(v["OperationMode"], value.OperationMode);
        value.LaserPower = v["LaserPower"].asInt();
        value.LEDPower = v["LEDPower"].asInt();
        value.MaximumFPS = v["MaximumFPS"].asDouble();
        value.HardwareTrigger = v["HardwareTrigger"].asBool();
        ReadText(v["HardwareTriggerSignal"], value.HardwareTriggerSignal);
    });
}

std::string ReadFromAnswer(const std::string& answer, QurenDrevalithCameraMode& value)
{
    return ReadValue(answer, [&](const Json::Value& v) {
        value.Exposure = v["Exposure"].asDouble();
        ReadText(v["SamplingTopology"], value.SamplingTopology);
        ReadText(v["OutputTopology"], value.OutputTopology);
        ReadText(v["CodingStrategy"], value.CodingStrategy);
        ReadText(v["TextureSource"], value.TextureSource);
    });
}

std::string ReadFromAnswer(const std::string& answer, QurenDrevalithScannerMode& value)
{
    return ReadValue(answer, [&](const Json::Value& v) {
        value.ShutterMultiplier = v["ShutterMultiplier"].asInt();
        value.ScanMultiplier = v["ScanMultiplier"].asInt();
        ReadText(v["CodingStrategy"], value.CodingStrategy);
        ReadText(v["CodingQuality"], value.CodingQuality);
        ReadText(v["TextureSource"], value.TextureSource);
        value.Exposure = v["Exposure"].asDouble();
    });
}

std::string ReadFromAnswer(const std::string& answer, QurenTemperaturesReader& value)
{
    // The whole record is assigned from the "TemperaturesReader" text.
    return ReadValue(answer, [&](const Json::Value& v) { ReadText(v["TemperaturesReader"], value); });
}

std::string ReadFromAnswer(const std::string& answer, QurenTriggerMode& value)
{
    // The trigger mode is assigned from an int; a missing member gives 0.
    return ReadValue(answer, [&](const Json::Value& v) { value = v["TriggerMode"].asInt(); });
}

std::string ReadFromAnswer(const std::string& answer, QurenProfileContent& value)
{
    return ReadValue(answer, [&](const Json::Value& v) {
        value.Name = v["Name"].asString();
        // Content arrives as base64 text and is decoded to bytes, which then replace Content
        // element by element.
        const std::string bytes = Base64Decode(v["Content"].asString());
        value.Content.assign(bytes.begin(), bytes.end());
    });
}

std::string ReadFromAnswer(const std::string& answer, QurenAdditionalCameraCalibration& value)
{
    return ReadValue(answer, [&](const Json::Value& v) { AdditionalCameraCalibrationFromJson(v, value); });
}

std::string ReadFromAnswer(const std::string& answer, QurenScanningVolume& value)
{
    return ReadValue(answer, [&](const Json::Value& v) {
        // The cutting planes and both contour lists are rebuilt from scratch, while the mesh lists
        // further down are appended to.
        value.CuttingPlanes.clear();
        for (const Json::Value& element : v["CuttingPlanes"])
        {
            Plane<double> plane;
            // Each plane takes x, y, z and d; a missing one reads as 0.0.
            plane.x = element["x"].asDouble();
            plane.y = element["y"].asDouble();
            plane.z = element["z"].asDouble();
            plane.d = element["d"].asDouble();
            value.CuttingPlanes.push_back(plane);
        }
        ProjectionGeometry_64f& geometry = value.ProjectionGeometry;
        const Json::Value& g = v["ProjectionGeometry"];
        geometry.TopLeftTangentialVector = ReadPoint3(g["TopLeftTangentialVector"]);
        geometry.TopRightTangentialVector = ReadPoint3(g["TopRightTangentialVector"]);
        geometry.TopContourPoints.clear();
        for (const Json::Value& element : g["TopContourPoints"])
            geometry.TopContourPoints.push_back(ReadPoint3(element));
        geometry.BottomLeftTangentialVector = ReadPoint3(g["BottomLeftTangentialVector"]);
        geometry.BottomRightTangentialVector = ReadPoint3(g["BottomRightTangentialVector"]);
        geometry.BottomContourPoints.clear();
        for (const Json::Value& element : g["BottomContourPoints"])
            geometry.BottomContourPoints.push_back(ReadPoint3(element));
        geometry.Origin = ReadPoint3(g["Origin"]);
        // The mesh lists are appended to, as the service's own client does;
        // callers read into a fresh record.
        const Json::Value& mesh = v["QurenMesh"];
        for (const Json::Value& element : mesh["Vertices"])
            value.QurenMesh.Vertices.push_back(ReadPoint3(element));
        // asUInt raises the library's error for a negative or too large index.
        for (const Json::Value& element : mesh["Indices"])
            value.QurenMesh.Indices.push_back(element.asUInt());
        value.QurenMesh.PointsPerSection = mesh["PointsPerSection"].asUInt();
    });
}

std::string ReadFromAnswer(const std::string& answer, QurenReprojectionMap& value)
{
    // CheckAnswer parses the envelope into root; when it rejects the answer its error text is
    // returned and the map is not touched.
    Json::Value root;
    std::string error;
    if (!CheckAnswer(answer, root, error))
        return error;
    // Lookups go through a const reference, so missing members give nulls instead of being added
    // to root.
    const Json::Value& constRoot = root;
    const Json::Value& v = constRoot["answer"]["value"];
    QurenSize_<int> size;
    size.Width = v["Width"].asInt();
    size.Height = v["Height"].asInt();
    // blob_size is the byte count the peer declares for the tail.
    const std::int64_t blobSize = v["blob_size"].asInt64();
    // A non-positive size returns empty text, the same as success, with the map unchanged and no
    // tail read.
    if (size.Width <= 0 || size.Height <= 0)
        return std::string();

    // Everything is checked against the bytes actually received before the
    // map is resized: the header alone must never decide an allocation.
    // The count of two positive ints fits 64 bits; times 12 it might not, so
    // the count is first held against what the answer could carry at all.
    const std::int64_t count = static_cast<std::int64_t>(size.Width) * size.Height;
    const std::int64_t elementBytes = static_cast<std::int64_t>(sizeof(Point3<float>));
    // The count is compared with the answer length divided by the element size, so the product is
    // formed only when it cannot exceed that length.
    const bool countFits = count <= static_cast<std::int64_t>(answer.size()) / elementBytes;
    const std::int64_t expected = countFits ? count * elementBytes : -1;
    // The first NUL byte is taken as the end of the JSON text; the tail runs from the byte after
    // it to the end of the answer.
    const std::size_t zero = answer.find('\0');
    // Example: 640 x 480 gives 307200 points of 12 bytes each, so 3686400 bytes are expected. An
    // answer of 120 text bytes, the NUL and 3686400 tail bytes has zero at 120 and a tail of
    // 3686521 - 120 - 1 = 3686400, so every check passes.
    if (!countFits || zero == std::string::npos || blobSize != expected ||
        static_cast<std::int64_t>(answer.size() - zero - 1) != blobSize)
    {
        *ConsoleOutputLogger::Instance() << "[log] Error: reprojection map of " << std::to_string(size.Width) << " x "
                                         << std::to_string(size.Height) << " with blob_size "
                                         << std::to_string(blobSize) << " does not match the "
                                         << std::to_string(zero == std::string::npos ? 0 : answer.size() - zero - 1)
                                         << " bytes received" << std::endl;
        // The map keeps its old size and data when the tail does not match.
        return "Corrupted binary data";
    }
    // Resized only after every check has passed; exactly blobSize bytes are then copied, which
    // equals the count times the element size.
    value.Map.Resize(size);
    // Copied bytewise: the tail follows the JSON text at any offset, so it is
    // not aligned for floats.
    std::memcpy(static_cast<void*>(value.Map.Data), answer.data() + zero + 1, static_cast<std::size_t>(blobSize));
    return std::string();
}

// Each overload moves its by-value request into ExecuteCommandWith, together with the Add and Read
// specialisations of its own type.
std::string ExecuteCommand(Json::Value request, std::vector<int>& value, const uint32_t& timeout)
{
    return ExecuteCommandWith(std::move(request), value, timeout, Add<std::vector<int>>, Read<std::vector<int>>);
}

std::string ExecuteCommand(Json::Value request, std::vector<double>& value, const uint32_t& timeout)
{
    return ExecuteCommandWith(std::move(request), value, timeout, Add<std::vector<double>>, Read<std::vector<double>>);
}

std::string ExecuteCommand(Json::Value request, std::vector<std::string>& value, const uint32_t& timeout)
{
    return ExecuteCommandWith(std::move(request), value, timeout, Add<std::vector<std::string>>, Read<std::vector<std::string>>);
}

std::string ExecuteCommand(Json::Value request, std::vector<QurenCapturingMode>& value, const uint32_t& timeout)
{
    return ExecuteCommandWith(std::move(request), value, timeout, Add<std::vector<QurenCapturingMode>>, Read<std::vector<QurenCapturingMode>>);
}

std::string ExecuteCommand(Json::Value request, std::vector<QurenProfileDescriptor>& value, const uint32_t& timeout)
{
    return ExecuteCommandWith(std::move(request), value, timeout, Add<std::vector<QurenProfileDescriptor>>, Read<std::vector<QurenProfileDescriptor>>);
}

std::string ExecuteCommand(Json::Value request, QurenSize_<int>& value, const uint32_t& timeout)
{
    return ExecuteCommandWith(std::move(request), value, timeout, Add<QurenSize_<int>>, Read<QurenSize_<int>>);
}

std::string ExecuteCommand(Json::Value request, QurenCapturingMode& value, const uint32_t& timeout)
{
    return ExecuteCommandWith(std::move(request), value, timeout, Add<QurenCapturingMode>, Read<QurenCapturingMode>);
}

std::string ExecuteCommand(Json::Value request, FrameOutputSettings& value, const uint32_t& timeout)
{
    return ExecuteCommandWith(std::move(request), value, timeout, Add<FrameOutputSettings>, Read<FrameOutputSettings>);
}

std::string ExecuteCommand(Json::Value request, QurenCapturingSettings& value, const uint32_t& timeout)
{
    return ExecuteCommandWith(std::move(request), value, timeout, Add<QurenCapturingSettings>, Read<QurenCapturingSettings>);
}

std::string ExecuteCommand(Json::Value request, QurenProcessingSettings& value, const uint32_t& timeout)
{
    return ExecuteCommandWith(std::move(request), value, timeout, Add<QurenProcessingSettings>, Read<QurenProcessingSettings>);
}

std::string ExecuteCommand(Json::Value request, QurenCoordinatesSettings& value, const uint32_t& timeout)
{
    return ExecuteCommandWith(std::move(request), value, timeout, Add<QurenCoordinatesSettings>, Read<QurenCoordinatesSettings>);
}

std::string ExecuteCommand(Json::Value request, QurenCalibrationSettings& value, const uint32_t& timeout)
{
    return ExecuteCommandWith(std::move(request), value, timeout, Add<QurenCalibrationSettings>, Read<QurenCalibrationSettings>);
}

std::string ExecuteCommand(Json::Value request, QurenColorSettings& value, const uint32_t& timeout)
{
    return ExecuteCommandWith(std::move(request), value, timeout, Add<QurenColorSettings>, Read<QurenColorSettings>);
}

std::string ExecuteCommand(Json::Value request, QurenDrevalith& value, const uint32_t& timeout)
{
    return ExecuteCommandWith(std::move(request), value, timeout, Add<QurenDrevalith>, Read<QurenDrevalith>);
}

std::string ExecuteCommand(Json::Value request, QurenDrevalithCameraMode& value, const uint32_t& timeout)
{
    return ExecuteCommandWith(std::move(request), value, timeout, Add<QurenDrevalithCameraMode>, Read<QurenDrevalithCameraMode>);
}

std::string ExecuteCommand(Json::Value request, QurenDrevalithScannerMode& value, const uint32_t& timeout)
{
    return ExecuteCommandWith(std::move(request), value, timeout, Add<QurenDrevalithScannerMode>, Read<QurenDrevalithScannerMode>);
}

std::string ExecuteCommand(Json::Value request, QurenTemperaturesReader& value, const uint32_t& timeout)
{
    return ExecuteCommandWith(std::move(request), value, timeout, Add<QurenTemperaturesReader>, Read<QurenTemperaturesReader>);
}

std::string ExecuteCommand(Json::Value request, QurenTriggerMode& value, const uint32_t& timeout)
{
    return ExecuteCommandWith(std::move(request), value, timeout, Add<QurenTriggerMode>, Read<QurenTriggerMode>);
}

std::string ExecuteCommand(Json::Value request, QurenProfileContent& value, const uint32_t& timeout)
{
    return ExecuteCommandWith(std::move(request), value, timeout, Add<QurenProfileContent>, Read<QurenProfileContent>);
}

std::string ExecuteCommand(Json::Value request, QurenAdditionalCameraCalibration& value, const uint32_t& timeout)
{
    return ExecuteCommandWith(std::move(request), value, timeout, Add<QurenAdditionalCameraCalibration>, Read<QurenAdditionalCameraCalibration>);
}

std::string ExecuteCommand(Json::Value request, QurenScanningVolume& value, const uint32_t& timeout)
{
    return ExecuteCommandWith(std::move(request), value, timeout, Add<QurenScanningVolume>, Read<QurenScanningVolume>);
}

// Nothing is added to the request for the map: the empty lambda takes the place of Add, and the
// answer is still read through the reprojection reader above.
std::string ExecuteCommand(Json::Value request, QurenReprojectionMap& value, const uint32_t& timeout)
{
    return ExecuteCommandWith(
        std::move(request), value, timeout, [](const QurenReprojectionMap&, Json::Value&) {},
        Read<QurenReprojectionMap>);
}

} // namespace tav::api
