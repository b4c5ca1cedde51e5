#pragma once

#include <orvo/core/Exportable.h>
#include <orvo/orvo_export.h>

#include <cstdint>
#include <string>

namespace orvo {

// A settings file in the intermediate directory: a little-endian 32-bit format
// version, then the body. The frame loop saves a file whose dirty flag is set
// at the start of the next full frame, never at shut-down.
class ORVO_EXPORT FileStorage : public Exportable
{
public:
    virtual std::string GetFileName() = 0;
    virtual uint32_t GetVersion() = 0;

    std::string GetPath();
    // True when the file could be opened; a stored version other than
    // GetVersion() (or a file shorter than the version) leaves the object as it was.
    bool Load();
    // Replaces the file whole or not at all. Clears the dirty flag also when
    // the file cannot be written, without a report: a failed save is not
    // retried until the next change.
    void Save();

    bool dirty = false;
};

} // namespace orvo
