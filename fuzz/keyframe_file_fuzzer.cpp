// The camera animator's key-frame file is edited by hand. Whatever it holds,
// the reader must return with every key time finite and in order.
#include <orvo/modules/KeyframeFile.h>

#include "FuzzUtil.h"

#include <kitbase/Log.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

// Replaces the log handler once, before the first input, so messages about malformed files print
// nothing.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ulog::InstallHandler(std::make_shared<fuzz_util::Silent>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built once per process; the process id keeps parallel fuzzing processes from writing the
    // same file in the working directory.
    static const std::string path = "keyframe_file_fuzzer_" + std::to_string(getpid()) + ".json";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    orvo::modules::detail::CameraTrack track;
    // Whatever the read reports, only the key frames left in the track are checked.
    orvo::modules::detail::ReadKeyframeFile(path, track);
    std::remove(path.c_str());
    // Negative infinity lets any finite first time pass; equal times pass too, so times 0, 0, 1
    // are accepted while 1, 0 aborts.
    float previous = -INFINITY;
    for (const auto& key : track.GetKeyFrames()) {
        if (!std::isfinite(key.time) || key.time < previous)
            std::abort();
        for (int i = 0; i < 3; ++i)
            if (!std::isfinite(key.value.position[i]) || !std::isfinite(key.value.target[i]) ||
                !std::isfinite(key.value.up[i]))
                std::abort();
        previous = key.time;
    }
    return 0;
}
