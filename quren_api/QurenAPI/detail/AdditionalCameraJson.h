#pragma once

// The JSON side of the additional-camera commands, apart from the device so
// that it can be tested and fuzzed alone.
//
// Float matrices travel as {"w": width, "h": height, "d": Base64 of the
// elements}: width x height little-endian 4-byte floats, row by row; "d" is
// left out for a matrix without elements. This is the float twin of the
// double form (8 bytes per element) and must not be read by that reader.

#include <quren_api/QurenAPI/Mat2D.h>
#include <quren_api/QurenAPI/QurenAdditionalCamera.h>

#include <json/value.h>

#include <string>

namespace tav {

Json::Value& ToJson(Json::Value& json, const api::Mat2D<api::Scalar<float>>& matrix);

// True when the member holds no elements (width or height not positive: the
// matrix is left as it was) or when "d" decodes to exactly width x height x 4
// bytes (the matrix is then resized and filled). Otherwise false and the
// matrix untouched: "d" is decoded before anything is allocated, so a size
// from a peer never chooses an allocation that its data does not back. A
// member of the wrong JSON kind raises the library's Json::LogicError.
bool FromJson(const Json::Value& json, api::Mat2D<api::Scalar<float>>& matrix);

} // namespace tav

namespace tav::api::detail {

// Steps shared by the answers of "align" and "get": parses the answer (up to a
// zero byte), logs "[log] Calibration command json parse error: " + the
// parser's text when it is not JSON, and accepts only an "error" of exactly
// "no error". The answer's "value" object, or null on failure.
const Json::Value* CalibrationAnswerValue(const std::string& answer, Json::Value& root);

// The "align" answer into depthMap; false (depthMap unchanged) for any answer
// that is not a success carrying a well-formed "map".
bool ReadAlignedDepthMap(const std::string& answer, Mat2D<Scalar<float>>& depthMap);

// The "get" answer into calibration; false (calibration unchanged) for any
// answer that is not a success. A "distortion_coefficients" in the answer
// replaces the record's list rather than extending it.
bool ReadComputedCalibration(const std::string& answer, AdditionalCameraCalibration& calibration);

} // namespace tav::api::detail
