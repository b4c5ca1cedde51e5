// Style and camera records are read back from the modules' state files.
#include <orvo_draw/Style.h>
#include <orvo_draw/VisualCamera.h>

#include "FuzzUtil.h"

#include <kitbase/Log.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ulog::InstallHandler(std::make_shared<fuzz_util::Silent>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::istringstream in(bytes);
        orvo::draw::Style style;
        if (style.ReadFromStream(in))
        {
            // An accepted record is whole, and writes back as the same 45 bytes
            // but for the visible byte, which is normalised to 0 or 1.
            std::stringstream again;
            style.WriteToStream(again);
            const std::string written = again.str();
            if (written.size() != 45 || size < 45 || std::memcmp(written.data(), data, 4) != 0 ||
                static_cast<uint8_t>(written[4]) != (data[4] != 0 ? 1 : 0) ||
                std::memcmp(written.data() + 5, data + 5, 40) != 0)
                std::abort();
        }
    }
    {
        std::istringstream in(bytes);
        orvo::draw::VisualCamera camera;
        camera.ReadFromStream(in);
        (void)camera.GetViewMatrix();
        std::stringstream again;
        camera.WriteToStream(again);
        if (again.str().size() != 36 || (size >= 36 && std::memcmp(again.str().data(), data, 36) != 0))
            std::abort();
    }
    return 0;
}
