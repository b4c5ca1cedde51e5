// The image, line field and graph styles are read back from the modules'
// state files. Whatever a record holds, an accepted one writes a record that
// reads back to the same bytes.
#include <orvo_draw/renderers/GraphRenderer.h>
#include <orvo_draw/renderers/ImageRenderer.h>
#include <orvo_draw/renderers/LineFieldRenderer.h>

#include "FuzzUtil.h"

#include <kitbase/Log.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace {

template <typename S>
void RoundTrip(const std::string& bytes)
{
    std::istringstream in(bytes);
    S style;
    if (!style.ReadFromStream(in))
        return;
    std::stringstream once;
    style.WriteToStream(once);
    std::istringstream back(once.str());
    S again;
    if (!again.ReadFromStream(back))
        std::abort();
    std::stringstream twice;
    again.WriteToStream(twice);
    if (twice.str() != once.str())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ulog::InstallHandler(std::make_shared<fuzz_util::Silent>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    RoundTrip<orvo::draw::ImageStyle>(bytes);
    RoundTrip<orvo::draw::LineFieldStyle>(bytes);
    RoundTrip<orvo::draw::GraphStyle>(bytes);
    return 0;
}
