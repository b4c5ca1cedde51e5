#pragma once

#include <tesk/tesk_export.h>

#include <iosfwd>
#include <memory>
#include <string>

namespace tesk::io {

// One typed block of the tesk container format. A block is a short-lived view:
// the writer points it at the object to write (its source), the reader at the
// object to fill (its target); neither is owned. The identifier is the block's
// position among the blocks of its type in one file. One thread at a time.
class TESK_EXPORT DataBlock
{
public:
    explicit DataBlock(unsigned long long identifier) : m_identifier(identifier) {}
    DataBlock(const DataBlock&) = default;
    DataBlock& operator=(const DataBlock&) = default;

    virtual std::string GetType() const = 0;
    // The body version this class writes; it reads every version up to it.
    virtual unsigned char GetVersion() const = 0;
    virtual bool IsVersionSupported(unsigned char version) const { return version <= GetVersion(); }
    virtual bool Import(std::istream& stream, unsigned char version) = 0;
    virtual bool Export(std::ostream& stream) = 0;

    // Blocks are deleted through this base by the registry's users.
    virtual ~DataBlock() = default;

    unsigned long long GetIdentifier() const { return m_identifier; }

private:
    unsigned long long m_identifier;
};

// Makes blocks of one class; stateless, registered by type name in a
// DataBlockManager.
class TESK_EXPORT DataBlockFactory
{
public:
    DataBlockFactory() = default;
    DataBlockFactory(const DataBlockFactory&) = default;
    DataBlockFactory& operator=(const DataBlockFactory&) = default;

    virtual std::unique_ptr<DataBlock> Create(unsigned long long identifier) const = 0;

    virtual ~DataBlockFactory() = default;
};

} // namespace tesk::io
