// The look document comes from the application, which may take it from a file
// a user edits. Only a plain std::exception may leave the parser.
#include <orvo/core/LookParser.h>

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const orvo::LookParser look(text);
        for (const orvo::ViewareaLook& view : look.viewareaLooks) {
            if (view.gridMode > 3 || !std::isfinite(view.gridUnits))
                std::abort();
            for (const orvo::ResourceLook& unit : view.units)
                if (static_cast<uint8_t>(unit.selectMode) > 2)
                    std::abort();
        }
    } catch (const std::exception&) {
    }
    return 0;
}
