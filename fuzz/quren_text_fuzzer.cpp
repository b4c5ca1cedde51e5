// The control service's answers reach quren_api as text: JSON for the command
// protocol, base64 inside it for raw bytes. Both readers take any bytes.
#include <quren_api/diagnostics/ProcessHelpers.h>
#include <quren_api/diagnostics/StringHelpers.h>

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Never raises; a failed parse is a null value with a non-empty error text.
    std::string errors;
    const Json::Value value = tav::ParseJson(text, errors);
    if (!errors.empty() && !value.isNull())
        std::abort();

    // Any byte is looked up as 0-255; the length follows the text alone.
    const std::string bytes = tav::Base64Decode(text);
    size_t expected = 0;
    if (size > 0 && size % 4 == 0)
        expected = size / 4 * 3 - (text[size - 1] == '=') - (text[size - 2] == '=');
    if (bytes.size() != expected)
        std::abort();

    // Encoding any bytes and decoding the text gives them back.
    if (tav::Base64Decode(tav::Base64Encode(text)) != text)
        std::abort();
    return 0;
}
