#include <kitbase/ImageWriter.h>

#include <kitbase/FileType.h>
#include <kitbase/Log.h>

#include <stb/stb_image_write.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace utils {

namespace {

const char* const CALLER = "Utils::ImageWriter::SaveData";

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Collects write errors of the encoder's callback, which has no way to stop it.
struct Sink
{
    std::FILE* file;
    bool failed;
};

void WriteToSink(void* context, void* data, int size)
{
    auto* sink = static_cast<Sink*>(context);
    if (size > 0 && std::fwrite(data, 1, static_cast<size_t>(size), sink->file) != static_cast<size_t>(size))
        sink->failed = true;
}

bool Fail(const std::string& path, const std::string& reason)
{
    ulog::Fail("Can not save image \"" + path + "\": " + reason, CALLER);
    return false;
}

// Closes the file and checks that everything reached it; a partly written file is
// removed so that nobody takes it for a good picture.
bool Finish(std::unique_ptr<std::FILE, FileCloser> file, bool written, const std::string& path)
{
    const bool flushed = std::fflush(file.get()) == 0;
    const bool closed = std::fclose(file.release()) == 0;
    if (written && flushed && closed)
        return true;
    std::remove(path.c_str());
    return Fail(path, "Can not write file.");
}

} // namespace

bool WriteImage(const std::string& path, const unsigned char* data, size_t width, size_t height, size_t channels)
{
    // The first row of data becomes the bottom row of the file.
    stbi_flip_vertically_on_write(1);

    const std::optional<fs::FileType> type = fs::GetFileType(path);
    if (!type || (*type != fs::FileType::PNG && *type != fs::FileType::BMP && *type != fs::FileType::JPG))
        return Fail(path, "Unsupported extension.");

    // An empty jpg for null data is what callers have always received.
    const bool emptyJpg = *type == fs::FileType::JPG && data == nullptr;
    if (!emptyJpg) {
        if (!data)
            return Fail(path, "No pixel data.");
        // The encoders index with int: refuse what would overflow it.
        if (channels < 1 || channels > 4 || width == 0 || height == 0 || width > INT_MAX / channels ||
            height > size_t(INT_MAX) / (width * channels + 1))
            return Fail(path, "Invalid image size.");
    }
    const int w = static_cast<int>(width), h = static_cast<int>(height), n = static_cast<int>(channels);

    if (*type == fs::FileType::PNG) {
        // Encoded in memory first, so a picture the encoder refuses leaves no file.
        std::vector<unsigned char> encoded;
        auto collect = [](void* context, void* bytes, int size) {
            auto* out = static_cast<std::vector<unsigned char>*>(context);
            out->insert(out->end(), static_cast<unsigned char*>(bytes), static_cast<unsigned char*>(bytes) + size);
        };
        if (!stbi_write_png_to_func(collect, &encoded, w, h, n, data, w * n) || encoded.empty())
            return Fail(path, "Can not encode image.");
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
        if (!file)
            return Fail(path, "Can not open file.");
        const bool written = std::fwrite(encoded.data(), 1, encoded.size(), file.get()) == encoded.size();
        return Finish(std::move(file), written, path);
    }

    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return Fail(path, "Can not open file.");
    if (emptyJpg)
        return Finish(std::move(file), true, path);
    Sink sink{file.get(), false};
    const int encoded = *type == fs::FileType::BMP ? stbi_write_bmp_to_func(&WriteToSink, &sink, w, h, n, data)
                                                   : stbi_write_jpg_to_func(&WriteToSink, &sink, w, h, n, data, 80);
    return Finish(std::move(file), encoded != 0 && !sink.failed, path);
}

} // namespace utils
