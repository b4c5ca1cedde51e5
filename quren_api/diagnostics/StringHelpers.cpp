/*
 * Base64 encoding and decoding with the standard 64-character alphabet, plus in-place text edits,
 * splitting, trimming and wide-to-UTF-8 conversion. Encoding indexes ALPHABET directly, while
 * decoding uses a 256-entry table built once from the same alphabet, so the two always agree.
 * Nothing here keeps mutable state.
 */
#include <quren_api/diagnostics/StringHelpers.h>

#include <boost/locale/encoding_utf.hpp>

#include <array>
#include <cstdint>

namespace tav {

namespace {

const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte maps to its alphabet value, anything else to 64. Indexed by the
// byte as unsigned, so text bytes of 0x80 and above never index below 0.
std::array<unsigned char, 256> MakeDecodeTable()
{
    std::array<unsigned char, 256> table;
    table.fill(64);
    for (unsigned i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(ALPHABET[i])] = static_cast<unsigned char>(i);
    return table;
}

bool IsWhite(char c)
{
    switch (c)
    {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
        return true;
    default:
        return false;
    }
}

} // namespace

std::string EncodeBase64(const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string out;
    // Every started group of 3 bytes becomes 4 characters: a length of 5 reserves 4 * (7 / 3) = 8.
    out.reserve(4 * ((length + 2) / 3));
    std::size_t i = 0;
    // Each whole 3-byte group splits into four 6-bit indexes; 'M','a','n' (77, 97, 110) gives 19,
    // 22, 5, 46, which is "TWFu".
    for (; i + 3 <= length; i += 3)
    {
        const unsigned b0 = bytes[i], b1 = bytes[i + 1], b2 = bytes[i + 2];
        out += ALPHABET[b0 >> 2];
        out += ALPHABET[((b0 & 3) << 4) | (b1 >> 4)];
        out += ALPHABET[((b1 & 15) << 2) | (b2 >> 6)];
        out += ALPHABET[b2 & 63];
    }
    // When one byte is left, its low 2 bits fill the top of the second index, and two '=' complete
    // the group.
    if (length - i == 1)
    {
        const unsigned b0 = bytes[i];
        out += ALPHABET[b0 >> 2];
        out += ALPHABET[(b0 & 3) << 4];
        out += "==";
    }
    else if (length - i == 2)
    {
        // When two bytes are left, as in 'M','a' (77, 97), the indexes are 19, 22, 4 plus one '=',
        // giving "TWE=".
        const unsigned b0 = bytes[i], b1 = bytes[i + 1];
        out += ALPHABET[b0 >> 2];
        out += ALPHABET[((b0 & 3) << 4) | (b1 >> 4)];
        out += ALPHABET[(b1 & 15) << 2];
        out += '=';
    }
    return out;
}

std::string Base64Encode(const std::string& bytes)
{
    return EncodeBase64(bytes.data(), bytes.size());
}

std::string Base64Decode(const std::string& text)
{
    // C++ runs the initialisation of a function-local static only once, even when callers arrive
    // concurrently.
    static const std::array<unsigned char, 256> TABLE = MakeDecodeTable();
    const std::size_t n = text.size();
    if (n == 0 || n % 4 != 0)
        return std::string();
    // Each trailing '=' removes one byte: "TWE=" gives 3 - 1 = 2 bytes.
    std::size_t length = n / 4 * 3;
    if (text[n - 1] == '=')
        --length;
    if (text[n - 2] == '=')
        --length;
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < n; i += 4)
    {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k)
            v = v * 64 + TABLE[static_cast<unsigned char>(text[i + k])];
        // Bytes past length are dropped, so padding never adds output.
        for (int shift : {16, 8, 0})
            if (out.size() < length)
                out += static_cast<char>((v >> shift) & 0xFF);
    }
    return out;
}

void ReplaceAll(std::string& text, const std::string& search, const std::string& replacement)
{
    if (search.empty())
        return;
    std::size_t pos = 0;
    while ((pos = text.find(search, pos)) != std::string::npos)
    {
        text.replace(pos, search.size(), replacement);
        // Skipping past the inserted text stops a replacement that contains search (such as "a" by
        // "aa") from looping forever.
        pos += replacement.size();
    }
}

void ReplaceChar(std::string& text, char from, char to)
{
    for (char& c : text)
        if (c == from)
            c = to;
}

std::vector<std::string> SplitString(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Using <= lets the loop pass over a trailing separator without adding an empty part: "a,,b,"
    // gives "a" and "b", and "" gives nothing.
    while (start <= text.size())
    {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string& TrimLeft(std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && IsWhite(text[i]))
        ++i;
    text.erase(0, i);
    return text;
}

std::string& TrimRight(std::string& text)
{
    std::size_t n = text.size();
    while (n > 0 && IsWhite(text[n - 1]))
        --n;
    text.erase(n);
    return text;
}

std::string& Trim(std::string& text)
{
    return TrimRight(TrimLeft(text));
}

std::string WideToUtf8(const std::wstring& text)
{
    return boost::locale::conv::utf_to_utf<char>(text, boost::locale::conv::stop);
}

std::string WideToUtf8Lossy(const std::wstring& text)
{
    return boost::locale::conv::utf_to_utf<char>(text, boost::locale::conv::skip);
}

} // namespace tav
