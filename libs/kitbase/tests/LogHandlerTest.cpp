/*
 * Tests the ulog handlers: FileLogHandler, which writes formatted lines for types at or above a
 * minimum; PoolLogHandler, which queues entries until ProcessEntries drains them; and both under
 * concurrent logging while other handlers are installed and removed. Each fixture derives from
 * LogStateFixture, and handlers are registered with ulog::InstallHandler. Lines are compared after
 * StripTime replaces the timestamp with "(T)". The format pads the type name, shows a non-empty
 * caller in padded brackets, and appends a non-default category as "<name>".
 */
#include "TestUtil.h"

#include <kitbase/Log.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

using kitbase_test::LogStateFixture;
using kitbase_test::ReadLines;
using kitbase_test::RecordingHandler;
using kitbase_test::ScratchPath;
using kitbase_test::SplitLines;
using kitbase_test::StripTime;
using Type = utils::LogEntry::Type;

// Adds nothing; it gives these tests the shared log-state setup and cleanup.
class FileLogHandlerTest : public LogStateFixture
{
};

TEST_F(FileLogHandlerTest, WritesTypesFromTheMinimumOnAnEmptiedFile)
{
    const std::string path = ScratchPath("log.txt");
    {
        // Pre-fills the file so the test can show that the handler empties it when opened.
        std::ofstream old(path);
        old << "left over from an earlier run\n";
    }
    {
        // A minimum of Warning drops the Debug and Info calls below.
        auto handler = std::make_shared<ulog::FileLogHandler>(path, Type::Warning);
        ulog::InstallHandler(handler);
        ulog::Debug("d", "a::B::C");
        ulog::Info("i", "");
        ulog::Warn("w", "a::B::C");
        // A category other than the default is appended to the line as "<io>".
        ulog::FailC(ulog::Category(std::string("io")), "f", "");
        ulog::Crash("c", "");
        // Each line is on disk as soon as the call returns, before the handler closes.
        const auto lines = ReadLines(path);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(StripTime(lines[0]), "[Warning]   (T)  [a::B::C]                          : w");
        EXPECT_EQ(StripTime(lines[1]), "[Error]     (T) : f <io>");
        EXPECT_EQ(StripTime(lines[2]), "[Critical]  (T) : c");
        // Uninstalling drops the log system's reference, so the handler closes its file at the end
        // of this scope, before the same path is opened again.
        ulog::UninstallAllHandlers();
    }
    // A plain line is above every minimum.
    ulog::FileLogHandler handler(path, Type::Debug);
    // Called directly, without installing. The file was emptied again on opening, so this is its
    // only line.
    handler.AddMessage(Type::Plain, ulog::DEFAULT_CATEGORY, "plain", "");
    const auto lines = ReadLines(path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(StripTime(lines[0]), "(T) : plain");
}

TEST_F(FileLogHandlerTest, UnopenableFileThrowsWithItsPath)
{
    const std::string path = ScratchPath("missing_dir/sub/log.txt");
    try {
        // Opening fails because the folders do not exist; the constructor must throw, naming the
        // path.
        ulog::FileLogHandler handler(path, Type::Debug);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Can not open file \"" + path + "\" for logging.");
    }
}

TEST_F(FileLogHandlerTest, EightThreadsLoseAndInterleaveNoLineWhileHandlersChange)
{
    const std::string path = ScratchPath("threads.txt");
    auto file = std::make_shared<ulog::FileLogHandler>(path, Type::Debug);
    ulog::InstallHandler(file);

    constexpr int THREADS = 8;
    // 8 × 3000 = 24000 lines are expected.
    constexpr int MESSAGES = 3000;
    std::atomic<bool> stop{false};
    std::atomic<int> churns{0};
    // Installs and uninstalls other handlers all the time, which must neither
    // drop messages of the file handler nor block the writers for good.
    std::thread churn([&] {
        auto pool = std::make_shared<ulog::PoolLogHandler>();
        auto ignorant = std::make_shared<ulog::IgnorantHandler>(Type::Critical);
        while (!stop) {
            ulog::InstallHandler(pool);
            ulog::InstallHandler(ignorant);
            ulog::UninstallHandler(pool);
            ulog::UninstallHandler(ignorant);
            // Draining each round keeps the pool from growing without bound.
            pool->ProcessEntries([](const ulog::Entry&) {});
            ++churns;
            std::this_thread::yield();
        }
    });
    // The writers start once the churn runs: on a busy machine its thread may
    // otherwise first get a core after they are done.
    const auto churning = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits at most 30 seconds, so a churn thread that never runs cannot hang the test.
    while (churns == 0 && std::chrono::steady_clock::now() < churning)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<std::thread> writers;
    for (int t = 0; t < THREADS; ++t)
        writers.emplace_back([t] {
            const std::string caller = "thread" + std::to_string(t);
            for (int i = 0; i < MESSAGES; ++i)
                ulog::Info("message " + std::to_string(i) + " of a line long enough to be written in pieces "
                               + std::string(200, 'x'),
                           caller);
        });
    for (auto& writer : writers)
        writer.join();
    stop = true;
    churn.join();
    // Nothing is logged to the file while it is being read back.
    ulog::UninstallAllHandlers();
    EXPECT_GT(churns.load(), 0);

    // The exact line format: type padded to a fixed width, timestamp, caller padded with 26
    // spaces, and the whole message. Any interleaving of two lines breaks the match.
    const std::regex line(R"(\[Info\]      \(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\)  \[thread(\d)\] {26}: message (\d+) of a line long enough to be written in pieces x{200})");
    std::map<int, std::vector<int>> seen;
    int bad = 0;
    for (const auto& text : ReadLines(path)) {
        std::smatch match;
        if (!std::regex_match(text, match, line)) {
            ++bad;
            continue;
        }
        // Groups message numbers by thread; one digit is enough, as threads are 0 to 7.
        seen[std::stoi(match[1])].push_back(std::stoi(match[2]));
    }
    EXPECT_EQ(bad, 0);
    // Each of the eight writers must appear.
    ASSERT_EQ(seen.size(), size_t(THREADS));
    for (const auto& [thread, numbers] : seen) {
        // Each thread's lines arrive complete and in its own order.
        ASSERT_EQ(numbers.size(), size_t(MESSAGES)) << "thread " << thread;
        for (int i = 0; i < MESSAGES; ++i)
            ASSERT_EQ(numbers[i], i) << "thread " << thread;
    }
}

class PoolLogHandlerTest : public LogStateFixture
{
};

TEST_F(PoolLogHandlerTest, DrainsInArrivalOrderIncludingEntriesAddedMeanwhile)
{
    auto pool = std::make_shared<ulog::PoolLogHandler>();
    ulog::InstallHandler(pool);
    ulog::Debug("first", "a");
    ulog::CrashC(ulog::Category(std::string("gui")), "second", "b");
    // Both entries are queued before any draining.
    EXPECT_EQ(pool->GetEntryCount(), 2u);

    std::vector<std::string> drained;
    pool->ProcessEntries([&](const ulog::Entry& entry) {
        drained.push_back(entry.GetMessage() + "/" + entry.GetCategory().Get() + "/" +
                          utils::LogEntry::TypeToString(entry.GetType()));
        // The pool is not locked during the callback: logging here must not block,
        // and what is logged is drained by this same call.
        if (entry.GetMessage() == "first")
            ulog::Warn("third", "c");
    });
    // Entries come out in the order logged; CrashC yields Critical, and the default category reads
    // "Default".
    EXPECT_EQ(drained, (std::vector<std::string>{"first/Default/Debug", "second/gui/Critical", "third/Default/Warning"}));
    EXPECT_EQ(pool->GetEntryCount(), 0u);
}

TEST_F(PoolLogHandlerTest, EmptyCallbackPrintsThroughTheConsole)
{
    ulog::PoolLogHandler pool;
    pool.AddMessage(Type::Info, ulog::DEFAULT_CATEGORY, "to stdout", "p::Q::R");
    pool.AddMessage(Type::Error, ulog::Category(std::string("x")), "to stderr", "");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // With no callback, each entry is printed: Info goes to standard output and Error to standard
    // error, in the formats of the file handler.
    pool.ProcessEntries(nullptr);
    EXPECT_EQ(StripTime(testing::internal::GetCapturedStdout()),
              "[Info]      (T)  [p::Q::R]                          : to stdout\n");
    EXPECT_EQ(StripTime(testing::internal::GetCapturedStderr()), "[Error]     (T) : to stderr <x>\n");
    EXPECT_EQ(pool.GetEntryCount(), 0u);
}

TEST_F(PoolLogHandlerTest, ThrowingCallbackLeavesItsEntryQueued)
{
    ulog::PoolLogHandler pool;
    pool.AddMessage(Type::Info, ulog::DEFAULT_CATEGORY, "a", "");
    pool.AddMessage(Type::Info, ulog::DEFAULT_CATEGORY, "b", "");
    std::vector<std::string> seen;
    auto throwOnB = [&](const ulog::Entry& entry) {
        seen.push_back(entry.GetMessage());
        if (entry.GetMessage() == "b")
            throw std::runtime_error("consumer failed");
    };
    // The exception reaches the caller. "a" was already taken from the queue; "b", whose callback
    // threw, stays.
    EXPECT_THROW(pool.ProcessEntries(throwOnB), std::runtime_error);
    // Only "b" is left, and the next drain delivers it.
    EXPECT_EQ(pool.GetEntryCount(), 1u);
    pool.ProcessEntries([&](const ulog::Entry& entry) { seen.push_back("again " + entry.GetMessage()); });
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "again b"}));
}

TEST_F(PoolLogHandlerTest, ProducersOnManyThreadsAndOneConsumer)
{
    auto pool = std::make_shared<ulog::PoolLogHandler>();
    ulog::InstallHandler(pool);
    constexpr int THREADS = 4, MESSAGES = 2000;
    std::vector<std::thread> producers;
    for (int t = 0; t < THREADS; ++t)
        producers.emplace_back([t] {
            for (int i = 0; i < MESSAGES; ++i)
                ulog::Info(std::to_string(i), std::to_string(t));
        });
    // Next expected number for each caller, that is, for each producer thread.
    std::map<std::string, int> next;
    int received = 0;
    auto consume = [&](const ulog::Entry& entry) {
        // Each producer's messages must arrive in order from 0 with no gaps.
        EXPECT_EQ(std::stoi(entry.GetMessage()), next[entry.GetCaller()]++);
        ++received;
    };
    // Drains while the producers are still logging, until all 8000 entries have been seen.
    while (received < THREADS * MESSAGES)
        pool->ProcessEntries(consume);
    for (auto& producer : producers)
        producer.join();
    // A last drain after the joins must find nothing more, so the count stays exact.
    pool->ProcessEntries(consume);
    EXPECT_EQ(received, THREADS * MESSAGES);
}
