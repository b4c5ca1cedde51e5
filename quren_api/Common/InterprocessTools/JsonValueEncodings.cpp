/*
 * Converts between JSON and the small value types of the frame information: sizes, points, number
 * lists, double matrices, and the frame information with its marker dots. Every reader finds a
 * member through PresentMember and converts it only when it is present and not null, so a reader
 * fills just the fields the peer sent. The frame-information reader builds on the per-type
 * readers, calling them member by member. The matrix codec carries "w" and "h" plus the elements
 * as base64 text in "d", and the reader bounds the size before it resizes and decodes. The writers
 * create members through the non-const operator[], which turns a null value into an object.
 */
#include <quren_api/Common/InterprocessTools/JsonValueEncodings.h>

#include <quren_api/Common/InterprocessTools/InterprocessCommands.h>
#include <quren_api/diagnostics/ConsoleOutputLogger.h>

#include <cstring>
#include <string>

namespace tav {

namespace api {

// Replaces whatever the value held, an object or text included, with an integer value; returning
// the same reference lets a caller chain onto the member it set.
Json::Value& JsonSetInt(Json::Value& json, int value)
{
    json = Json::Value(value);
    return json;
}

} // namespace api

const Json::Value* PresentMember(const Json::Value& json, const char* name)
{
    // The begin/end form of find looks the name up without adding a member, and gives null when
    // the name is absent.
    const Json::Value* member = json.find(name, name + std::strlen(name));
    // A JSON null counts as absent, so a peer that sends "w": null leaves Width as it was.
    return member != nullptr && !member->isNull() ? member : nullptr;
}

namespace {

void ReadInt(const Json::Value& json, const char* name, int& field)
{
    // Read as a 64-bit integer, then narrowed to int by the cast.
    if (const Json::Value* member = PresentMember(json, name))
        field = static_cast<int>(member->asInt64());
}

template <typename T>
void ReadReal(const Json::Value& json, const char* name, T& field)
{
    // Shared by double and float fields: the value is read as a double in every case, so a float
    // field gets the double rounded to float precision.
    if (const Json::Value* member = PresentMember(json, name))
        field = static_cast<T>(member->asDouble());
}

} // namespace

const Json::Value& FromJson(const Json::Value& json, api::QurenSize_<int>& size)
{
    ReadInt(json, "w", size.Width);
    ReadInt(json, "h", size.Height);
    return json;
}

const Json::Value& FromJson(const Json::Value& json, api::QurenSize_<double>& size)
{
    ReadReal(json, "w", size.Width);
    ReadReal(json, "h", size.Height);
    return json;
}

const Json::Value& FromJson(const Json::Value& json, api::Point3<double>& point)
{
    ReadReal(json, "x", point.x);
    ReadReal(json, "y", point.y);
    ReadReal(json, "z", point.z);
    return json;
}

const Json::Value& FromJson(const Json::Value& json, api::Point3<float>& point)
{
    ReadReal(json, "x", point.x);
    ReadReal(json, "y", point.y);
    ReadReal(json, "z", point.z);
    return json;
}

const Json::Value& FromJson(const Json::Value& json, api::MarkerDot::Point2& point)
{
    ReadReal(json, "x", point.x);
    ReadReal(json, "y", point.y);
    return json;
}

// Iterating a value that is neither an array nor an object visits nothing; an
// object's member values come in member-name order.
const Json::Value& FromJson(const Json::Value& json, std::vector<double>& values)
{
    for (const Json::Value& element : json)
    {
        if (!element.isNull())
            values.push_back(element.asDouble());
    }
    return json;
}

const Json::Value& FromJsonArray(const Json::Value& json, double* values, std::size_t count)
{
    // next counts the stored slots. A null element is skipped without taking a slot, so [1, null,
    // 2] with count 2 stores 1 and 2; slots past the last element keep their old values.
    std::size_t next = 0;
    for (const Json::Value& element : json)
    {
        // The check comes before the element is looked at. A count of zero stores nothing, and
        // elements beyond the filled array are never converted, so a text there raises nothing.
        if (next == count)
            break;
        if (!element.isNull())
            values[next++] = element.asDouble();
    }
    return json;
}

const Json::Value& FromJson(const Json::Value& json, api::Mat2D<api::Scalar<double>>& matrix)
{
    api::QurenSize_<int> size;
    FromJson(json, size);
    // A zero or negative dimension returns before any resize, so the matrix keeps its old size and
    // elements.
    if (size.Width <= 0 || size.Height <= 0)
        return json;
    // Both factors are positive ints, so the count fits 64 bits; the bound is
    // checked on the count, since the count times 8 might not.
    const std::int64_t count = static_cast<std::int64_t>(size.Width) * size.Height;
    const std::int64_t elementBytes = static_cast<std::int64_t>(sizeof(api::Scalar<double>));
    // Example: 3 x 3 gives a count of 9, far below MaxJsonMatrixBytes divided by the element size,
    // whereas 100000 x 100000 is refused here without any allocation.
    if (count > MaxJsonMatrixBytes / elementBytes)
    {
        *ConsoleOutputLogger::Instance() << "[log] Error: JSON matrix of " << std::to_string(size.Width) << " x "
                                         << std::to_string(size.Height) << " refused: more than "
                                         << std::to_string(MaxJsonMatrixBytes) << " bytes" << std::endl;
        // The refusal is only logged; the caller gets the usual return value and an unchanged
        // matrix.
        return json;
    }
    // The resize comes before "d" is read, so once the size passes the checks the matrix takes the
    // new size even when "d" is absent or cannot be decoded.
    matrix.Resize(size);
    const std::int64_t bytes = count * elementBytes;

    std::string text;
    // When "d" is absent or null the text stays empty, and the decode is still called with the
    // full byte count as its bound.
    if (const Json::Value* data = PresentMember(json, "d"))
        GetJsonString(*data, text);
    Base64DecodeTo(matrix.Data, text, static_cast<std::size_t>(bytes));
    return json;
}

Json::Value& ToJson(Json::Value& json, const api::QurenSize_<int>& size)
{
    // The non-const operator[] creates each member, first turning a null json into an object.
    api::JsonSetInt(json["w"], size.Width);
    api::JsonSetInt(json["h"], size.Height);
    return json;
}

Json::Value& ToJson(Json::Value& json, const api::QurenSize_<double>& size)
{
    SetJsonDouble(json["w"], size.Width);
    SetJsonDouble(json["h"], size.Height);
    return json;
}

Json::Value& ToJson(Json::Value& json, const api::Point3<double>& point)
{
    SetJsonDouble(json["x"], point.x);
    SetJsonDouble(json["y"], point.y);
    SetJsonDouble(json["z"], point.z);
    return json;
}

// An empty list is written as an empty array, not left null, so that the
// member always has the list's kind.
Json::Value& ToJson(Json::Value& json, const std::vector<double>& values)
{
    // Only a null is turned into an array; an array already there is appended to, not replaced.
    if (json.isNull())
        json = Json::Value(Json::arrayValue);
    for (double value : values)
        SetJsonDouble(json.append(Json::Value()), value);
    return json;
}

Json::Value& ToJson(Json::Value& json, const api::Mat2D<api::Scalar<double>>& matrix)
{
    // The size members are written even for an empty matrix, so a reader then sees the size with
    // no "d".
    api::JsonSetInt(json["w"], matrix.Size.Width);
    api::JsonSetInt(json["h"], matrix.Size.Height);
    // The byte count is the element count times the element size, for example 9 elements for a 3 x
    // 3 matrix.
    if (matrix.Data != nullptr && matrix.ElementCount > 0)
        SetJsonString(json["d"], Base64Encode(matrix.Data, matrix.ElementCount * sizeof(api::Scalar<double>)));
    return json;
}

namespace {

template <typename T>
void ReadMember(const Json::Value& object, const char* name, T& target)
{
    // Overload resolution on the target's type picks the reader: a vector appends, a fixed double
    // array fills from its start, and a matrix goes through the size check.
    if (const Json::Value* value = PresentMember(object, name))
        FromJson(*value, target);
}

void ReadInt64(const Json::Value& object, const char* name, std::int64_t& target)
{
    // Unlike ReadInt, the value is stored in 64 bits with no narrowing.
    if (const Json::Value* value = PresentMember(object, name))
        target = value->asInt64();
}

void ReadDouble(const Json::Value& object, const char* name, double& target)
{
    if (const Json::Value* value = PresentMember(object, name))
        target = value->asDouble();
}

void ReadMarkerDot(const Json::Value& json, api::MarkerDot& dot)
{
    // Each of the five members goes through the FromJson overload that matches its field's type.
    ReadMember(json, "reference2d", dot.Reference2D);
    ReadMember(json, "reference3d", dot.Reference3D);
    ReadMember(json, "observation2d", dot.Observation2D);
    ReadMember(json, "observation3d", dot.Observation3D);
    ReadMember(json, "corrected3d", dot.Corrected3D);
}

void ReadMarkerDots(const Json::Value& json, api::FrameMarkerDots& dots)
{
    // Status and message are taken before the list, so they are still read when the list below
    // turns out malformed.
    ReadInt64(json, "status", dots.Status);
    if (const Json::Value* message = PresentMember(json, "message"))
        dots.Message = message->asString();
    if (const Json::Value* list = PresentMember(json, "recognized_marker_dots"))
    {
        // A list that is neither an array nor an object ends the read without raising, and no dots
        // are added.
        if (!list->isArray() && !list->isObject())
            return;
        for (const Json::Value& element : *list)
        {
            // Null entries are skipped. Every other entry starts from a default-constructed dot
            // and is appended after any dots already held.
            if (element.isNull())
                continue;
            api::MarkerDot dot;
            ReadMarkerDot(element, dot);
            dots.RecognizedMarkerDots.push_back(dot);
        }
    }
}

} // namespace

// The frame information, member by member; an absent or null member leaves
// its field as it was.
const Json::Value& FromJson(const Json::Value& json, api::FrameInfo& info)
{
    // FrameIndex is unsigned, so it goes through a signed 64-bit copy; when "index" is absent the
    // copy is converted back unchanged and the old index survives.
    std::int64_t index = static_cast<std::int64_t>(info.FrameIndex);
    ReadInt64(json, "index", index);
    info.FrameIndex = static_cast<std::uint64_t>(index);
    ReadDouble(json, "timestamp", info.FrameTimestamp);
    ReadDouble(json, "duration", info.FrameDuration);
    ReadDouble(json, "duration_computation", info.FrameComputationDuration);
    ReadDouble(json, "duration_transfer", info.FrameTransferDuration);
    ReadMember(json, "sensor_position", info.SensorPosition);
    ReadMember(json, "sensor_x_axis", info.SensorXAxis);
    ReadMember(json, "sensor_y_axis", info.SensorYAxis);
    ReadMember(json, "sensor_z_axis", info.SensorZAxis);
    ReadInt64(json, "total_scan_count", info.TotalScanCount);
    // Nine places; a longer list stores what fits.
    ReadMember(json, "temperature", info.Temperatures);
    // The camera matrices go through the matrix reader, so a size over MaxJsonMatrixBytes is
    // logged and skipped here too.
    ReadMember(json, "camera_matrix", info.CameraMatrix);
    ReadMember(json, "distortion_coefficients", info.DistortionCoefficients);
    ReadMember(json, "camera_binning", info.CameraBinning);
    ReadMember(json, "balance_rgb", info.BalanceRGB);
    ReadMember(json, "color_camera_position", info.ColorCameraPosition);
    ReadMember(json, "color_camera_x_axis", info.ColorCameraXAxis);
    ReadMember(json, "color_camera_y_axis", info.ColorCameraYAxis);
    ReadMember(json, "color_camera_z_axis", info.ColorCameraZAxis);
    ReadMember(json, "color_camera_matrix", info.ColorCameraMatrix);
    ReadMember(json, "color_camera_distortion_coefficients", info.ColorCameraDistortionCoefficients);
    ReadMember(json, "color_camera_scale", info.ColorCameraScale);
    // The dots are read only when "marker_dots" is present; its status, message and list then
    // follow the rules of ReadMarkerDots.
    if (const Json::Value* dots = PresentMember(json, "marker_dots"))
        ReadMarkerDots(*dots, info.MarkerDots);
    return json;
}

} // namespace tav
