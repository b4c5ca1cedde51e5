/*
 * Builds the request side of the JSON command protocol. Each AddToRequest overload writes one
 * settings record's fields under "request"."params" of the request it is given and returns that
 * same request, so calls can be chained. Small helpers give each field kind (integer, double,
 * text, bool) one call shape and lay out the nested forms: resolutions, x/y/z points and rotations
 * keyed by row and column digits. Lists of plain values become arrays of one-member objects under
 * "vector", and capturing-mode lists go under "capturingModes". The calibration record also has
 * its own JSON form here, written in full and read back member by member, plus two small readers
 * for points and resolutions.
 */
#include <quren_api/Common/InterprocessTools/SettingsCodecs.h>

#include <quren_api/Common/InterprocessTools/InterprocessCommands.h>
#include <quren_api/Common/InterprocessTools/JsonValueEncodings.h>
#include <quren_api/diagnostics/StringHelpers.h>

#include <cstdint>
#include <cstring>

// The writers of the settings records. Member names are the records' field
// names, which is what the control service keys on; the JSON library sorts
// members by name when it writes the text, so the order here is only the
// order of the fields.

namespace tav::api {

namespace {

// Non-const Json::Value::operator[] creates missing members, so on a fresh request this builds
// {"request": {"params": {}}} and returns a reference to the inner object. Callers then write into
// the request in place.
Json::Value& Params(Json::Value& request)
{
    return request["request"]["params"];
}

void SetInt(Json::Value& json, int value)
{
    JsonSetInt(json, value);
}

void SetReal(Json::Value& json, double value)
{
    SetJsonDouble(json, value);
}

void SetText(Json::Value& json, const std::string& value)
{
    SetJsonString(json, value);
}

void SetBool(Json::Value& json, bool value)
{
    json = Json::Value(value);
}

// Nests under "Resolution" of the object passed in, so callers pass the parent. For example,
// WriteResolution(params, {Width 1920, Height 1200}) gives params.Resolution = {"Height": 1200,
// "Width": 1920}.
void WriteResolution(Json::Value& json, const QurenSize_<int>& size)
{
    SetInt(json["Resolution"]["Height"], size.Height);
    SetInt(json["Resolution"]["Width"], size.Width);
}

// Writes the same x/y/z shape that ReadPoint3 reads back, always as doubles.
void WritePoint(Json::Value& json, const Point3<double>& point)
{
    SetReal(json["x"], point.x);
    SetReal(json["y"], point.y);
    SetReal(json["z"], point.z);
}

// True when every element of rows x columns lies inside the storage; a matrix
// is public and a caller may have resized or reshaped it.
template <typename T>
bool Covers(const Mat2D<T>& matrix, int rows, int columns)
{
    // The product is taken in 64 bits so that large Height x Width values cannot overflow int. For
    // example, a matrix whose Size says 3 x 3 but whose ElementCount is 6 fails, because 9 > 6. A
    // null Data or a negative request also fails.
    return matrix.Data != nullptr && rows >= 0 && columns >= 0 && matrix.Size.Height >= rows &&
           matrix.Size.Width >= columns &&
           static_cast<std::int64_t>(matrix.Size.Height) * matrix.Size.Width <=
               static_cast<std::int64_t>(matrix.ElementCount);
}

// Only the elements that exist: a rotation resized by its owner to less than
// 3 x 3 must not be read past its storage.
void WriteRotation(Json::Value& json, const Mat2D<Scalar<double>>& rotation)
{
    // Each element is checked on its own. A 2 x 3 matrix writes rows "0" and "1" and leaves row
    // "2" absent. For a matrix larger than 3 x 3, only the top-left 3 x 3 is written. Keys are the
    // decimal strings "0" to "2", so the rotation is an object of objects, not a JSON array.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (Covers(rotation, r + 1, c + 1))
                SetReal(json[std::to_string(r)][std::to_string(c)], rotation.At(r, c).value);
}

// A translation uses exactly the point shape, so both sides read it with the same x/y/z keys.
void WriteTranslation(Json::Value& json, const Point3<double>& translation)
{
    WritePoint(json, translation);
}

// Example: {4, 7} with elementName "int" becomes "vector": [{"int": 4}, {"int": 7}], and an empty
// list gives "vector": []. The whole request is returned, not the list.
template <typename T>
Json::Value& WriteList(const std::vector<T>& value, const char* elementName, Json::Value& request)
{
    Json::Value& list = Params(request)["vector"];
    // The assignment discards any earlier "vector" contents, so writing a list twice replaces it
    // instead of appending.
    list = Json::Value(Json::arrayValue);
    for (const T& element : value)
    {
        Json::Value item(Json::objectValue);
        // Relies on Json::Value having a constructor for T. The three instantiations (int, double,
        // std::string) each do.
        item[elementName] = Json::Value(element);
        list.append(item);
    }
    return request;
}

} // namespace

Json::Value& AddToRequest(const std::vector<int>& value, Json::Value& request)
{
    return WriteList(value, "int", request);
}

Json::Value& AddToRequest(const std::vector<double>& value, Json::Value& request)
{
    return WriteList(value, "double", request);
}

Json::Value& AddToRequest(const std::vector<std::string>& value, Json::Value& request)
{
    return WriteList(value, "string", request);
}

// Each mode is written only as its {"Resolution": {...}} object, in list order. An empty list
// still creates "capturingModes": [].
Json::Value& AddToRequest(const std::vector<QurenCapturingMode>& value, Json::Value& request)
{
    Json::Value& list = Params(request)["capturingModes"];
    list = Json::Value(Json::arrayValue);
    for (const QurenCapturingMode& mode : value)
    {
        Json::Value item(Json::objectValue);
        WriteResolution(item, mode.Resolution);
        list.append(item);
    }
    return request;
}

// Params is not called, so the request gets no "request"."params" member at all.
Json::Value& AddToRequest(const std::vector<QurenProfileDescriptor>&, Json::Value& request)
{
    return request;
}

// A plain size is written flat, with Width and Height directly in params. This differs from a
// capturing mode, whose size nests under "Resolution".
Json::Value& AddToRequest(const QurenSize_<int>& value, Json::Value& request)
{
    Json::Value& params = Params(request);
    SetInt(params["Width"], value.Width);
    SetInt(params["Height"], value.Height);
    return request;
}

// Unlike the size overload above, the dimensions land in params.Resolution.
Json::Value& AddToRequest(const QurenCapturingMode& value, Json::Value& request)
{
    WriteResolution(Params(request), value.Resolution);
    return request;
}

// All seven flags go into one "OutputSettings" sub-object as JSON booleans, not as 0/1 integers.
Json::Value& AddToRequest(const FrameOutputSettings& value, Json::Value& request)
{
    Json::Value& output = Params(request)["OutputSettings"];
    SetBool(output["SendPointCloud"], value.SendPointCloud);
    SetBool(output["SendNormalMap"], value.SendNormalMap);
    SetBool(output["SendDepthMap"], value.SendDepthMap);
    SetBool(output["SendTexture"], value.SendTexture);
    SetBool(output["SendConfidenceMap"], value.SendConfidenceMap);
    SetBool(output["SendEventMap"], value.SendEventMap);
    SetBool(output["SendColorCameraImage"], value.SendColorCameraImage);
    return request;
}

// Every field is written flat in params, each with the helper for its kind. The text fields
// (CodingStrategy, CodingQuality, TextureSource, HardwareTriggerSignal) are passed as the strings
// the record holds.
Json::Value& AddToRequest(const QurenCapturingSettings& value, Json::Value& request)
{
    Json::Value& params = Params(request);
    SetInt(params["ShutterMultiplier"], value.ShutterMultiplier);
    SetInt(params["ScanMultiplier"], value.ScanMultiplier);
    SetBool(params["CameraOnlyMode"], value.CameraOnlyMode);
    SetBool(params["AmbientLightSuppression"], value.AmbientLightSuppression);
    SetReal(params["MaximumFPS"], value.MaximumFPS);
    SetReal(params["SinglePatternExposure"], value.SinglePatternExposure);
    SetText(params["CodingStrategy"], value.CodingStrategy);
    SetText(params["CodingQuality"], value.CodingQuality);
    SetText(params["TextureSource"], value.TextureSource);
    SetInt(params["LaserPower"], value.LaserPower);
    SetInt(params["LEDPower"], value.LEDPower);
    SetInt(params["ProjectionOffsetLeft"], value.ProjectionOffsetLeft);
    SetInt(params["ProjectionOffsetRight"], value.ProjectionOffsetRight);
    SetBool(params["HardwareTrigger"], value.HardwareTrigger);
    SetText(params["HardwareTriggerSignal"], value.HardwareTriggerSignal);
    SetInt(params["LEDShutterMultiplier"], value.LEDShutterMultiplier);
    return request;
}

Json::Value& AddToRequest(const QurenProcessingSettings& value, Json::Value& request)
{
    Json::Value& params = Params(request);
    SetReal(params["Confidence"], value.Confidence);
    // Produces ROI3D.CameraSpace.min.x and so on: two spaces, each with a min and a max corner,
    // each corner an x/y/z object.
    Json::Value& roi = params["ROI3D"];
    WritePoint(roi["CameraSpace"]["min"], value.ROI3D.CameraSpace.min);
    WritePoint(roi["CameraSpace"]["max"], value.ROI3D.CameraSpace.max);
    WritePoint(roi["PointCloudSpace"]["min"], value.ROI3D.PointCloudSpace.min);
    WritePoint(roi["PointCloudSpace"]["max"], value.ROI3D.PointCloudSpace.max);
    Json::Value& angle = params["NormalAngle"];
    SetReal(angle["MaxCameraAngle"], value.NormalAngle.MaxCameraAngle);
    SetReal(angle["MaxProjectorAngle"], value.NormalAngle.MaxProjectorAngle);
    SetReal(angle["MaxHalfwayAngle"], value.NormalAngle.MaxHalfwayAngle);
    SetReal(angle["MinHalfwayAngle"], value.NormalAngle.MinHalfwayAngle);
    SetText(params["SurfaceSmoothness"], value.SurfaceSmoothness);
    SetInt(params["NormalsEstimationRadius"], value.NormalsEstimationRadius);
    SetBool(params["CalibrationVolumeOnly"], value.CalibrationVolumeOnly);
    SetBool(params["InterreflectionsFiltering"], value.InterreflectionsFiltering);
    SetReal(params["InterreflectionFilterStrength"], value.InterreflectionFilterStrength);
    SetText(params["PatternDecompositionReach"], value.PatternDecompositionReach);
    SetReal(params["SignalContrastThreshold"], value.SignalContrastThreshold);
    // The two marker-dot fields share one "MarkerDotCorrection" object, created by the first write
    // and filled in by the second.
    SetText(params["MarkerDotCorrection"]["OperationMode"], value.MarkerDotCorrection.OperationMode);
    SetReal(params["MarkerDotCorrection"]["MaxMarkerShift"], value.MarkerDotCorrection.MaxMarkerShift);
    return request;
}

Json::Value& AddToRequest(const QurenCoordinatesSettings& value, Json::Value& request)
{
    Json::Value& params = Params(request);
    // Each transformation ends up as {"Rotation": {"0": {"0": ...}, ...}, "Translation": {"x",
    // "y", "z"}}. A rotation with no storage still leaves an empty Rotation object.
    WriteRotation(params["CustomTransformation"]["Rotation"], value.CustomTransformation.Rotation);
    WriteRotation(params["RobotTransformation"]["Rotation"], value.RobotTransformation.Rotation);
    WriteTranslation(params["CustomTransformation"]["Translation"], value.CustomTransformation.Translation);
    WriteTranslation(params["RobotTransformation"]["Translation"], value.RobotTransformation.Translation);
    SetBool(params["MarkersSettings"]["InvertedMarkers"], value.MarkersSettings.InvertedMarkers);
    SetReal(params["MarkersSettings"]["MarkerScale"]["Width"], value.MarkersSettings.MarkerScale.Width);
    SetReal(params["MarkersSettings"]["MarkerScale"]["Height"], value.MarkersSettings.MarkerScale.Height);
    SetText(params["CoordinateSpace"], value.CoordinateSpace);
    SetBool(params["RecognizeMarkers"], value.RecognizeMarkers);
    SetBool(params["SaveTransformations"], value.SaveTransformations);
    return request;
}

Json::Value& AddToRequest(const QurenCalibrationSettings& value, Json::Value& request)
{
    Json::Value& params = Params(request);
    const Mat2D<Scalar<double>>& matrix = value.CameraMatrix;
    // The camera matrix is written at its own size, not a fixed 3 x 3. If the size and storage
    // disagree, "CameraMatrix" is left out entirely rather than written in part, unlike a
    // rotation, which is written element by element.
    if (Covers(matrix, matrix.Size.Height, matrix.Size.Width))
        for (int r = 0; r < matrix.Size.Height; ++r)
            for (int c = 0; c < matrix.Size.Width; ++c)
                SetReal(params["CameraMatrix"][std::to_string(r)][std::to_string(c)], matrix.At(r, c).value);
    Json::Value& coefficients = params["DistortionCoefficients"];
    // Reset to a fresh array, so the written list matches the record exactly and an empty record
    // gives [].
    coefficients = Json::Value(Json::arrayValue);
    for (double coefficient : value.DistortionCoefficients)
        coefficients.append(Json::Value(coefficient));
    SetReal(params["FocusLength"], value.FocusLength);
    SetReal(params["PixelSize"]["Width"], value.PixelSize.Width);
    SetReal(params["PixelSize"]["Height"], value.PixelSize.Height);
    return request;
}

Json::Value& AddToRequest(const QurenColorSettings& value, Json::Value& request)
{
    Json::Value& params = Params(request);
    SetInt(params["Iso"], value.Iso);
    SetReal(params["Exposure"], value.Exposure);
    // Puts the capturing mode's resolution at params.Resolution, beside Iso and Exposure, not
    // inside a "CapturingMode" object.
    WriteResolution(params, value.CapturingMode.Resolution);
    SetReal(params["Gamma"], value.Gamma);
    Json::Value& balance = params["WhiteBalance"];
    SetBool(balance["Enabled"], value.WhiteBalance.Enabled);
    SetText(balance["Preset"], value.WhiteBalance.Preset);
    SetReal(balance["R"], value.WhiteBalance.R);
    SetReal(balance["G"], value.WhiteBalance.G);
    SetReal(balance["B"], value.WhiteBalance.B);
    SetBool(balance["ComputeCustomWhiteBalance"], value.WhiteBalance.ComputeCustomWhiteBalance);
    return request;
}

Json::Value& AddToRequest(const QurenDrevalith& value, Json::Value& request)
{
    Json::Value& params = Params(request);
    SetText(params["OperationMode"], value.OperationMode);
    SetInt(params["LaserPower"], value.LaserPower);
    SetInt(params["LEDPower"], value.LEDPower);
    SetReal(params["MaximumFPS"], value.MaximumFPS);
    SetBool(params["HardwareTrigger"], value.HardwareTrigger);
    SetText(params["HardwareTriggerSignal"], value.HardwareTriggerSignal);
    return request;
}

Json::Value& AddToRequest(const QurenDrevalithCameraMode& value, Json::Value& request)
{
    Json::Value& params = Params(request);
    SetReal(params["Exposure"], value.Exposure);
    SetText(params["SamplingTopology"], value.SamplingTopology);
    SetText(params["OutputTopology"], value.OutputTopology);
    SetText(params["CodingStrategy"], value.CodingStrategy);
    SetText(params["TextureSource"], value.TextureSource);
    return request;
}

Json::Value& AddToRequest(const QurenDrevalithScannerMode& value, Json::Value& request)
{
    Json::Value& params = Params(request);
    SetInt(params["ShutterMultiplier"], value.ShutterMultiplier);
    SetInt(params["ScanMultiplier"], value.ScanMultiplier);
    SetText(params["CodingStrategy"], value.CodingStrategy);
    SetText(params["CodingQuality"], value.CodingQuality);
    SetText(params["TextureSource"], value.TextureSource);
    SetReal(params["Exposure"], value.Exposure);
    return request;
}

Json::Value& AddToRequest(const QurenTemperaturesReader& value, Json::Value& request)
{
    SetText(Params(request)["TemperaturesReader"], value);
    return request;
}

Json::Value& AddToRequest(const QurenTriggerMode& value, Json::Value& request)
{
    // The record converts first to its Value enumeration, then to int, so the mode goes over the
    // wire as a number.
    SetInt(Params(request)["TriggerMode"], static_cast<int>(static_cast<QurenTriggerMode::Value>(value)));
    return request;
}

Json::Value& AddToRequest(const QurenProfileContent& value, Json::Value& request)
{
    Json::Value& params = Params(request);
    SetText(params["Name"], value.Name);
    // The content's bytes are passed as pointer and length to Base64Encode, and only the resulting
    // text is stored. Embedded zero bytes therefore survive, which they would not as a raw JSON
    // string.
    SetText(params["Content"], tav::Base64Encode(value.Content.data(), value.Content.size()));
    return request;
}

Json::Value& AddToRequest(const QurenAdditionalCameraCalibration& value, Json::Value& request)
{
    // The calibration uses its snake_case form placed directly in params. This is not the
    // CameraMatrix/FocusLength layout of the QurenCalibrationSettings overload.
    AdditionalCameraCalibrationToJson(Params(request), value);
    return request;
}

// As with profile lists, no params member is created.
Json::Value& AddToRequest(const QurenScanningVolume&, Json::Value& request)
{
    return request;
}

// The keys differ from the QurenCalibrationSettings request form ("matrix" and "focus_length"
// against "CameraMatrix" and "FocusLength"). Anything that reads this JSON must use
// AdditionalCameraCalibrationFromJson, not the settings reader.
Json::Value& AdditionalCameraCalibrationToJson(Json::Value& json, const QurenAdditionalCameraCalibration& calibration)
{
    const QurenCalibrationSettings& settings = calibration.CalibrationSettings;
    ToJson(json["settings"]["matrix"], settings.CameraMatrix);
    ToJson(json["settings"]["distortion_coefficients"], settings.DistortionCoefficients);
    SetReal(json["settings"]["focus_length"], settings.FocusLength);
    ToJson(json["settings"]["size"], settings.PixelSize);
    ToJson(json["resolution"], calibration.CameraResolution);
    ToJson(json["transformation"]["r"], calibration.CoordinateTransformation.Rotation);
    ToJson(json["transformation"]["t"], calibration.CoordinateTransformation.Translation);
    return json;
}

const Json::Value& AdditionalCameraCalibrationFromJson(const Json::Value& json,
                                                       QurenAdditionalCameraCalibration& calibration)
{
    QurenCalibrationSettings& settings = calibration.CalibrationSettings;
    // Each block runs only when PresentMember yields the member. Anything absent keeps the value
    // the record already had, so a partial JSON updates only the fields it names.
    if (const Json::Value* part = PresentMember(json, "settings"))
    {
        if (const Json::Value* matrix = PresentMember(*part, "matrix"))
            FromJson(*matrix, settings.CameraMatrix);
        if (const Json::Value* coefficients = PresentMember(*part, "distortion_coefficients"))
            FromJson(*coefficients, settings.DistortionCoefficients);
        if (const Json::Value* focus = PresentMember(*part, "focus_length"))
            settings.FocusLength = focus->asDouble();
        if (const Json::Value* size = PresentMember(*part, "size"))
            FromJson(*size, settings.PixelSize);
    }
    if (const Json::Value* resolution = PresentMember(json, "resolution"))
        FromJson(*resolution, calibration.CameraResolution);
    // The transformation is read the same way: "r" and "t" are each optional, and each one fills
    // its own part of CoordinateTransformation.
    if (const Json::Value* part = PresentMember(json, "transformation"))
    {
        if (const Json::Value* rotation = PresentMember(*part, "r"))
            FromJson(*rotation, calibration.CoordinateTransformation.Rotation);
        if (const Json::Value* translation = PresentMember(*part, "t"))
            FromJson(*translation, calibration.CoordinateTransformation.Translation);
    }
    return json;
}

Point3<double> ReadPoint3(const Json::Value& json)
{
    Point3<double> point;
    point.x = json["x"].asDouble();
    point.y = json["y"].asDouble();
    point.z = json["z"].asDouble();
    return point;
}

// Reads exactly the shape WriteResolution writes, so a resolution written and then read back gives
// the same Height and Width. The empty string is the success value in this file's error-text
// convention.
std::string ReadResolution(const Json::Value& json, QurenSize_<int>& size)
{
    const Json::Value& resolution = json["Resolution"];
    size.Height = resolution["Height"].asInt();
    size.Width = resolution["Width"].asInt();
    return std::string();
}

} // namespace tav::api
