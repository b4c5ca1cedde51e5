// "viewareas.bin" is read back at every start; a damaged or hostile file must
// end in no looks, never in a crash or an allocation the file cannot back.
#include <orvo/core/ViewareaLook.h>

#include "FuzzUtil.h"

#include <kitbase/Log.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ulog::InstallHandler(std::make_shared<fuzz_util::Silent>());
    return 0;
}

namespace {

bool Finite(const glm::vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool Finite(const glm::vec4& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// Only values a writer produces come out of the reader.
bool Plausible(const orvo::ViewareaLook& look)
{
    if (!Finite(look.position) || !Finite(look.size) || look.gridMode > 3 || !std::isfinite(look.gridUnits) ||
        !std::isfinite(look.nearPlane) || !std::isfinite(look.farPlane) || !Finite(look.camera.target) ||
        !Finite(look.camera.position) || !Finite(look.camera.up) || !Finite(look.camera.fixedRotationAxis))
        return false;
    for (const orvo::ResourceLook& unit : look.units)
        if (static_cast<uint8_t>(unit.selectMode) > 2)
            return false;
    return true;
}

std::string Written(const std::vector<orvo::ViewareaLook>& looks)
{
    std::ostringstream out;
    orvo::ViewareaLook::WriteList(looks, out);
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Read as the view control reads the file: the count, then the records.
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    const std::vector<orvo::ViewareaLook> looks = orvo::ViewareaLook::ReadList(in);
    for (const orvo::ViewareaLook& look : looks)
        if (!Plausible(look))
            std::abort();
    if (looks.empty())
        return 0;
    // An accepted list writes back as one that reads the same and writes the
    // same bytes again (ids are normalised to their type:name form).
    const std::string once = Written(looks);
    std::istringstream again(once);
    const std::vector<orvo::ViewareaLook> reread = orvo::ViewareaLook::ReadList(again);
    if (reread.size() != looks.size() || Written(reread) != once)
        std::abort();
    return 0;
}
