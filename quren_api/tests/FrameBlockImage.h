#pragma once

// Byte images of frame-data blocks and a producer that publishes them, for the
// tests of the frame consumer and the frame receipt. The layouts are written
// out here from the protocol tables, independently of the library's reader.

#include <ipc/ipc.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace quren_test {

struct BlockPart
{
    std::int32_t kind = 0;
    std::string bytes;
};

template <typename T>
void Put(std::string& image, std::size_t at, T value)
{
    if (image.size() < at + sizeof(T))
        image.resize(at + sizeof(T));
    std::memcpy(&image[at], &value, sizeof(T));
}

// A map part: i32 width, i32 height, then the element bytes.
inline std::string MapPart(std::int32_t width, std::int32_t height, const std::string& elements)
{
    std::string part(8, '\0');
    Put(part, 0, width);
    Put(part, 4, height);
    return part + elements;
}

// Elements whose bytes are a function of their place, so a copy can be checked.
inline std::string PatternBytes(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed * 7 + (i >> 8)) & 0xff);
    return bytes;
}

// u64 key at 8, i32 part count at 16, part table at 24, data 8-aligned after it.
inline std::string BlockImage(std::uint64_t key, const std::vector<BlockPart>& parts)
{
    std::string image(24 + 24 * parts.size(), '\0');
    Put(image, 8, key);
    Put(image, 16, static_cast<std::int32_t>(parts.size()));
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        const std::size_t offset = image.size();
        image += parts[i].bytes;
        image.resize((image.size() + 7) / 8 * 8, '\0');
        Put(image, 24 + 24 * i, parts[i].kind);
        Put(image, 24 + 24 * i + 8, static_cast<std::uint64_t>(offset));
        Put(image, 24 + 24 * i + 16, static_cast<std::uint64_t>(parts[i].bytes.size()));
    }
    return image;
}

// Plays the control service: creates the index block named after the
// producer and data blocks with their mutexes, and removes them all at the
// end. Sizes are rounded to whole 64 KiB granules as the protocol's mappings
// are.
class TestProducer
{
public:
    explicit TestProducer(const std::string& producer) : name(producer)
    {
        index = Create(producer, 17936);
        Put32(index, 12, -1);
    }

    ~TestProducer()
    {
        for (auto& [block, object] : objects)
        {
            munmapBlock(object);
            ipc::CloseMutex(object.mutex);
            ipc::UnlinkMapping(ipc::kLocalPrefix + block);
            ipc::UnlinkMutex(ipc::kLocalPrefix + block + "_mtx");
        }
    }

    TestProducer(const TestProducer&) = delete;
    TestProducer& operator=(const TestProducer&) = delete;

    void SetNewest(std::int32_t entry) { Put32(index, 12, entry); }

    void SetEntry(int i, std::uint8_t flags, std::uint64_t key, std::uint64_t size, const std::string& block)
    {
        unsigned char* entry = index + 16 + 280 * i;
        std::memset(entry, 0, 280);
        entry[0] = flags;
        std::memcpy(entry + 8, &key, 8);
        std::memcpy(entry + 16, &size, 8);
        std::memcpy(entry + 24, block.data(), std::min<std::size_t>(block.size(), 256));
    }

    // Creates (or keeps) the block and writes the image at its start.
    unsigned char* WriteBlock(const std::string& block, const std::string& image, std::uint64_t size = 0)
    {
        auto found = objects.find(block);
        unsigned char* view = found == objects.end() ? Create(block, size ? size : image.size()) : found->second.view;
        std::memcpy(view, image.data(), image.size());
        return view;
    }

    // Writes the block and lists it as entry i, the newest.
    void Publish(int i, std::uint64_t key, const std::string& block, const std::string& image)
    {
        WriteBlock(block, image);
        SetEntry(i, 1, key, image.size(), block);
        SetNewest(i);
    }

    // As the service does it: the block under its own mutex, then the entry
    // and the newest field under the index mutex, never both at once.
    void PublishLocked(int i, std::uint64_t key, const std::string& block, const std::string& image)
    {
        if (!objects.count(block))
            WriteBlock(block, std::string(image.size(), '\0'));
        ipc::LockMutex(Mutex(block), -1);
        WriteBlock(block, image);
        ipc::UnlockMutex(Mutex(block));
        ipc::LockMutex(IndexMutex(), -1);
        SetEntry(i, 1, key, image.size(), block);
        SetNewest(i);
        ipc::UnlockMutex(IndexMutex());
    }

    // Drops a block's objects (the consumer may keep its own mapping).
    void Remove(const std::string& block)
    {
        auto found = objects.find(block);
        if (found == objects.end())
            return;
        munmapBlock(found->second);
        ipc::CloseMutex(found->second.mutex);
        ipc::UnlinkMapping(ipc::kLocalPrefix + block);
        ipc::UnlinkMutex(ipc::kLocalPrefix + block + "_mtx");
        objects.erase(found);
    }

    ipc::MutexHandle* Mutex(const std::string& block) { return objects.at(block).mutex; }
    ipc::MutexHandle* IndexMutex() { return objects.at(name).mutex; }

private:
    struct Object
    {
        unsigned char* view = nullptr;
        std::uint64_t size = 0;
        ipc::MutexHandle* mutex = nullptr;
    };

    static void munmapBlock(Object& object) { ipc::UnmapView(object.view, object.size); }

    unsigned char* Create(const std::string& block, std::uint64_t size)
    {
        std::uint64_t rounded = 0;
        ipc::RoundToGranularity(size, rounded);
        ipc::Mapping mapping;
        const std::string local = ipc::kLocalPrefix + block;
        ipc::UnlinkMapping(local);
        ipc::UnlinkMutex(local + "_mtx");
        if (!ipc::CreateMapping(local, rounded, mapping))
            throw std::runtime_error("cannot create " + block);
        auto* view = static_cast<unsigned char*>(ipc::MapView(mapping, rounded));
        ipc::CloseMapping(mapping);
        Object object{view, rounded, ipc::CreateMutex(local + "_mtx")};
        if (!view || !object.mutex)
            throw std::runtime_error("cannot map " + block);
        objects[block] = object;
        return view;
    }

    static void Put32(unsigned char* at, std::size_t offset, std::int32_t value)
    {
        std::memcpy(at + offset, &value, 4);
    }

    std::string name;
    unsigned char* index = nullptr;
    std::map<std::string, Object> objects;
};

} // namespace quren_test
