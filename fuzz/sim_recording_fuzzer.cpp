// A file camera of the simulated service reads the stand-in frames a user
// hands it. The reader either refuses the bytes or gives a frame whose points
// all lie in the image, one per pixel, at most one per pixel in number; its
// maps are then expanded as the publisher does.
#include "SimFrames.h"
#include "SimRecording.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    sim::RecordedFrame frame;
    std::string problem;
    if (!sim::ReadRecordedFrame(bytes, frame, problem))
    {
        if (problem.empty())
            __builtin_trap();
        return 0;
    }
    if (frame.width == 0 || frame.height == 0 || frame.width > sim::kMaxRecordedSide ||
        frame.height > sim::kMaxRecordedSide || frame.distortion.size() < sim::kMinDistortion ||
        frame.points.size() > std::uint64_t{frame.width} * frame.height)
        __builtin_trap();
    for (const sim::RecordedPoint& p : frame.points)
        if (p.column >= frame.width || p.row >= frame.height)
            __builtin_trap();
    const std::string block = sim::BuildRecordedFrameBlock(1, frame, sim::FrameContent());
    if (block.size() < 24)
        __builtin_trap();
    return 0;
}
