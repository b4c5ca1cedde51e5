/*
 * Parses the toolkit's unified dimensions from text. StringToCompositeFloat splits "scale,offset"
 * at the comma and builds a UDim from the two numbers. The position and size readers split their
 * text at ';' through ReadPair and parse each half as one composite. Any wrong field count is
 * logged and thrown as a plain std::exception.
 */
#include <orvo/gui/CompositeParsing.h>
#include <orvo/gui/TextParsing.h>

#include <kitbase/Log.h>

#include <exception>
#include <utility>
#include <vector>

namespace orvo {

namespace {

// Splits at ';' into two composites; the shape error names the operation.
std::pair<CEGUI::UDim, CEGUI::UDim> ReadPair(const std::string& text, const std::string& what,
                                             const std::string& source)
{
    const std::vector<std::string> fields = SplitString(text, ";");
    // "0.5,0;1,0" gives two fields and passes; "0.5,0" alone gives one field and fails.
    if (fields.size() != 2) {
        ulog::Fail(what + "\";\"", source);
        throw std::exception();
    }
    return {StringToCompositeFloat(fields[0]), StringToCompositeFloat(fields[1])};
}

} // namespace

CEGUI::UDim StringToCompositeFloat(const std::string& text)
{
    // For example, " 0.5 , -20 " yields scale 0.5 and an offset of -20 pixels once each field is
    // trimmed.
    std::vector<std::string> fields = SplitString(text, ",");
    if (fields.size() != 2) {
        ulog::Fail("Composite must have two parameters (percents and pixels) separated by a \",\"",
                   "orvo::StringToCompositeFloat");
        throw std::exception();
    }
    // The scale is a fraction as written (1 is the whole extent), not percent.
    const float scale = ConvertFloat(Trim(fields[0]));
    const float offset = ConvertFloat(Trim(fields[1]));
    return CEGUI::UDim(scale, offset);
}

CEGUI::UVector2 StringToCompositePosition(const std::string& text)
{
    const auto [x, y] = ReadPair(text, "Position must contain two composites (x and y) separated by a ",
                                 "orvo::StringToCompositePosition");
    return CEGUI::UVector2(x, y);
}

CEGUI::USize StringToCompositeSize(const std::string& text)
{
    const auto [width, height] =
        ReadPair(text, "Size must contain two composites (width and height) separated by a ",
                 "orvo::StringToCompositeSize");
    return CEGUI::USize(width, height);
}

} // namespace orvo
