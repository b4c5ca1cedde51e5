// View-area positions and sizes of the look document, which a user writes.
#include <orvo/gui/CompositeParsing.h>

#include "FuzzUtil.h"

#include <kitbase/Log.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ulog::InstallHandler(std::make_shared<fuzz_util::Silent>());
    return 0;
}

namespace {

bool Same(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Only a plain std::exception may leave a parser; anything else escapes
    // this function and ends the run.
    bool position = false;
    bool sized = false;
    CEGUI::UVector2 p;
    CEGUI::USize s;
    try {
        p = orvo::StringToCompositePosition(text);
        position = true;
    } catch (const std::exception&) {
    }
    try {
        s = orvo::StringToCompositeSize(text);
        sized = true;
    } catch (const std::exception&) {
    }
    try {
        (void)orvo::StringToCompositeFloat(text);
    } catch (const std::exception&) {
    }
    // The two shapes share their syntax: one text, one answer.
    if (position != sized)
        std::abort();
    if (position && !(Same(p.d_x.d_scale, s.d_width.d_scale) && Same(p.d_x.d_offset, s.d_width.d_offset) &&
                      Same(p.d_y.d_scale, s.d_height.d_scale) && Same(p.d_y.d_offset, s.d_height.d_offset)))
        std::abort();
    return 0;
}
