#include <orvo_draw/Style.h>

#include <orvo_draw/RawStream.h>

#include <kitbase/Log.h>

#include <cstdint>
#include <string>

namespace orvo::draw {

namespace {

const uint32_t STYLE_BASE_VERSION = 1;

} // namespace

Style::Style() = default;
Style::Style(const Style& other) = default;
Style& Style::operator=(const Style& other) = default;
Style::~Style() = default;

bool Style::ReadFromStream(std::istream& in)
{
    uint32_t version = 0;
    std_ext::Read(in, version);
    if (!in)
    {
        ulog::Fail("Style record ends before its version.", "orvo::draw::Style::ReadFromStream");
        return false;
    }
    if (version != STYLE_BASE_VERSION)
    {
        ulog::Fail("Unsupported style record version " + std::to_string(version) + ".",
                   "orvo::draw::Style::ReadFromStream");
        return false;
    }
    // Through a byte: any value other than 0 in a bool's storage is undefined.
    uint8_t visibleByte = 0;
    std_ext::Read(in, visibleByte);
    if (in)
    {
        visible = visibleByte != 0;
        transform.LoadFromStream(in);
    }
    if (!in)
    {
        ulog::Fail("Style record is cut short.", "orvo::draw::Style::ReadFromStream");
        return false;
    }
    return true;
}

void Style::WriteToStream(std::ostream& out)
{
    std_ext::Write(out, STYLE_BASE_VERSION);
    std_ext::Write(out, static_cast<uint8_t>(visible ? 1 : 0));
    transform.SaveToStream(out);
}

bool Style::ReadVersion(std::istream& in, unsigned expected)
{
    uint32_t version = 0;
    std_ext::Read(in, version);
    return in && version == expected;
}

} // namespace orvo::draw
