// Transform lists arrive as JSON text or files written by other programs.
#include <tesk/core/ScalePreservingTransformSerializer.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The readers print their failures; thousands of them per second only hide
    // libFuzzer's own output.
    std::cout.setstate(std::ios::failbit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    tesk::ScalePreservingTransformSerializer serializer;
    serializer.FromJsonString(text);

    static const std::string path = "transform_json_fuzzer_" + std::to_string(getpid()) + ".json";
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
        unsigned version = 0;
        serializer.FromJsonFileAsPtr(path, version);
        std::remove(path.c_str());
    }
    return 0;
}
