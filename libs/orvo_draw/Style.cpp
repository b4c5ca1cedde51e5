#include <orvo_draw/Style.h>

#include <orvo_draw/RawStream.h>
#include <orvo_draw/detail/StyleFields.h>

#include <kitbase/Log.h>

#include <cstdint>
#include <string>

namespace orvo::draw {

namespace {

const uint32_t STYLE_BASE_VERSION = 1;

// Nesting depth of quiet reads on this thread: a derived reader runs the base
// reader inside its own, and another thread's renderers keep their reports.
thread_local int t_quietReads = 0;

} // namespace

namespace detail {

void ReportRecordProblem(const std::string& message, const std::string& source)
{
    if (t_quietReads == 0)
        ulog::Fail(message, source);
}

} // namespace detail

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
        detail::ReportRecordProblem("Style record ends before its version.", "orvo::draw::Style::ReadFromStream");
        return false;
    }
    if (version != STYLE_BASE_VERSION)
    {
        detail::ReportRecordProblem("Unsupported style record version " + std::to_string(version) + ".",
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
        detail::ReportRecordProblem("Style record is cut short.", "orvo::draw::Style::ReadFromStream");
        return false;
    }
    return true;
}

bool Style::ReadFromStreamQuietly(std::istream& in)
{
    struct QuietScope
    {
        QuietScope() { ++t_quietReads; }
        ~QuietScope() { --t_quietReads; }
    } quiet;
    return ReadFromStream(in);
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
