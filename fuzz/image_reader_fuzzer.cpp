// Feeds arbitrary bytes to utils::ImageReader as a png, bmp or jpg file.
// Byte 0 picks the extension, byte 1 the channels asked for (0 to 4); the rest
// is the file. The reader must fail cleanly, never crash, hang or allocate far
// beyond what the file can describe.

#include <kitbase/ImageReader.h>
#include <kitbase/Log.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

class Silent : public ulog::LogHandler
{
public:
    void AddMessage(utils::LogEntry::Type, ulog::Category, const std::string&, const std::string&) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (ulog::InstallHandler(std::make_shared<Silent>()), true);
    (void)silenced;
    if (size < 2)
        return 0;
    static const char* const EXTENSIONS[] = {"png", "bmp", "jpg"};
    const std::string path = "/tmp/image_reader_fuzzer_" + std::to_string(::getpid()) + "." + EXTENSIONS[data[0] % 3];
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data + 2, 1, size - 2, file);
    std::fclose(file);

    utils::ImageReader reader;
    if (reader.LoadFile(path, data[1] % 5)) {
        // Touch every byte the reader claims to hold.
        const size_t bytes = reader.GetWidth() * reader.GetHeight() * reader.GetBytesPerPixel();
        unsigned sum = 0;
        for (size_t i = 0; i < bytes; ++i)
            sum += reader.GetData()[i];
        volatile unsigned sink = sum;
        (void)sink;
    }
    std::remove(path.c_str());
    return 0;
}
