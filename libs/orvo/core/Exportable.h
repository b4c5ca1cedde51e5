#pragma once

#include <orvo/orvo_export.h>

#include <istream>
#include <ostream>

namespace orvo {

// A record that reads and writes its own binary body.
class ORVO_EXPORT Exportable
{
public:
    virtual ~Exportable() = default;
    virtual bool ReadFromStream(std::istream& stream) = 0;
    virtual void WriteToStream(std::ostream& stream) = 0;
};

} // namespace orvo
