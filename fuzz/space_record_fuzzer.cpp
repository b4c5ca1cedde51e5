// Space and basis records, length-prefixed texts and transform records are
// read from block container files written by other programs.
#include <tesk/core/SpaceDefinition.h>
#include <tesk/core/Transform.h>

#include <kitbase/Log.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Refused records are logged; thousands per second only hide libFuzzer's output.
    ulog::InstallHandler(std::make_shared<ulog::IgnorantHandler>(utils::LogEntry::Type::Critical));
    return 0;
}

namespace {

bool SameSpace(const utils::SpaceDefinition& a, const utils::SpaceDefinition& b)
{
    return a.id == b.id && a.up == b.up && a.forward == b.forward && a.handedness == b.handedness &&
           a.category == b.category && a.units == b.units;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    {
        std::istringstream in(bytes);
        utils::SpaceDefinition space;
        if (space.ReadFromStream(in))
        {
            // Whatever was accepted writes back as a record that reads the same.
            std::stringstream again;
            space.WriteToStream(again);
            utils::SpaceDefinition copy;
            if (!copy.ReadFromStream(again) || !SameSpace(space, copy))
                std::abort();
            try
            {
                (void)space.GetConversionTo(utils::TESK_CAMERA_SPACE);
            }
            catch (const std::out_of_range&)
            {
                // A unit code outside the table is refused by throwing.
            }
        }
    }
    {
        std::istringstream in(bytes);
        utils::BasisDefinition basis;
        (void)basis.ReadFromStream(in);
    }
    {
        std::istringstream in(bytes);
        std::string text;
        utils::ReadLengthPrefixedString(text, in);
        if (in && text.size() + 4 > size)
            std::abort();
    }
    {
        std::istringstream in(bytes);
        tesk::Transform transform;
        transform.LoadFromStream(in);
        (void)transform.GetMat4();
    }
    return 0;
}
