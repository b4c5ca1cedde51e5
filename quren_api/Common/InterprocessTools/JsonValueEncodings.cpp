#include <quren_api/Common/InterprocessTools/JsonValueEncodings.h>

#include <quren_api/Common/InterprocessTools/InterprocessCommands.h>
#include <quren_api/diagnostics/ConsoleOutputLogger.h>

#include <cstring>
#include <string>

namespace tav {

namespace api {

Json::Value& JsonSetInt(Json::Value& json, int value)
{
    json = Json::Value(value);
    return json;
}

} // namespace api

namespace {

// The member, or null when it is absent or a JSON null: both leave the field
// alone. find() raises the library's logic error on a value that is neither an
// object nor null, as a lookup through operator[] would.
const Json::Value* PresentMember(const Json::Value& json, const char* name)
{
    const Json::Value* member = json.find(name, name + std::strlen(name));
    return member != nullptr && !member->isNull() ? member : nullptr;
}

void ReadInt(const Json::Value& json, const char* name, int& field)
{
    if (const Json::Value* member = PresentMember(json, name))
        field = static_cast<int>(member->asInt64());
}

template <typename T>
void ReadReal(const Json::Value& json, const char* name, T& field)
{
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
    std::size_t next = 0;
    for (const Json::Value& element : json)
    {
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
    if (size.Width <= 0 || size.Height <= 0)
        return json;
    // Both factors are positive ints, so the count fits 64 bits; the bound is
    // checked on the count, since the count times 8 might not.
    const std::int64_t count = static_cast<std::int64_t>(size.Width) * size.Height;
    const std::int64_t elementBytes = static_cast<std::int64_t>(sizeof(api::Scalar<double>));
    if (count > MaxJsonMatrixBytes / elementBytes)
    {
        *ConsoleOutputLogger::Instance() << "[log] Error: JSON matrix of " << std::to_string(size.Width) << " x "
                                         << std::to_string(size.Height) << " refused: more than "
                                         << std::to_string(MaxJsonMatrixBytes) << " bytes" << std::endl;
        return json;
    }
    matrix.Resize(size);
    const std::int64_t bytes = count * elementBytes;

    std::string text;
    if (const Json::Value* data = PresentMember(json, "d"))
        GetJsonString(*data, text);
    Base64DecodeTo(matrix.Data, text, static_cast<std::size_t>(bytes));
    return json;
}

Json::Value& ToJson(Json::Value& json, const api::QurenSize_<int>& size)
{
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
    if (json.isNull())
        json = Json::Value(Json::arrayValue);
    for (double value : values)
        SetJsonDouble(json.append(Json::Value()), value);
    return json;
}

Json::Value& ToJson(Json::Value& json, const api::Mat2D<api::Scalar<double>>& matrix)
{
    api::JsonSetInt(json["w"], matrix.Size.Width);
    api::JsonSetInt(json["h"], matrix.Size.Height);
    if (matrix.Data != nullptr && matrix.ElementCount > 0)
        SetJsonString(json["d"], Base64Encode(matrix.Data, matrix.ElementCount * sizeof(api::Scalar<double>)));
    return json;
}

} // namespace tav
