/*
 * Reads the frame publication of one producer process. Open maps the producer's index block
 * together with its named mutex. Each lookup then takes that mutex through IndexLock, reads
 * fixed-layout entries, and resolves an entry to a data block that stays cached by name in
 * `blocks`. The block is returned with its own mutex held, and the caller must give it back
 * through ReleaseFrameBlock. The free accessors read a locked block only after checking each
 * producer-supplied count, offset and size against the mapped view.
 */
#include <quren_api/TavInterprocess2/src/Consumer.h>

#include <cstring>
#include <stdexcept>

namespace tav::interprocess2 {

namespace {

// Copies the bytes with memcpy, so fields at any offset are read without an alignment requirement,
// in host byte order.
template <typename T>
T Load(const unsigned char* at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

// Holds the index mutex for one operation, also when it throws.
class IndexLock
{
public:
    // The index mutex is held from construction to destruction, so an exception from
    // OpenEntryOrThrow still unlocks it.
    explicit IndexLock(LockedSharedMemory& index) : index(index) { index.lock(); }
    ~IndexLock() { index.unlock(); }
    IndexLock(const IndexLock&) = delete;
    IndexLock& operator=(const IndexLock&) = delete;

private:
    LockedSharedMemory& index;
};

} // namespace

Consumer::~Consumer()
{
    Close();
}

bool Consumer::Open(const std::string& producer)
{
    // A second Open without Close fails and keeps the current producer.
    if (index.isOpen())
        return false;
    if (!index.open(producer, kFrameIndexSize))
        return false;
    producerName = producer;
    return true;
}

void Consumer::Close()
{
    index.close();
    // Every cached block is closed and the map emptied, so a later Open with another producer
    // starts with no stale mappings.
    for (auto& cached : blocks)
        cached.second.close();
    blocks.clear();
}

// Example: entry 2 starts at 16 + 280 * 2 = 576, so its key is at 584, its size at 592 and its
// name at 600.
Consumer::Entry Consumer::ReadEntry(std::int32_t i) const
{
    // The index view is at least 65536 bytes (whole granules), so every entry
    // of the fixed layout lies inside it.
    const auto* at =
        static_cast<const unsigned char*>(index.view()) + kFrameIndexHeaderSize + kFrameIndexEntrySize * i;
    Entry entry;
    entry.used = (at[0] & 1) != 0;
    entry.key = Load<std::uint64_t>(at + 8);
    entry.size = Load<std::uint64_t>(at + 16);
    const char* name = reinterpret_cast<const char*>(at + 24);
    // strnlen is bounded by the 256-byte field, so a name without a NUL stops at the field's end.
    entry.name.assign(name, strnlen(name, kFrameBlockNameSize));
    return entry;
}

std::uint32_t Consumer::CountUsed() const
{
    std::uint32_t used = 0;
    // Stops at the first unused entry: flags used, used, unused, used give 2.
    while (used < static_cast<std::uint32_t>(kFrameIndexEntries) && ReadEntry(static_cast<std::int32_t>(used)).used)
        ++used;
    return used;
}

std::int32_t Consumer::GetLatest(std::uint64_t& key)
{
    if (!index.isOpen())
        return -1;
    IndexLock lock(index);
    // The newest-entry field sits at offset 12. Any value is returned as is, and key is written
    // only for 0..63.
    const std::int32_t newest = Load<std::int32_t>(static_cast<const unsigned char*>(index.view()) + 12);
    if (newest >= 0 && newest < kFrameIndexEntries)
        key = ReadEntry(newest).key;
    return newest;
}

std::uint32_t Consumer::UsedCount()
{
    if (!index.isOpen())
        return 0;
    IndexLock lock(index);
    return CountUsed();
}

LockedSharedMemory* Consumer::OpenFrameDataBlock(const Entry& entry)
{
    // On first use of a name, operator[] inserts a closed default block.
    LockedSharedMemory& block = blocks[entry.name];
    // Only growth forces a reopen. A block cached at 100000 bytes is reopened when its entry now
    // says 200000, while a smaller entry keeps the larger mapping.
    if (block.isOpen() && block.getRequestedSize() < entry.size)
    {
        // Another thread of this process may still be reading the old mapping:
        // it got its lock before this one and gives it back before it needs the
        // index (which this thread holds) again, so waiting for the block's
        // mutex once makes the unmapping safe.
        block.lock();
        block.unlock();
        block.close();
    }
    if (!block.isOpen() && !block.open(entry.name, entry.size))
        return nullptr;
    // Returned locked, and the index lock is still held by the caller.
    block.lock();
    return &block;
}

LockedSharedMemory* Consumer::OpenEntryOrThrow(std::int32_t i)
{
    // A negative newest field ends here as null, which is how OpenLatest reports that nothing is
    // published.
    if (i < 0 || i >= kFrameIndexEntries)
        return nullptr;
    const Entry entry = ReadEntry(i);
    LockedSharedMemory* block = OpenFrameDataBlock(entry);
    if (!block)
        throw std::runtime_error("Can't open FrameData " + entry.name);
    return block;
}

LockedSharedMemory* Consumer::OpenLatest()
{
    if (!index.isOpen())
        return nullptr;
    IndexLock lock(index);
    return OpenEntryOrThrow(Load<std::int32_t>(static_cast<const unsigned char*>(index.view()) + 12));
}

LockedSharedMemory* Consumer::OpenAt(std::int32_t i)
{
    if (!index.isOpen())
        return nullptr;
    IndexLock lock(index);
    return OpenEntryOrThrow(i);
}

LockedSharedMemory* Consumer::OpenByKey(std::uint64_t key)
{
    if (!index.isOpen())
        return nullptr;
    IndexLock lock(index);
    // Linear scan that returns the first match. Entries with an empty name or a zero size are
    // skipped, and an open failure gives null rather than throwing.
    for (std::int32_t i = 0; i < kFrameIndexEntries; ++i)
    {
        const Entry entry = ReadEntry(i);
        if (entry.key == key && !entry.name.empty() && entry.size != 0)
            return OpenFrameDataBlock(entry);
    }
    return nullptr;
}

ConsumerEntryPosition Consumer::begin()
{
    return ConsumerEntryPosition{this, 0};
}

ConsumerEntryPosition Consumer::end()
{
    // A closed index gives 0, so begin() equals end() and a walk does nothing.
    return ConsumerEntryPosition{this, index.isOpen() ? static_cast<std::int32_t>(CountUsed()) : 0};
}

// ---- Block accessors ------------------------------------------------------

FrameBlockView ViewOfFrameBlock(const LockedSharedMemory& block)
{
    FrameBlockView view;
    view.data = static_cast<const unsigned char*>(block.view());
    // A null view gets size 0, which every accessor below rejects.
    view.size = view.data ? block.getViewSize() : 0;
    return view;
}

std::uint64_t FrameBlockKey(const FrameBlockView& block)
{
    // Needs 16 bytes so that the key at 8..15 lies inside the view.
    if (!block.data || block.size < 16)
        return 0;
    return Load<std::uint64_t>(block.data + 8);
}

std::uint64_t FrameBlockKey(const LockedSharedMemory& block)
{
    return FrameBlockKey(ViewOfFrameBlock(block));
}

std::int64_t FrameBlockParts(const FrameBlockView& block)
{
    if (!block.data || block.size < kFrameBlockHeaderSize)
        return -1;
    const std::int32_t count = Load<std::int32_t>(block.data + 16);
    if (count < 0)
        return -1;
    // At most 2^31 entries of 24 bytes: no overflow in 64 bits.
    const std::uint64_t tableEnd = kFrameBlockHeaderSize + kFramePartEntrySize * static_cast<std::uint64_t>(count);
    if (tableEnd > block.size)
        return -1;
    return count;
}

bool FrameBlockPart(const FrameBlockView& block, std::int64_t i, FrameBlockPartData& part)
{
    const std::int64_t count = FrameBlockParts(block);
    if (i < 0 || i >= count)
        return false;
    const unsigned char* entry = block.data + kFrameBlockHeaderSize + kFramePartEntrySize * static_cast<std::uint64_t>(i);
    const std::uint64_t offset = Load<std::uint64_t>(entry + 8);
    const std::uint64_t size = Load<std::uint64_t>(entry + 16);
    // Compared so that no sum can wrap.
    if (offset > block.size || size > block.size - offset)
        return false;
    part.kind = Load<std::int32_t>(entry);
    part.size = size;
    part.data = block.data + offset;
    return true;
}

void ReleaseFrameBlock(LockedSharedMemory* block)
{
    if (block)
        block->unlock();
}

} // namespace tav::interprocess2
