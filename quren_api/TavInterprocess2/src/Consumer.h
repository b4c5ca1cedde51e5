#pragma once

// Reading side of the control service's frame publication. The service (the
// producer) writes each frame into a shared data block of its own and lists
// the blocks in one index block named after the producer:
//
//   index block, 17936 bytes:  12  i32 newest entry (0..63; negative: none)
//                              16 + 280 * i  entry i, i = 0..63
//   index entry, 280 bytes:     0  u8  flags, bit 0 in use
//                               8  u64 key
//                              16  u64 size of the data block
//                              24  name of the data block, NUL-terminated (256)
//   data block:                 8  u64 frame key
//                              16  i32 part count
//                              24 + 24 * i  part i: i32 kind, u64 offset at 8,
//                                           u64 size at 16
//
// All little-endian. The producer takes the index mutex, then (never both at
// once on its side) a block's mutex; the consumer takes the index mutex, then
// the block's, and hands the block out still locked.

#include <quren_api/TavInterprocess2/src/SharedMemory.h>

#include <cstdint>
#include <map>
#include <string>

namespace tav::interprocess2 {

constexpr std::uint64_t kFrameIndexSize = 17936;
constexpr std::int32_t kFrameIndexEntries = 64;
constexpr std::uint64_t kFrameIndexHeaderSize = 16;
constexpr std::uint64_t kFrameIndexEntrySize = 280;
constexpr std::uint64_t kFrameBlockNameSize = 256;
constexpr std::uint64_t kFrameBlockHeaderSize = 24;
constexpr std::uint64_t kFramePartEntrySize = 24;

class IConsumer;

// A place in the index, for walking the used entries from begin() to end().
struct ConsumerEntryPosition
{
    IConsumer* consumer = nullptr;
    std::int32_t index = 0;

    std::int32_t operator*() const { return index; }
    ConsumerEntryPosition& operator++()
    {
        ++index;
        return *this;
    }
    bool operator==(const ConsumerEntryPosition& other) const
    {
        return consumer == other.consumer && index == other.index;
    }
    bool operator!=(const ConsumerEntryPosition& other) const { return !(*this == other); }
};

// The openers return the block with its mutex held by the calling thread, or
// null; the caller reads it and calls ReleaseFrameBlock. The block stays open
// in the consumer's cache. Several library threads may share one consumer;
// Close must not run while another thread uses it.
class IConsumer
{
public:
    IConsumer() = default;
    IConsumer(const IConsumer&) = delete;
    IConsumer& operator=(const IConsumer&) = delete;
    virtual ~IConsumer() = default;

    // False when the index block or its mutex is missing, or the consumer is
    // open already (a new producer needs Close first).
    virtual bool Open(const std::string& producer) = 0;
    virtual void Close() = 0;
    // The newest-entry field; for 0..63 key receives that entry's key,
    // otherwise key is left alone. -1 when the index is not open.
    virtual std::int32_t GetLatest(std::uint64_t& key) = 0;
    // Entries in use from entry 0 on, up to the first unused one (0..64).
    virtual std::uint32_t UsedCount() = 0;
    // Throws std::runtime_error "Can't open FrameData " + name when the newest
    // entry names a block that cannot be opened; null when nothing is
    // published.
    virtual LockedSharedMemory* OpenLatest() = 0;
    // The same for entry i; null for i outside 0..63.
    virtual LockedSharedMemory* OpenAt(std::int32_t index) = 0;
    // The first entry with that key, a name and a size; null when there is
    // none or its block cannot be opened.
    virtual LockedSharedMemory* OpenByKey(std::uint64_t key) = 0;
    virtual ConsumerEntryPosition begin() = 0;
    // Counted without the index lock.
    virtual ConsumerEntryPosition end() = 0;
};

class Consumer : public IConsumer
{
public:
    Consumer() = default;
    ~Consumer() override;

    bool Open(const std::string& producer) override;
    void Close() override;
    std::int32_t GetLatest(std::uint64_t& key) override;
    std::uint32_t UsedCount() override;
    LockedSharedMemory* OpenLatest() override;
    LockedSharedMemory* OpenAt(std::int32_t index) override;
    LockedSharedMemory* OpenByKey(std::uint64_t key) override;
    ConsumerEntryPosition begin() override;
    ConsumerEntryPosition end() override;

private:
    struct Entry
    {
        bool used = false;
        std::uint64_t key = 0;
        std::uint64_t size = 0;
        std::string name;
    };

    Entry ReadEntry(std::int32_t index) const;
    std::uint32_t CountUsed() const;
    // Opens (or reopens, when the entry grew) the cached block of the entry
    // and locks it; null when it cannot be opened. Index lock held.
    LockedSharedMemory* OpenFrameDataBlock(const Entry& entry);
    LockedSharedMemory* OpenEntryOrThrow(std::int32_t index);

    LockedSharedMemory index;
    std::map<std::string, LockedSharedMemory> blocks;
    std::string producerName;
};

// ---- Block accessors ------------------------------------------------------
//
// Every count, offset and size in a block comes from the producer: each is
// checked against the bytes actually mapped before anything is read through
// it.

// The bytes of a locked block as mapped.
struct FrameBlockView
{
    const unsigned char* data = nullptr;
    std::uint64_t size = 0;
};

FrameBlockView ViewOfFrameBlock(const LockedSharedMemory& block);

struct FrameBlockPartData
{
    std::int32_t kind = 0;
    std::uint64_t size = 0;
    const unsigned char* data = nullptr;
};

// The frame key at offset 8; 0 for a view too small to hold it.
std::uint64_t FrameBlockKey(const FrameBlockView& block);
std::uint64_t FrameBlockKey(const LockedSharedMemory& block);
// The part count: -1 when it is negative or the part table passes the end of
// the mapping.
std::int64_t FrameBlockParts(const FrameBlockView& block);
// Part i (0 <= i < FrameBlockParts): false when the part's data passes the end
// of the mapping.
bool FrameBlockPart(const FrameBlockView& block, std::int64_t i, FrameBlockPartData& part);
// Releases the block's mutex; null does nothing.
void ReleaseFrameBlock(LockedSharedMemory* block);

} // namespace tav::interprocess2
