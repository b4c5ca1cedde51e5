#include <orvo/core/FileStorage.h>

#include <orvo/core/Engine.h>
#include <orvo/core/detail/AtomicFile.h>

#include <fstream>

namespace orvo {

std::string FileStorage::GetPath()
{
    return Engine::Instance().state.intermediateDirectory + GetFileName();
}

bool FileStorage::Load()
{
    std::ifstream file(GetPath(), std::ios::binary);
    if (!file.is_open())
        return false;
    unsigned char bytes[4] = {0, 0, 0, 0};
    if (file.read(reinterpret_cast<char*>(bytes), 4)) {
        const uint32_t version = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                 static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
        if (version == GetVersion())
            ReadFromStream(file);
    }
    return true;
}

void FileStorage::Save()
{
    // A crash or a full disk part-way keeps the previous file: a torn file
    // would cost the user every setting in it at the next start.
    detail::WriteFileAtomically(GetPath(), [this](std::ostream& file) {
        const uint32_t version = GetVersion();
        const char bytes[4] = {static_cast<char>(version & 0xFF), static_cast<char>((version >> 8) & 0xFF),
                               static_cast<char>((version >> 16) & 0xFF), static_cast<char>((version >> 24) & 0xFF)};
        file.write(bytes, 4);
        WriteToStream(file);
    });
    dirty = false;
}

} // namespace orvo
