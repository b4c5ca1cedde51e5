/*
 * Moves the additional camera's calibration between a five-line text file, JSON and the control
 * service. LoadFromFile and SaveToFile use one layout: each line holds space-separated numbers,
 * and a line with the wrong word count leaves its field as it was. ToJson and FromJson carry a
 * float matrix as its width, its height and its raw element bytes in Base64. The Aligner and the
 * Calibrator build a "calibration" request with the mode "init", "align" or "get", send it through
 * tav_command_execute, and pass the answer to the detail readers. The aligner keeps references to
 * the caller's handle and calibration, and the calibrator keeps one to the handle, so these must
 * outlive them.
 */
#include <quren_api/QurenAPI/QurenAdditionalCamera.h>

#include <quren_api/Common/InterprocessTools/InterprocessCommands.h>
#include <quren_api/Common/InterprocessTools/JsonValueEncodings.h>
#include <quren_api/Common/InterprocessTools/SettingsCodecs.h>
#include <quren_api/QurenAPI/QurenCommand.h>
#include <quren_api/QurenAPI/detail/AdditionalCameraJson.h>
#include <quren_api/diagnostics/ConsoleOutputLogger.h>
#include <quren_api/diagnostics/StringHelpers.h>
#include <quren_api/diagnostics/TarveskoLogger.h>

#include <json/value.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fstream>
#include <locale>
#include <string>
#include <vector>

namespace tav::api {

// --- the calibration file -------------------------------------------------------------------

namespace {

// The file's lines, in the order both LoadFromFile and SaveToFile use: camera matrix, distortion
// coefficients, rotation, translation, resolution.
constexpr int kFileLines = 5;

// The nine-element check lets WriteMatrixLine call At for every cell without reading past a
// smaller storage.
bool Is3x3(const Mat2D<Scalar<double>>& matrix)
{
    return matrix.Size.Width == 3 && matrix.Size.Height == 3 && matrix.Data != nullptr && matrix.ElementCount == 9;
}

// A matrix of another shape is not part of the file: its line stays empty,
// which reads back as "unchanged", rather than reading past its storage.
void WriteMatrixLine(std::ostream& out, const Mat2D<Scalar<double>>& matrix)
{
    if (Is3x3(matrix))
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out << matrix.At(r, c).value << ' ';
    }
    out << '\n';
}

// Word r * 3 + c goes to row r, column c; for example, word 5 goes to row 1, column 2. The caller
// must pass exactly nine words and a matrix already sized 3 x 3. std::stod throws for a word that
// is not a number, and the exception is not caught here or in LoadFromFile.
void ReadMatrix(const std::vector<std::string>& words, Mat2D<Scalar<double>>& matrix)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            matrix.At(r, c).value = std::stod(words[static_cast<std::size_t>(r * 3 + c)]);
}

} // namespace

AdditionalCameraCalibration::AdditionalCameraCalibration() = default;

AdditionalCameraCalibration::AdditionalCameraCalibration(const QurenAdditionalCameraCalibration& other)
    : QurenAdditionalCameraCalibration(other)
{
}

// Returns false only when the file cannot be opened. After that, each field is replaced only when
// its line has the expected word count. The rotation is resized to 3 x 3 whatever its line holds,
// but the camera matrix is resized only when its line has nine words.
bool AdditionalCameraCalibration::LoadFromFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in.is_open())
        return false;

    std::vector<std::string> lines[kFileLines];
    for (std::vector<std::string>& words : lines)
    {
        // A missing line reads as empty.
        std::string line;
        std::getline(in, line);
        Trim(line);
        // An empty line becomes one empty word, so it matches none of the counts below and its
        // field stays unchanged.
        words = SplitString(line);
    }

    const QurenSize_<int> square(3, 3);
    if (lines[0].size() == 9)
    {
        CalibrationSettings.CameraMatrix.Resize(square);
        ReadMatrix(lines[0], CalibrationSettings.CameraMatrix);
    }
    // The whole list replaces the coefficients, so eight words give eight coefficients. A list of
    // fewer than five is ignored, which means a shorter list saved by SaveToFile is not read back.
    if (lines[1].size() >= 5)
    {
        std::vector<double> coefficients;
        coefficients.reserve(lines[1].size());
        for (const std::string& word : lines[1])
            coefficients.push_back(std::stod(word));
        CalibrationSettings.DistortionCoefficients = std::move(coefficients);
    }
    CoordinateTransformation.Rotation.Resize(square);
    if (lines[2].size() == 9)
        ReadMatrix(lines[2], CoordinateTransformation.Rotation);
    if (lines[3].size() == 3)
    {
        CoordinateTransformation.Translation.x = std::stod(lines[3][0]);
        CoordinateTransformation.Translation.y = std::stod(lines[3][1]);
        CoordinateTransformation.Translation.z = std::stod(lines[3][2]);
    }
    if (lines[4].size() == 2)
    {
        // std::stoi keeps only the leading integer of a word, so "640.5" reads as 640.
        CameraResolution.Width = std::stoi(lines[4][0]);
        CameraResolution.Height = std::stoi(lines[4][1]);
    }
    return true;
}

// Each value is followed by a space, and Trim removes the trailing one on load. For example, the
// translation line "1 2 3 " reads back as three words.
bool AdditionalCameraCalibration::SaveToFile(const std::string& path)
{
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out.is_open())
        return false;
    // The user's global locale must not put grouping or a decimal comma into
    // a file that std::stod reads back in the C locale.
    out.imbue(std::locale::classic());

    WriteMatrixLine(out, CalibrationSettings.CameraMatrix);
    for (double coefficient : CalibrationSettings.DistortionCoefficients)
        out << coefficient << ' ';
    out << '\n';
    WriteMatrixLine(out, CoordinateTransformation.Rotation);
    const Point3<double>& t = CoordinateTransformation.Translation;
    out << t.x << ' ' << t.y << ' ' << t.z << ' ' << '\n';
    out << CameraResolution.Width << ' ' << CameraResolution.Height << '\n';
    // close sets the failbit when the final flush fails, so the check after it also covers the
    // last buffered write. It returns false for a failed write as well as for a file that cannot
    // be opened.
    out.close();
    return !out.fail();
}

// Consumes the text and leaves it empty. Each single space ends a word, and at least one word is
// always returned. For example, "1 2 3" gives "1", "2", "3". Two spaces in a row give an empty
// word, which changes the count and would make std::stod throw.
std::vector<std::string> AdditionalCameraCalibration::SplitString(std::string& text)
{
    std::vector<std::string> words;
    for (std::size_t space = text.find(' '); space != std::string::npos; space = text.find(' '))
    {
        words.push_back(text.substr(0, space));
        text.erase(0, space + 1);
    }
    words.push_back(text);
    text.clear();
    return words;
}

// Text made only of whitespace ends up empty because begin stops at end.
void AdditionalCameraCalibration::Trim(std::string& text)
{
    // isspace of a negative char other than EOF is undefined: bytes of 0x80
    // and above go through as unsigned char.
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t end = text.size();
    while (end > 0 && space(text[end - 1]))
        --end;
    std::size_t begin = 0;
    while (begin < end && space(text[begin]))
        ++begin;
    text = text.substr(begin, end - begin);
}

} // namespace tav::api

// --- float matrices in JSON -----------------------------------------------------------------

namespace tav {

namespace {

// Base64Decode reads any character; a "d" that is not standard Base64 must
// not pass for data of the right length.
bool IsBase64Text(const std::string& text)
{
    // Accepts only lengths that are a multiple of 4, with at most two '=' and only at the end. For
    // example, "QUJD" passes, while "QUJ" and "Q=JD" fail. Empty text passes here, so FromJson
    // rejects empty text before calling this.
    const std::size_t n = text.size();
    if (n % 4 != 0)
        return false;
    std::size_t padding = 0;
    if (n > 0 && text[n - 1] == '=')
        padding = n > 1 && text[n - 2] == '=' ? 2 : 1;
    for (std::size_t i = 0; i < n - padding; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '/')
            return false;
    }
    return true;
}

// Returns 0 when PresentMember finds nothing; FromJson treats that as a matrix with no size.
std::int64_t ReadDimension(const Json::Value& json, const char* name)
{
    const Json::Value* member = PresentMember(json, name);
    return member ? member->asInt64() : 0;
}

} // namespace

// "w" and "h" are always written, but "d" is written only when there is storage. A sized matrix
// without data therefore does not read back through FromJson.
Json::Value& ToJson(Json::Value& json, const api::Mat2D<api::Scalar<float>>& matrix)
{
    api::JsonSetInt(json["w"], matrix.Size.Width);
    api::JsonSetInt(json["h"], matrix.Size.Height);
    if (matrix.Data != nullptr && matrix.ElementCount > 0)
        SetJsonString(json["d"], Base64Encode(matrix.Data, matrix.ElementCount * sizeof(api::Scalar<float>)));
    return json;
}

// The matrix changes only on success. A missing or non-positive dimension returns true and leaves
// it as it was. A dimension above INT_MAX, a missing or non-Base64 "d", or a decoded length other
// than width * height elements returns false. For example, w = 2 and h = 3 need exactly 6 *
// sizeof(Scalar<float>) bytes.
bool FromJson(const Json::Value& json, api::Mat2D<api::Scalar<float>>& matrix)
{
    const std::int64_t width = ReadDimension(json, "w");
    const std::int64_t height = ReadDimension(json, "h");
    if (width <= 0 || height <= 0)
        return true;
    if (width > INT_MAX || height > INT_MAX)
        return false;
    // Both at most INT_MAX: the count fits 64 bits, the byte count might not.
    const std::int64_t count = width * height;

    std::string text;
    if (const Json::Value* data = PresentMember(json, "d"))
        GetJsonString(*data, text);
    if (text.empty() || !IsBase64Text(text))
        return false;
    const std::string bytes = Base64Decode(text);
    const std::size_t elementBytes = sizeof(api::Scalar<float>);
    // The check compares element counts rather than byte counts, so width * height is never
    // multiplied by the element size.
    if (bytes.size() % elementBytes != 0 || static_cast<std::uint64_t>(bytes.size() / elementBytes) !=
                                                static_cast<std::uint64_t>(count))
        return false;
    matrix.Resize(api::QurenSize_<int>(static_cast<int>(width), static_cast<int>(height)));
    std::memcpy(matrix.Data, bytes.data(), bytes.size());
    return true;
}

} // namespace tav

// --- answers of the "calibration" command ---------------------------------------------------

namespace tav::api::detail {

namespace {

void LogAnswerProblem(const std::exception& e)
{
    *ConsoleOutputLogger::Instance() << "[log] Calibration command answer error: " << e.what() << std::endl;
}

} // namespace

// The returned pointer points into root, so the caller's root must outlive its use. The answer
// must have the shape {"answer": {"error": "no error", "value": ...}}. For example, {"answer":
// {"error": "busy"}} gives null, the same result as a parse error.
const Json::Value* CalibrationAnswerValue(const std::string& answer, Json::Value& root)
{
    const std::string parseError = ParseJsonText(root, answer.c_str());
    if (!parseError.empty())
    {
        *ConsoleOutputLogger::Instance() << "[log] Calibration command json parse error: " << parseError
                                         << std::endl;
        return nullptr;
    }
    // Only "no error" is a success here: the calibration commands never
    // answer an empty error text when they worked.
    if (!root.isObject())
        return nullptr;
    const Json::Value* body = PresentMember(root, "answer");
    if (body == nullptr || !body->isObject())
        return nullptr;
    const Json::Value* error = PresentMember(*body, "error");
    if (error == nullptr || !error->isString() || error->asString() != "no error")
        return nullptr;
    // A successful answer without "value" reaches the callers as this null value, so it does not
    // count as a failure.
    static const Json::Value none;
    const Json::Value* value = PresentMember(*body, "value");
    return value ? value : &none;
}

// A success without "map" returns true and leaves depthMap unchanged. Exceptions thrown while
// reading the JSON are logged and turned into false.
bool ReadAlignedDepthMap(const std::string& answer, Mat2D<Scalar<float>>& depthMap)
{
    try
    {
        Json::Value root;
        const Json::Value* value = CalibrationAnswerValue(answer, root);
        if (value == nullptr)
            return false;
        const Json::Value* map = PresentMember(*value, "map");
        return map == nullptr || FromJson(*map, depthMap);
    }
    catch (const std::exception& e)
    {
        LogAnswerProblem(e);
        return false;
    }
}

// A success without "calibration" returns true and leaves the record unchanged. Fields the answer
// does not carry keep the caller's values because the reader starts from a copy.
bool ReadComputedCalibration(const std::string& answer, AdditionalCameraCalibration& calibration)
{
    try
    {
        Json::Value root;
        const Json::Value* value = CalibrationAnswerValue(answer, root);
        if (value == nullptr)
            return false;
        const Json::Value* computed = PresentMember(*value, "calibration");
        if (computed == nullptr)
            return true;

        // The reader appends coefficients: a record used twice would collect
        // both answers' lists. It reads into a copy, so that an answer it
        // cannot read leaves the caller's record as it was.
        AdditionalCameraCalibration read(calibration);
        const Json::Value* settings = PresentMember(*computed, "settings");
        if (settings != nullptr && PresentMember(*settings, "distortion_coefficients") != nullptr)
            read.CalibrationSettings.DistortionCoefficients.clear();
        AdditionalCameraCalibrationFromJson(*computed, read);

        // Field by field: the record's own assignment refuses camera
        // matrices that are not 3 x 3, which would keep half an answer.
        QurenCalibrationSettings& target = calibration.CalibrationSettings;
        target.CameraMatrix = read.CalibrationSettings.CameraMatrix;
        target.DistortionCoefficients = std::move(read.CalibrationSettings.DistortionCoefficients);
        target.FocusLength = read.CalibrationSettings.FocusLength;
        target.PixelSize = read.CalibrationSettings.PixelSize;
        calibration.CoordinateTransformation.Rotation = read.CoordinateTransformation.Rotation;
        calibration.CoordinateTransformation.Translation = read.CoordinateTransformation.Translation;
        calibration.CameraResolution = read.CameraResolution;
        return true;
    }
    catch (const std::exception& e)
    {
        LogAnswerProblem(e);
        return false;
    }
}

} // namespace tav::api::detail

// --- the aligner and the calibrator ---------------------------------------------------------

namespace tav::api::AdditionalCamera {

namespace {

// The service computes for as long as it needs; ten minutes bound a call.
constexpr std::uint32_t kCalibrationTimeoutMs = 600000;

// When tracing is on, this records the file, the function and the caller's line, then logs an
// empty entry. When tracing is off, it does nothing.
void OpenTrace(TarveskoLogger& trace, const char* function, int line)
{
    if (!trace.IsEnabled())
        return;
    trace.SetFile(__FILE__);
    trace.SetFunction(function);
    trace.SetLine(line);
    trace.Log("", 0);
}

// The device the command is for, or null when there is none to ask.
bool Usable(const PQuren& device)
{
    // A QurenScanner's isConnected may ask the service for its status when a sync is due.
    return static_cast<bool>(device) && device->isConnected();
}

// The caller must pass a non-empty handle. Callers add their payload at the root, next to
// "request".
Json::Value CalibrationRequest(const PQuren& device, const char* mode)
{
    Json::Value root(Json::objectValue);
    Json::Value& request = root["request"];
    SetJsonString(request["commandName"], "calibration");
    SetJsonString(request["params"]["HardwareIdentification"], device->HardwareIdentification.GetStoredValue());
    SetJsonString(request["mode"], mode);
    return root;
}

// Used as the answer callback of tav_command_execute. If the copy fails, the string is emptied and
// no exception leaves the callback. The callback always returns 0.
int KeepAnswer(const char* bytes, std::uint64_t length, void* context)
{
    try
    {
        static_cast<std::string*>(context)->assign(bytes, static_cast<std::size_t>(length));
    }
    catch (...)
    {
        static_cast<std::string*>(context)->clear();
    }
    return 0;
}

// Sends the request through the raw entry; false unless an answer came. A
// failure leaves "Line: " + the caller's line in its trace.
bool Execute(const Json::Value& root, std::string& answer, TarveskoLogger& trace, int line)
{
    const std::string text = WriteJsonText(root);
    const int result =
        tav_command_execute(text.c_str(), static_cast<std::uint64_t>(text.size()), kCalibrationTimeoutMs, &KeepAnswer,
                            &answer);
    if (result == 0)
        return true;
    if (trace.IsEnabled())
        trace.WriteMessage("Line: " + std::to_string(line));
    return false;
}

void LogFailure(const char* function, const std::exception& e)
{
    *ConsoleOutputLogger::Instance() << "[log] Error: " << function << ": " << e.what() << std::endl;
}

} // namespace

class Aligner::Impl
{
public:
    Impl(const PQuren& device, const AdditionalCameraCalibration& calibration)
        : device(device), calibration(calibration)
    {
        const char* const function = "tav::api::AdditionalCamera::Aligner::Impl::Impl";
        TarveskoLogger trace(10);
        OpenTrace(trace, function, __LINE__);
        try
        {
            // The local handle holds a shared reference, so the device object lives until the
            // command is done, even if the caller's handle is reset during it.
            const PQuren handle = device;
            // If there is no connected device, nothing is sent and the aligner is still
            // constructed.
            if (!Usable(handle))
                return;
            Json::Value root = CalibrationRequest(handle, "init");
            AdditionalCameraCalibrationToJson(root["calibration"], calibration);
            // The service's answer to "init" is not examined: the aligner
            // reports nothing at construction.
            std::string answer;
            Execute(root, answer, trace, __LINE__);
        }
        catch (const std::exception& e)
        {
            // Exceptions are logged and never leave the constructor.
            LogFailure(function, e);
        }
    }

    // The caller's objects, as the caller keeps them.
    const PQuren& device;
    const AdditionalCameraCalibration& calibration;
};

Aligner::Aligner(const PQuren& device, const AdditionalCameraCalibration& calibration)
    : impl(new Impl(device, calibration))
{
}

Aligner::~Aligner()
{
    delete impl;
}

// depthMap is both input and output: it is sent as "map" and replaced by the answer's map. Returns
// false when there is no connected device, no answer, or an answer that cannot be read.
bool Aligner::GetAlignedDepthMap(Mat2D<Scalar<float>>& depthMap) const
{
    const char* const function = "tav::api::AdditionalCamera::Aligner::GetAlignedDepthMap";
    TarveskoLogger trace(10);
    OpenTrace(trace, function, __LINE__);
    try
    {
        const PQuren handle = impl->device;
        if (!Usable(handle))
            return false;
        Json::Value root = CalibrationRequest(handle, "align");
        ToJson(root["map"], depthMap);
        std::string answer;
        if (!Execute(root, answer, trace, __LINE__))
            return false;
        return detail::ReadAlignedDepthMap(answer, depthMap);
    }
    catch (const std::exception& e)
    {
        LogFailure(function, e);
        return false;
    }
}

class Calibrator::Impl
{
public:
    explicit Impl(const PQuren& device) : device(device) {}

    // The caller's handle, as the caller keeps it.
    const PQuren& device;
};

Calibrator::Calibrator(const PQuren& device) : impl(new Impl(device)) {}

Calibrator::~Calibrator()
{
    delete impl;
}

// The calibration parameter receives the result; its current values are not sent. Only fields
// carried by the answer replace them. Frames and images are sent as arrays of matrices in the same
// JSON form that ToJson writes.
bool Calibrator::Calibrate(const std::vector<Mat2D<Scalar<float>>>& frames,
                           const std::vector<Mat2D<Scalar<float>>>& images, double focalLength, double pixelSize,
                           const std::string& markersPositions, AdditionalCameraCalibration& calibration) const
{
    const char* const function = "tav::api::AdditionalCamera::Calibrator::Calibrate";
    TarveskoLogger trace(10);
    OpenTrace(trace, function, __LINE__);
    try
    {
        const PQuren handle = impl->device;
        if (!Usable(handle))
            return false;
        Json::Value root = CalibrationRequest(handle, "get");
        // An empty list is sent as null, not as an empty array.
        const auto addList = [](Json::Value& member, const std::vector<Mat2D<Scalar<float>>>& list) {
            for (const Mat2D<Scalar<float>>& matrix : list)
                ToJson(member.append(Json::Value(Json::objectValue)), matrix);
        };
        addList(root["frames"], frames);
        addList(root["images"], images);
        SetJsonDouble(root["focal_length"], focalLength);
        SetJsonDouble(root["pixel_size"], pixelSize);
        SetJsonString(root["markers_positions"], markersPositions);
        std::string answer;
        if (!Execute(root, answer, trace, __LINE__))
            return false;
        return detail::ReadComputedCalibration(answer, calibration);
    }
    catch (const std::exception& e)
    {
        LogFailure(function, e);
        return false;
    }
}

} // namespace tav::api::AdditionalCamera
