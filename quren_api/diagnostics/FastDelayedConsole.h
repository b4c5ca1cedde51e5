#pragma once

// The console writer of the scanner client library: producers queue console
// lines, which are grouped into sentences, copied into the calling thread's
// trace log and, once console output is switched on, printed and written into
// the console log files by a thread of its own ("FastDelayCons").

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace boost {
class thread;
}

namespace tav {

class LogWriter;

// Sets the text attribute of standard output: a Windows console attribute
// (bit 0 blue, 1 green, 2 red, 3 intensity), written as an ANSI colour
// sequence, and only when standard output is a terminal.
void SetStdoutTextAttribute(std::uint32_t attribute);

// The ANSI sequence for an attribute: "\x1b[0m" for 7, otherwise the
// foreground colour with red and blue swapped into ANSI order, bright for 8-15.
std::string AnsiSequenceForAttribute(std::uint32_t attribute);

// One process-wide object, made on first use. Push may be called from any
// thread and never waits for console output.
class FastDelayedConsole
{
public:
    struct ConsoleLine
    {
        std::uint32_t colour = 8; // 8 keeps the current attribute
        std::uint8_t level = 1;
        std::uint64_t threadId = static_cast<std::uint64_t>(-1); // -1: the calling thread
        std::string text;   // with its trailing newline when it has one
        bool noLineEnd = false; // more lines of the same sentence follow
    };

    // A run of lines printed together; closed by a line without noLineEnd.
    class ConsoleSentence
    {
    public:
        explicit ConsoleSentence(ConsoleLine first);
        void PushLine(const ConsoleLine& line);
        void PushLine(ConsoleLine&& line);
        ConsoleLine PopLine();
        // The lines joined; a closed sentence's final newline left out.
        std::string Text() const;
        bool IsClosed() const { return closed; }
        std::size_t LineCount() const { return lines.size(); }

    private:
        std::deque<ConsoleLine> lines;
        bool closed = false;
    };

    // One queue of sentences; only the last can be open.
    struct ThreadConsoleManager
    {
        std::deque<std::unique_ptr<ConsoleSentence>> queue;
        std::uint64_t closedCount = 0;
        std::mutex mutex;
    };

    FastDelayedConsole();
    ~FastDelayedConsole();
    FastDelayedConsole(const FastDelayedConsole&) = delete;
    FastDelayedConsole& operator=(const FastDelayedConsole&) = delete;

    // Switches console output on and starts the writer thread; throws
    // std::runtime_error when already started.
    void Start();
    bool IsStarted() const { return started.load(); }

    void Push(ConsoleLine line);

    // Finished sentences not yet printed.
    std::int32_t PendingSentences() const { return pending.load(); }

    // Stops accepting lines, lets the writer print what is pending and joins
    // it. Run at process end.
    void Stop();

private:
    void WriterLoop();
    bool WriterPass();
    void PrintSentence(ConsoleSentence& sentence);
    void DropQueued();

    const std::uint64_t serial;
    std::mutex startMutex;
    std::atomic<bool> started{false};
    std::atomic<bool> stopRequested{false};
    // Set when the writer thread has ended on an error: nothing prints any
    // more, so finished sentences are dropped rather than queued.
    std::atomic<bool> writerEnded{false};
    std::atomic<std::int32_t> pending{0};
    std::shared_mutex mapMutex;
    std::map<std::uint64_t, std::shared_ptr<ThreadConsoleManager>> managers;
    std::map<std::uint64_t, std::shared_ptr<ThreadConsoleManager>>::iterator roundRobin;
    std::unique_ptr<boost::thread> writer;
    std::unique_ptr<LogWriter> logWriter;
};

// The process-wide console writer, made on first call. It is never freed:
// threads that outlive main may still push to it; at process end its writer
// thread is stopped and joined.
FastDelayedConsole& GetFastDelayedConsole();

// Starts the writer thread unless it is started already.
void StartFastDelayedConsole();

} // namespace tav
