#pragma once

// How each device-setting value travels in the JSON command protocol.
// AddToRequest writes a value's members into "request"."params" of a request;
// ReadFromAnswer checks an answer's envelope and decodes "answer"."value" (and
// for the reprojection map, the bytes after the JSON text) into the value.
//
// The request and answer forms differ on purpose, because the control service
// reads and writes them so: lists are written as one-member objects under
// "vector" but read as plain arrays, capturing-mode lists are written under
// "capturingModes", and single values are written under "int"/"string" but read
// from "value" itself.
//
// Readers overwrite every field they read even when the answer lacks it: an
// absent member reads as 0, false or "" (so a missing "ShutterMultiplier"
// gives 0, not the record's default 1). A member of a kind the JSON library
// cannot convert raises Json::LogicError, which passes to the caller with the
// fields read before it already changed. Pure functions; any thread.

#include <quren_api/QurenAPI/QurenDeviceInformation.h>
#include <quren_api/QurenAPI/QurenEnumerations.h>
#include <quren_api/QurenAPI/QurenSettings.h>

#include <json/value.h>

#include <cstdint>

#include <string>
#include <vector>

namespace tav::api {

Json::Value& AddToRequest(const std::vector<int>& value, Json::Value& request);
Json::Value& AddToRequest(const std::vector<double>& value, Json::Value& request);
Json::Value& AddToRequest(const std::vector<std::string>& value, Json::Value& request);
Json::Value& AddToRequest(const std::vector<QurenCapturingMode>& value, Json::Value& request);
// Profile lists and scanning volumes add nothing: the service only reads them.
Json::Value& AddToRequest(const std::vector<QurenProfileDescriptor>& value, Json::Value& request);
Json::Value& AddToRequest(const QurenSize_<int>& value, Json::Value& request);
Json::Value& AddToRequest(const QurenCapturingMode& value, Json::Value& request);
Json::Value& AddToRequest(const FrameOutputSettings& value, Json::Value& request);
Json::Value& AddToRequest(const QurenCapturingSettings& value, Json::Value& request);
Json::Value& AddToRequest(const QurenProcessingSettings& value, Json::Value& request);
Json::Value& AddToRequest(const QurenCoordinatesSettings& value, Json::Value& request);
Json::Value& AddToRequest(const QurenCalibrationSettings& value, Json::Value& request);
Json::Value& AddToRequest(const QurenColorSettings& value, Json::Value& request);
Json::Value& AddToRequest(const QurenDrevalith& value, Json::Value& request);
Json::Value& AddToRequest(const QurenDrevalithCameraMode& value, Json::Value& request);
Json::Value& AddToRequest(const QurenDrevalithScannerMode& value, Json::Value& request);
Json::Value& AddToRequest(const QurenTemperaturesReader& value, Json::Value& request);
Json::Value& AddToRequest(const QurenTriggerMode& value, Json::Value& request);
Json::Value& AddToRequest(const QurenProfileContent& value, Json::Value& request);
Json::Value& AddToRequest(const QurenAdditionalCameraCalibration& value, Json::Value& request);
Json::Value& AddToRequest(const QurenScanningVolume& value, Json::Value& request);

std::string ReadFromAnswer(const std::string& answer, std::vector<int>& value);
std::string ReadFromAnswer(const std::string& answer, std::vector<double>& value);
std::string ReadFromAnswer(const std::string& answer, std::vector<std::string>& value);
std::string ReadFromAnswer(const std::string& answer, std::vector<QurenCapturingMode>& value);
// Empties the list before the envelope is checked, so a failed command leaves
// it empty.
std::string ReadFromAnswer(const std::string& answer, std::vector<QurenProfileDescriptor>& value);
std::string ReadFromAnswer(const std::string& answer, QurenSize_<int>& value);
std::string ReadFromAnswer(const std::string& answer, QurenCapturingMode& value);
std::string ReadFromAnswer(const std::string& answer, FrameOutputSettings& value);
std::string ReadFromAnswer(const std::string& answer, QurenCapturingSettings& value);
std::string ReadFromAnswer(const std::string& answer, QurenProcessingSettings& value);
std::string ReadFromAnswer(const std::string& answer, QurenCoordinatesSettings& value);
std::string ReadFromAnswer(const std::string& answer, QurenCalibrationSettings& value);
std::string ReadFromAnswer(const std::string& answer, QurenColorSettings& value);
std::string ReadFromAnswer(const std::string& answer, QurenDrevalith& value);
std::string ReadFromAnswer(const std::string& answer, QurenDrevalithCameraMode& value);
std::string ReadFromAnswer(const std::string& answer, QurenDrevalithScannerMode& value);
std::string ReadFromAnswer(const std::string& answer, QurenTemperaturesReader& value);
std::string ReadFromAnswer(const std::string& answer, QurenTriggerMode& value);
std::string ReadFromAnswer(const std::string& answer, QurenProfileContent& value);
std::string ReadFromAnswer(const std::string& answer, QurenAdditionalCameraCalibration& value);
std::string ReadFromAnswer(const std::string& answer, QurenScanningVolume& value);
// The answer text carries the map's bytes after a zero byte. Unless "blob_size"
// is Width x Height x 12 and exactly that many bytes follow the zero byte, the
// result is "Corrupted binary data" and the map is not touched, so a short
// answer can never make the library allocate what its header claims.
std::string ReadFromAnswer(const std::string& answer, QurenReprojectionMap& value);

// The typed calls: AddToRequest, send, ReadFromAnswer; an empty answer (no
// reply at all) gives "error" with the value unchanged. The reprojection
// map has no writer.
std::string ExecuteCommand(Json::Value request, std::vector<int>& value, const uint32_t& timeout);
std::string ExecuteCommand(Json::Value request, std::vector<double>& value, const uint32_t& timeout);
std::string ExecuteCommand(Json::Value request, std::vector<std::string>& value, const uint32_t& timeout);
std::string ExecuteCommand(Json::Value request, std::vector<QurenCapturingMode>& value, const uint32_t& timeout);
std::string ExecuteCommand(Json::Value request, std::vector<QurenProfileDescriptor>& value, const uint32_t& timeout);
std::string ExecuteCommand(Json::Value request, QurenSize_<int>& value, const uint32_t& timeout);
std::string ExecuteCommand(Json::Value request, QurenCapturingMode& value, const uint32_t& timeout);
std::string ExecuteCommand(Json::Value request, FrameOutputSettings& value, const uint32_t& timeout);
std::string ExecuteCommand(Json::Value request, QurenCapturingSettings& value, const uint32_t& timeout);
std::string ExecuteCommand(Json::Value request, QurenProcessingSettings& value, const uint32_t& timeout);
std::string ExecuteCommand(Json::Value request, QurenCoordinatesSettings& value, const uint32_t& timeout);
std::string ExecuteCommand(Json::Value request, QurenCalibrationSettings& value, const uint32_t& timeout);
std::string ExecuteCommand(Json::Value request, QurenColorSettings& value, const uint32_t& timeout);
std::string ExecuteCommand(Json::Value request, QurenDrevalith& value, const uint32_t& timeout);
std::string ExecuteCommand(Json::Value request, QurenDrevalithCameraMode& value, const uint32_t& timeout);
std::string ExecuteCommand(Json::Value request, QurenDrevalithScannerMode& value, const uint32_t& timeout);
std::string ExecuteCommand(Json::Value request, QurenTemperaturesReader& value, const uint32_t& timeout);
std::string ExecuteCommand(Json::Value request, QurenTriggerMode& value, const uint32_t& timeout);
std::string ExecuteCommand(Json::Value request, QurenProfileContent& value, const uint32_t& timeout);
std::string ExecuteCommand(Json::Value request, QurenAdditionalCameraCalibration& value, const uint32_t& timeout);
std::string ExecuteCommand(Json::Value request, QurenScanningVolume& value, const uint32_t& timeout);
std::string ExecuteCommand(Json::Value request, QurenReprojectionMap& value, const uint32_t& timeout);

// The calibration as {"settings": {"matrix", "distortion_coefficients",
// "focus_length", "size"}, "resolution", "transformation": {"r", "t"}}. The
// reader takes only the members present; it appends the coefficients, so
// callers read into a fresh record.
Json::Value& AdditionalCameraCalibrationToJson(Json::Value& json, const QurenAdditionalCameraCalibration& calibration);
const Json::Value& AdditionalCameraCalibrationFromJson(const Json::Value& json,
                                                       QurenAdditionalCameraCalibration& calibration);

// "x", "y", "z" as doubles; absent members read as 0.
Point3<double> ReadPoint3(const Json::Value& json);
// "Resolution"."Height" and ."Width"; returns the empty error text.
std::string ReadResolution(const Json::Value& json, QurenSize_<int>& size);

} // namespace tav::api
