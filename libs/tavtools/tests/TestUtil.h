/*
 * Test helpers that capture log output as comparable values and build fixed frames and
 * calibrations. LogCapture installs a pool log handler in its constructor and uninstalls the same
 * handler in its destructor, so capturing lasts exactly as long as the object. Take walks the
 * pool's entries and turns each into a LogLine. LogLine compares by type, message and source, and
 * can be streamed, so test assertions can compare and print whole lines. MakeFrame and
 * MakeCalibration give tests known inputs.
 */
#pragma once

#include <kitbase/Log.h>
#include <quren_api/QurenAPI/Frame.h>
#include <quren_api/QurenAPI/QurenSettings.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tavtools_test {

struct LogLine
{
    utils::LogEntry::Type type;
    std::string message;
    std::string source;

    bool operator==(const LogLine& other) const
    {
        return type == other.type && message == other.message && source == other.source;
    }
};

inline std::ostream& operator<<(std::ostream& stream, const LogLine& line)
{
    // The type is cast to int so it prints as a number; the source is not quoted, unlike the
    // message.
    return stream << "{" << int(line.type) << ", \"" << line.message << "\", " << line.source << "}";
}

// Collects every line logged while it lives; nothing reaches the console.
class LogCapture
{
public:
    LogCapture() : m_pool(std::make_shared<ulog::PoolLogHandler>()) { ulog::InstallHandler(m_pool); }
    ~LogCapture() { ulog::UninstallHandler(m_pool); }
    // Copying is deleted because a copy would uninstall the shared handler a second time when it
    // is destroyed.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Take()
    {
        std::vector<LogLine> lines;
        m_pool->ProcessEntries([&](const ulog::Entry& entry) {
            // The entry's caller is stored as the line's source.
            lines.push_back({entry.GetType(), entry.GetMessage(), entry.GetCaller()});
        });
        return lines;
    }

private:
    std::shared_ptr<ulog::PoolLogHandler> m_pool;
};

// A successful frame whose point map of width x height is all zeros (no valid pixel).
inline std::shared_ptr<tav::api::Frame> MakeFrame(int width, int height)
{
    auto frame = std::make_shared<tav::api::Frame>();
    frame->Successful = true;
    frame->PointCloud.Resize(tav::api::QurenSize_<int>(width, height));
    return frame;
}

// fx 1200, fy 1100, cx 1000, cy 800, (2, 2) 1; coefficients 0.1, 0.2, ...
inline tav::api::QurenCalibrationSettings MakeCalibration(size_t coefficients = 5)
{
    tav::api::QurenCalibrationSettings calibration;
    calibration.CameraMatrix.At(0, 0).value = 1200.0;
    calibration.CameraMatrix.At(1, 1).value = 1100.0;
    calibration.CameraMatrix.At(0, 2).value = 1000.0;
    calibration.CameraMatrix.At(1, 2).value = 800.0;
    calibration.CameraMatrix.At(2, 2).value = 1.0;
    // With the default of 5 this appends 0.1, 0.2, 0.3, 0.4 and 0.5; passing 0 appends nothing.
    for (size_t i = 0; i < coefficients; ++i)
        calibration.DistortionCoefficients.push_back(0.1 * double(i + 1));
    return calibration;
}

} // namespace tavtools_test
