#pragma once

// JSON forms of the small value types that the frame information and the
// additional-camera calibration carry: sizes {"w", "h"}, points {"x", "y", "z"},
// number lists and double matrices {"w", "h", "d"} with "d" the base64 text of
// the elements' bytes.
//
// The readers are lenient: a member that is absent or null leaves its field as
// it was. A member of a kind the JSON library cannot convert (a text where a
// number is expected, a non-object where members are looked up) raises the
// library's Json::LogicError, which the readers let pass: the command layer's
// callers catch it. Pure functions; any thread.

#include <quren_api/QurenAPI/Frame.h>
#include <quren_api/QurenAPI/Mat2D.h>
#include <quren_api/QurenAPI/QurenGeometry.h>

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tav {

namespace api {

// Integers are written through one place, so that every size and count member
// has the JSON integer kind (never a real).
Json::Value& JsonSetInt(Json::Value& json, int value);

} // namespace api

// A matrix read from a peer larger than this is refused: the matrices carried
// this way are 3 x 3 camera and rotation matrices, and "w" and "h" arrive
// before "d" is known to hold the bytes.
constexpr std::int64_t MaxJsonMatrixBytes = 16 * 1024 * 1024;

// The member, or null when it is absent or a JSON null: both leave the field
// alone. Raises the library's logic error on a value that is neither an
// object nor null, as a lookup through operator[] would.
const Json::Value* PresentMember(const Json::Value& json, const char* name);

const Json::Value& FromJson(const Json::Value& json, api::QurenSize_<int>& size);
const Json::Value& FromJson(const Json::Value& json, api::QurenSize_<double>& size);
const Json::Value& FromJson(const Json::Value& json, api::Point3<double>& point);
const Json::Value& FromJson(const Json::Value& json, api::Point3<float>& point);
const Json::Value& FromJson(const Json::Value& json, api::MarkerDot::Point2& point);
// Appends; a null element is skipped.
const Json::Value& FromJson(const Json::Value& json, std::vector<double>& values);
// Fills from the first element; a list longer than the array stores what fits.
const Json::Value& FromJsonArray(const Json::Value& json, double* values, std::size_t count);
template <std::size_t N>
const Json::Value& FromJson(const Json::Value& json, double (&values)[N])
{
    return FromJsonArray(json, values, N);
}
// A size that is not positive, or above MaxJsonMatrixBytes, leaves the matrix
// as it was; a "d" of the wrong length leaves the elements as the resize made
// them.
const Json::Value& FromJson(const Json::Value& json, api::Mat2D<api::Scalar<double>>& matrix);

// The frame information of a frame-data block, member by member; an absent
// or null member leaves its field as it was.
const Json::Value& FromJson(const Json::Value& json, api::FrameInfo& info);

Json::Value& ToJson(Json::Value& json, const api::QurenSize_<int>& size);
Json::Value& ToJson(Json::Value& json, const api::QurenSize_<double>& size);
Json::Value& ToJson(Json::Value& json, const api::Point3<double>& point);
Json::Value& ToJson(Json::Value& json, const std::vector<double>& values);
// "d" only when the matrix holds elements.
Json::Value& ToJson(Json::Value& json, const api::Mat2D<api::Scalar<double>>& matrix);

} // namespace tav
