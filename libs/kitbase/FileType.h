#pragma once

// Header code: compiled into every library that includes it, so each library owns
// its own copies of the constants and of the lookup table below.

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace utils {

// Space, horizontal tab, line feed, carriage return, form feed, vertical tab.
static const std::string WHITESPACE = " \t\n\r\f\v";

// Every character through the C library's tolower; in the C locale only A-Z change.
inline std::string ToLower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Each character of delimiters separates on its own; runs of separators and
// separators at either end yield no empty pieces.
inline std::vector<std::string> Split(const std::string& text, const std::string& delimiters)
{
    std::vector<std::string> pieces;
    size_t position = 0;
    for (;;) {
        const size_t start = text.find_first_not_of(delimiters, position);
        if (start == std::string::npos)
            break;
        const size_t end = text.find_first_of(delimiters, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        position = end;
    }
    pieces.shrink_to_fit();
    return pieces;
}

} // namespace utils

namespace fs {

// The values are stored in files and compared across libraries; never reorder.
enum class FileType : uint8_t
{
    KDAT = 0,
    TESK = 1,
    PLY = 2,
    OBJ = 3,
    DAE = 4,
    STL = 5,
    FBX = 6,
    BVH = 7,
    JPG = 8,
    PNG = 9,
    GIF = 10,
    BMP = 11,
    EXR = 12,
};

// The lower-case name of a kind; empty for a value outside the enumeration.
inline std::string ToString(FileType type)
{
    static const char* const NAMES[] = {"kdat", "tesk", "ply", "obj", "dae", "stl", "fbx",
                                        "bvh",  "jpg",  "png", "gif", "bmp", "exr"};
    const auto index = static_cast<size_t>(type);
    return index < sizeof(NAMES) / sizeof(NAMES[0]) ? NAMES[index] : std::string();
}

// The kind named by the text after the last '.' of the whole path (the whole
// path when it has no '.'), case-insensitively; empty when no kind has that name.
inline std::optional<FileType> GetFileType(const std::string& path)
{
    // Function-local so the first use, from whichever thread, builds it exactly once.
    static const std::unordered_map<std::string, FileType> TABLE = [] {
        std::unordered_map<std::string, FileType> table;
        for (uint8_t value = 0; value <= static_cast<uint8_t>(FileType::EXR); ++value)
            table.emplace(ToString(static_cast<FileType>(value)), static_cast<FileType>(value));
        return table;
    }();
    const size_t dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? path : path.substr(dot + 1);
    const auto found = TABLE.find(utils::ToLower(extension));
    if (found == TABLE.end())
        return std::nullopt;
    return found->second;
}

// For messages only: the text after the first '.' of the file name, lower-cased,
// so "scan.old.tga" gives "old.tga"; the whole path when the name has no '.'.
inline std::string GetExtension(const std::string& path)
{
    const size_t separator = path.find_last_of("/\\");
    const size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    const size_t dot = path.find('.', nameStart);
    return utils::ToLower(dot == std::string::npos ? path : path.substr(dot + 1));
}

} // namespace fs
