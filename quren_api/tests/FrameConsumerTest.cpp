// The frame consumer over blocks that the test publishes through platform/ipc,
// playing the control service.
#include <quren_api/TavInterprocess2/src/Consumer.h>

#include "FrameBlockImage.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

using quren_test::BlockImage;
using quren_test::TestProducer;
using tav::interprocess2::Consumer;
using tav::interprocess2::FrameBlockKey;
using tav::interprocess2::FrameBlockPart;
using tav::interprocess2::FrameBlockPartData;
using tav::interprocess2::FrameBlockParts;
using tav::interprocess2::FrameBlockView;
using tav::interprocess2::IConsumer;
using tav::interprocess2::ReleaseFrameBlock;

namespace {

std::string Unique(const std::string& what)
{
    // Including the process id keeps shared-memory names distinct between test processes running
    // at the same time.
    return "fctest" + std::to_string(getpid()) + what;
}

// True when another thread can take the mutex now, i.e. nobody holds it.
bool FreeForOthers(ipc::MutexHandle* mutex)
{
    // The attempt runs on a fresh thread, so a lock held by the test thread or the consumer counts
    // as held; a wait of 0 returns at once.
    return std::async(std::launch::async, [mutex] {
               const ipc::WaitResult result = ipc::LockMutex(mutex, 0);
               // Abandoned also means the lock was acquired, so it is released as well.
               if (result == ipc::WaitResult::Taken || result == ipc::WaitResult::Abandoned)
               {
                   ipc::UnlockMutex(mutex);
                   return true;
               }
               return false;
           })
        .get();
}

TEST(FrameConsumer, OpenAndCloseOfTheIndex)
{
    const std::string name = Unique("open");
    std::shared_ptr<IConsumer> consumer = std::make_shared<Consumer>();
    // Open fails while no index block of that name exists.
    EXPECT_FALSE(consumer->Open(name)) << "no index block yet";
    TestProducer producer(name);
    // Entry 0 becomes the newest, with key 1 and a block holding only a header with no parts.
    producer.Publish(0, 1, name + "b", BlockImage(1, {}));
    EXPECT_TRUE(consumer->Open(name));
    EXPECT_FALSE(consumer->Open(name)) << "already open";
    LockedSharedMemory* block = consumer->OpenLatest();
    ASSERT_NE(block, nullptr);
    // Blocks handed out by the consumer go back through ReleaseFrameBlock, which also unlocks
    // them.
    ReleaseFrameBlock(block);
    consumer->Close();
    std::uint64_t key = 77;
    // After Close, every lookup gives null or -1 and leaves key untouched.
    EXPECT_EQ(consumer->OpenLatest(), nullptr);
    EXPECT_EQ(consumer->OpenByKey(1), nullptr);
    EXPECT_EQ(consumer->OpenAt(0), nullptr);
    EXPECT_EQ(consumer->GetLatest(key), -1);
    EXPECT_EQ(key, 77u);
    EXPECT_TRUE(consumer->Open(name)) << "reopens after Close";
    ReleaseFrameBlock(nullptr);
}

TEST(FrameConsumer, NewestEntryAndUsedCount)
{
    const std::string name = Unique("newest");
    TestProducer producer(name);
    Consumer consumer;
    ASSERT_TRUE(consumer.Open(name));

    std::uint64_t key = 55;
    // The producer's constructor set newest to -1, so nothing is published: GetLatest returns -1
    // without writing key.
    EXPECT_EQ(consumer.GetLatest(key), -1);
    EXPECT_EQ(key, 55u) << "left alone while nothing is published";
    EXPECT_EQ(consumer.OpenLatest(), nullptr);
    // Out-of-range values 64 and -7 come back from GetLatest as they are, but key is not written
    // and OpenLatest gives null; only entries 0 to 63 are used.
    for (std::int32_t newest : {64, -7})
    {
        producer.SetNewest(newest);
        EXPECT_EQ(consumer.GetLatest(key), newest);
        EXPECT_EQ(key, 55u);
        EXPECT_EQ(consumer.OpenLatest(), nullptr) << newest;
    }
    EXPECT_EQ(consumer.OpenAt(-1), nullptr);
    EXPECT_EQ(consumer.OpenAt(64), nullptr);

    struct Case
    {
        const char* name;
        std::vector<int> used;
        std::uint32_t count;
    };
    const std::vector<Case> cases = {
        {"entry 0 unused, later ones used", {1, 2, 3}, 0},
        {"stops at the first gap", {0, 1, 2, 4, 5}, 3},
        {"all 64 used", {}, 64},
    };
    for (const Case& c : cases)
    {
        // Only bit 0 decides use: 0xfe, with every other bit set, counts as unused, while 0xff and
        // 1 count as used.
        for (int i = 0; i < 64; ++i)
            producer.SetEntry(i, c.used.empty() ? 0xff : 0xfe, 100 + i, 24, "x");
        for (int i : c.used)
            producer.SetEntry(i, 1, 100 + i, 24, "x");
        // UsedCount counts from entry 0 up to the first unused one: {0,1,2,4,5} gives 3, and an
        // unused entry 0 gives 0 whatever follows.
        EXPECT_EQ(consumer.UsedCount(), c.count) << c.name;
        // begin() points at 0 and end() at the used count, so iterating visits entries 0 to
        // count-1.
        EXPECT_EQ(*consumer.end(), static_cast<std::int32_t>(c.count)) << c.name;
        EXPECT_EQ(*consumer.begin(), 0);
    }
    producer.SetNewest(5);
    // Entry 5 holds key 100 + 5 = 105 from the last case, and GetLatest writes it into key.
    EXPECT_EQ(consumer.GetLatest(key), 5);
    EXPECT_EQ(key, 105u);
}

TEST(FrameConsumer, OpenByKeySkipsEntriesWithoutNameOrSize)
{
    const std::string name = Unique("bykey");
    TestProducer producer(name);
    producer.WriteBlock(name + "a", BlockImage(9, {}));
    producer.WriteBlock(name + "b", BlockImage(10, {}));
    producer.SetEntry(0, 1, 9, 0, name + "a");
    producer.SetEntry(1, 1, 9, 64, "");
    producer.SetEntry(2, 0, 9, 64, name + "b"); // the in-use bit is not looked at
    producer.SetEntry(3, 1, 9, 64, name + "a");
    producer.SetEntry(4, 1, 11, 64, name + "missing");
    Consumer consumer;
    ASSERT_TRUE(consumer.Open(name));
    // Entry 0 is skipped for its zero size and entry 1 for its empty name; entry 2 matches
    // although its in-use bit is clear, so block b, whose header key is 10, is returned.
    LockedSharedMemory* block = consumer.OpenByKey(9);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(FrameBlockKey(*block), 10u) << "entry 2 is the first with a name and a size";
    ReleaseFrameBlock(block);
    // Entry 4 names a block that was never created; OpenByKey gives null here, while OpenLatest
    // throws for a missing block.
    EXPECT_EQ(consumer.OpenByKey(11), nullptr) << "a missing block gives null, no exception";
    EXPECT_EQ(consumer.OpenByKey(12), nullptr);
}

TEST(FrameConsumer, BlocksAreCachedAndReopenedWhenTheEntryGrows)
{
    const std::string name = Unique("grow");
    const std::string block = name + "b";
    TestProducer producer(name);
    producer.Publish(0, 1, block, BlockImage(1, {}));
    Consumer consumer;
    ASSERT_TRUE(consumer.Open(name));
    LockedSharedMemory* first = consumer.OpenLatest();
    ASSERT_NE(first, nullptr);
    // A header-only image is rounded up to one 64 KiB granule, 65536 bytes.
    EXPECT_EQ(first->getViewSize(), 65536u);
    ReleaseFrameBlock(first);

    // The producer replaces the object under the same name. With the same
    // size the consumer keeps its old mapping (and so the old content).
    producer.Remove(block);
    producer.WriteBlock(block, BlockImage(2, {}));
    LockedSharedMemory* same = consumer.OpenLatest();
    // The consumer caches the opened block by name and gives back the same object while the entry
    // size does not grow.
    ASSERT_EQ(same, first);
    EXPECT_EQ(FrameBlockKey(*same), 1u);
    ReleaseFrameBlock(same);

    // A larger entry size makes it reopen and see the new object.
    producer.Remove(block);
    producer.WriteBlock(block, BlockImage(3, {}), 200000);
    // An entry size of 200000 exceeds the cached 65536-byte view, so the consumer reopens and maps
    // the new object.
    producer.SetEntry(0, 1, 3, 200000, block);
    LockedSharedMemory* grown = consumer.OpenLatest();
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(FrameBlockKey(*grown), 3u);
    EXPECT_EQ(grown->getRequestedSize(), 200000u);
    // 200000 rounds up to four granules: 4 × 65536 = 262144, while the requested size stays
    // 200000.
    EXPECT_EQ(grown->getViewSize(), 262144u);
    ReleaseFrameBlock(grown);
}

TEST(FrameConsumer, LocksAreHeldAndReleasedInOrder)
{
    const std::string name = Unique("lock");
    const std::string blockName = name + "b";
    TestProducer producer(name);
    producer.Publish(0, 4, blockName, BlockImage(4, {}));
    Consumer consumer;
    ASSERT_TRUE(consumer.Open(name));

    LockedSharedMemory* block = consumer.OpenLatest();
    ASSERT_NE(block, nullptr);
    // OpenLatest hands out the block with its mutex held until ReleaseFrameBlock.
    EXPECT_FALSE(FreeForOthers(producer.Mutex(blockName))) << "handed out locked";
    EXPECT_TRUE(FreeForOthers(producer.IndexMutex())) << "the index lock ends with the call";
    ReleaseFrameBlock(block);
    EXPECT_TRUE(FreeForOthers(producer.Mutex(blockName)));

    // A missing block: the exception names it and the index lock is released.
    producer.SetEntry(1, 1, 5, 64, name + "ghost");
    producer.SetNewest(1);
    try
    {
        // Entry 1 names a block that does not exist, so OpenLatest throws a runtime_error that
        // names it.
        consumer.OpenLatest();
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()), "Can't open FrameData " + name + "ghost");
    }
    EXPECT_THROW(consumer.OpenAt(1), std::runtime_error);
    EXPECT_TRUE(FreeForOthers(producer.IndexMutex()));
    // GetLatest takes the index mutex on another thread; a lock left behind by the throws would
    // stall it, so the wait is bounded at 10 s.
    auto other = std::async(std::launch::async, [&] {
        std::uint64_t key = 0;
        return consumer.GetLatest(key) == 1 && key == 5;
    });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(other.get());
}

TEST(FrameBlockAccessors, EveryNumberIsCheckedAgainstTheMapping)
{
    struct Case
    {
        const char* name;
        std::size_t mapped; // bytes of the image visible to the accessors
        std::int32_t count;
        std::uint64_t offset;
        std::uint64_t size;
        std::int64_t parts; // FrameBlockParts
        bool part0;         // FrameBlockPart(0)
    };
    const std::vector<Case> cases = {
        {"sound", 4096, 1, 48, 100, 1, true},
        {"part ends at the mapping's end", 4096, 1, 48, 4096 - 48, 1, true},
        {"part one byte beyond", 4096, 1, 48, 4096 - 47, 1, false},
        {"offset beyond", 4096, 1, 5000, 0, 1, false},
        {"offset + size wraps", 4096, 1, 48, UINT64_MAX - 40, 1, false},
        {"negative count", 4096, -1, 48, 1, -1, false},
        {"table beyond the mapping", 4096, 200, 48, 1, -1, false},
        {"largest count", 4096, INT32_MAX, 48, 1, -1, false},
        {"header cut", 20, 0, 0, 0, -1, false},
        {"empty table", 4096, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        // Same layout as BlockImage: key at 8, part count at 16, and the first table row at 24
        // with kind, then offset at 32 and size at 40.
        std::string image(4096, '\0');
        quren_test::Put(image, 8, std::uint64_t{0x0102030405060708});
        quren_test::Put(image, 16, c.count);
        quren_test::Put(image, 24, std::int32_t{4});
        quren_test::Put(image, 32, c.offset);
        quren_test::Put(image, 40, c.size);
        const FrameBlockView view{reinterpret_cast<const unsigned char*>(image.data()), c.mapped};
        // Per the cases, -1 means the table cannot be read: a negative count, a table of 200 rows
        // ending at 24 + 200 × 24 = 4824 beyond 4096, or a 20-byte header. 0 means an empty table.
        EXPECT_EQ(FrameBlockParts(view), c.parts) << c.name;
        FrameBlockPartData part;
        // Part 0 must lie inside the mapping: 48 + 4048 = 4096 passes, one byte more fails, and an
        // offset plus size that wraps past UINT64_MAX fails as well.
        EXPECT_EQ(FrameBlockPart(view, 0, part), c.part0) << c.name;
        if (c.part0)
        {
            EXPECT_EQ(part.kind, 4);
            EXPECT_EQ(part.size, c.size);
            EXPECT_EQ(part.data, view.data + c.offset);
        }
        EXPECT_FALSE(FrameBlockPart(view, -1, part));
        EXPECT_FALSE(FrameBlockPart(view, 1, part)) << c.name;
        // The key needs bytes 8 to 15, so any mapping of 16 bytes or more yields it; smaller ones
        // give 0.
        EXPECT_EQ(FrameBlockKey(view), c.mapped >= 16 ? 0x0102030405060708u : 0u);
    }
    // A default view reads as key 0 and -1 parts.
    EXPECT_EQ(FrameBlockKey(FrameBlockView{}), 0u);
    EXPECT_EQ(FrameBlockParts(FrameBlockView{}), -1);
}

} // namespace
