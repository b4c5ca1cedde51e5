#pragma once

#include <tesk/core/PointCloud.h>

#include <kitbase/Log.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_util {

// Readers log every refused input; a fuzzer would spend its time printing.
class Silent : public ulog::LogHandler
{
public:
    void AddMessage(utils::LogEntry::Type, ulog::Category, const std::string&, const std::string&) override {}
};

// Touches every byte a read claims to hold, so short buffers show up under ASan.
inline unsigned Touch(const tesk::PointCloud& cloud)
{
    unsigned sum = 0;
    for (const tesk::PointCloudProperty& property : cloud.GetProperties())
    {
        const auto* bytes = static_cast<const uint8_t*>(cloud.GetVoidData(property.name));
        const size_t count = size_t(cloud.GetSize()) * property.elementSize;
        for (size_t i = 0; bytes && i < count; ++i)
            sum += bytes[i];
    }
    return sum;
}

} // namespace fuzz_util
