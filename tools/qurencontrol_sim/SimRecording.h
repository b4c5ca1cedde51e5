#pragma once

// The simulator's own stand-in for recorded scans, played back by a file
// camera ("AttachFileCamera"): one frame per file, in the layout of
// FileCameraFormat.md. Real raw scan files are not read here. The reader
// takes files a user hands it, so it checks every count and size against the
// bytes it has before it reserves or touches anything.

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct RecordedPoint
{
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    float x = 0, y = 0, z = 0;
    float texture = 0;
};

struct RecordedFrame
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double cameraMatrix[9] = {};
    std::vector<double> distortion;
    double rotation[9] = {};
    double translation[3] = {};
    std::string coordinateSpace; // "CameraSpace", "MarkerSpace", "RobotSpace" or "CustomSpace"
    std::vector<RecordedPoint> points;
};

constexpr std::uint32_t kMaxRecordedSide = 4096;
constexpr std::uint32_t kMinDistortion = 5;
constexpr std::uint32_t kMaxDistortion = 14;

// Reads one stand-in frame from its bytes; false with a reason for anything
// that is not exactly one well-formed frame.
bool ReadRecordedFrame(const std::string& bytes, RecordedFrame& frame, std::string& problem);
// The same from a file (at most 512 MiB).
bool ReadRecordedFrameFile(const std::string& path, RecordedFrame& frame, std::string& problem);

// The files a path names: a file itself, or a folder's regular files in name
// order. False with a reason when it names neither.
bool ListRecordedFiles(const std::string& path, std::vector<std::string>& files, std::string& problem);

} // namespace sim
