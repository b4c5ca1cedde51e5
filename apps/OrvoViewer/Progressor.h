#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace orvo_viewer {

// Progress of the running import batch, shared by the viewer (reads, main
// thread) and the loader (writes, worker). Each mutex is held for one read or
// one write of its fields, never both at once.
struct Progressor
{
    std::mutex messageMutex;
    std::mutex progressMutex;
    // Kilobytes of 1000 bytes, remainders dropped per file. total starts at 1 so
    // a fraction read before the first batch is 0, not a division by zero.
    uint64_t total = 1;
    uint64_t done = 0;
    std::string message;
};

} // namespace orvo_viewer
