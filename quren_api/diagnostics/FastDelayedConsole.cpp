/*
 * Producers call Push, which picks a queue from the managers map (falling back to the default
 * queue), adds the line to that queue's open sentence or starts a new one, and, once a sentence
 * closes, copies its text to the trace logger and counts it as pending. After Start, a writer
 * thread sleeps in 40 ms steps until something is pending. Each WriterPass then visits one queue
 * in round-robin order and prints at most one closed sentence from its front to standard output
 * and the log files. Stop interrupts the writer, which drains what is pending before it is joined.
 * Before Start, or after the writer has failed, closed sentences are dropped instead of queued.
 */
#include <quren_api/diagnostics/FastDelayedConsole.h>

#include <quren_api/diagnostics/LogWriter.h>
#include <quren_api/diagnostics/ProcessHelpers.h>
#include <quren_api/diagnostics/TarveskoLogger.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/thread/thread.hpp>
#include <boost/thread/thread_time.hpp>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace tav {

namespace {

// Key of the fallback queue, and also the threadId a ConsoleLine carries to mean "the calling
// thread", which Push replaces before the lookup.
constexpr std::uint64_t DEFAULT_MANAGER = static_cast<std::uint64_t>(-1);

// Serial numbers of consoles, from 1: a thread's cached manager names its console by one.
std::atomic<std::uint64_t> consoleSerials{1};
// A line colour of 8 leaves the attribute unchanged; PrintSentence still sets 8 once per sentence,
// which prints "\x1b[90m" on a terminal.
constexpr std::uint32_t KEEP_ATTRIBUTE = 8;

bool StdoutIsTerminal()
{
    // isatty runs once, on the first call; a later redirection of descriptor 1 is not seen.
    static const bool terminal = isatty(STDOUT_FILENO) == 1;
    return terminal;
}

std::string ConsoleLogFolder()
{
    // One folder per console, named by the local date and then the time at construction, under
    // ConsoleOutput.
    const std::string folder =
        LogFilesFolder() + "/ConsoleOutput/" + FormatLocalTime(LocalTimeNow(), "%Y%m%d/%H%M%S");
    try
    {
        return FullPath(folder);
    }
    catch (const std::exception&)
    {
        // No current folder to resolve against (it was deleted): keep the
        // relative form; writes into it will fail and be dropped.
        return folder;
    }
}

// A static object whose destruction at process exit stops the writer of the console that is never
// deleted.
struct ConsoleExit
{
    FastDelayedConsole* console;
    ~ConsoleExit() { console->Stop(); }
};

} // namespace

std::string AnsiSequenceForAttribute(std::uint32_t attribute)
{
    // Background bits are ignored. Example: 12 (red plus intensity) gives colour ((0)<<2)|0|(4>>2)
    // = 1 and base 90, so "\x1b[91m"; 1 (blue) gives colour 4, so "\x1b[34m".
    attribute &= 15;
    if (attribute == 7)
        return "\x1b[0m";
    // Windows orders the bits blue, green, red; ANSI red, green, blue.
    const std::uint32_t colour = ((attribute & 1) << 2) | (attribute & 2) | ((attribute & 4) >> 2);
    const std::uint32_t base = (attribute & 8) ? 90 : 30;
    return "\x1b[" + std::to_string(base + colour) + "m";
}

void SetStdoutTextAttribute(std::uint32_t attribute)
{
    if (StdoutIsTerminal())
        std::fputs(AnsiSequenceForAttribute(attribute).c_str(), stdout);
}

// ---------------------------------------------------------------------------
// Sentences

FastDelayedConsole::ConsoleSentence::ConsoleSentence(ConsoleLine first)
{
    // A first line without noLineEnd makes a one-line sentence that is closed at once.
    closed = !first.noLineEnd;
    lines.push_back(std::move(first));
}

void FastDelayedConsole::ConsoleSentence::PushLine(const ConsoleLine& line)
{
    PushLine(ConsoleLine(line));
}

void FastDelayedConsole::ConsoleSentence::PushLine(ConsoleLine&& line)
{
    // A closed sentence takes no more lines; Push starts a new sentence instead of calling this.
    if (closed)
        throw std::runtime_error("pushing to closed sentence");
    if (lines.empty())
        throw std::runtime_error("pushing to empty sentence");
    const bool ends = !line.noLineEnd;
    lines.push_back(std::move(line));
    if (ends)
        closed = true;
}

FastDelayedConsole::ConsoleLine FastDelayedConsole::ConsoleSentence::PopLine()
{
    // Only closed sentences are printed, so popping an open one is a usage error.
    if (!closed)
        throw std::runtime_error("pop from unclosed sentence");
    if (lines.empty())
        throw std::runtime_error("pop from empty sentence");
    ConsoleLine line = std::move(lines.front());
    lines.pop_front();
    return line;
}

std::string FastDelayedConsole::ConsoleSentence::Text() const
{
    std::string text;
    for (const auto& line : lines)
        text += line.text;
    // Example: "a" with noLineEnd, then "b\n", gives "ab"; an open sentence keeps its text as it
    // is.
    if (closed && !text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// ---------------------------------------------------------------------------
// Console writer

FastDelayedConsole::FastDelayedConsole() : serial(consoleSerials.fetch_add(1))
{
    try
    {
        // On failure logWriter stays null, and PrintSentence then writes only to standard output.
        logWriter = std::make_unique<LogWriter>(ConsoleLogFolder(), "Log", 120000, 10);
    }
    catch (const std::exception& error)
    {
        // Console output still works; only its log files are missing.
        std::fprintf(stderr, "FastDelayedConsole: console log files unavailable: %s\n", error.what());
    }
    // The default queue always exists, so the fallback lookup in Push never reaches end() and
    // roundRobin starts on a valid entry.
    managers.emplace(DEFAULT_MANAGER, std::make_shared<ThreadConsoleManager>());
    roundRobin = managers.begin();
}

FastDelayedConsole::~FastDelayedConsole()
{
    Stop();
}

void FastDelayedConsole::Start()
{
    std::lock_guard<std::mutex> lock(startMutex);
    if (started)
        throw std::runtime_error("starting FastDelayedConsole more than once");
    started = true;
    // When Stop came first, no thread is made; started is still set, so a second Start still
    // throws.
    if (stopRequested)
        return;
    // The thread uses this object; Stop joins it before the object could go away.
    writer = std::make_unique<boost::thread>([this] { WriterLoop(); });
    SetThreadName(writer->native_handle(), "FastDelayCons");
}

void FastDelayedConsole::Stop()
{
    std::lock_guard<std::mutex> lock(startMutex);
    // Set under startMutex, so a Start that runs afterwards sees it and makes no thread.
    stopRequested = true;
    if (writer && writer->joinable())
    {
        // Wakes the writer from its sleep; it then prints what is pending.
        writer->interrupt();
        writer->join();
    }
}

void FastDelayedConsole::Push(ConsoleLine line)
{
    // After Stop, lines are neither queued nor logged.
    if (stopRequested)
        return;
    if (line.threadId == DEFAULT_MANAGER)
    {
        thread_local const std::uint64_t threadId = CurrentThreadId();
        line.threadId = threadId;
    }
    // Managers are never removed from the map, so the one a thread found
    // stays valid while its console lives; a thread asks the map again only
    // for another id or another console (told apart by serial, not address).
    struct CachedManager
    {
        std::uint64_t console = 0;
        std::uint64_t threadId = 0;
        ThreadConsoleManager* manager = nullptr;
    };
    thread_local CachedManager cached;
    // The map is searched only when the console or the thread id differs from this thread's last
    // call.
    if (cached.console != serial || cached.threadId != line.threadId)
    {
        std::shared_lock<std::shared_mutex> mapLock(mapMutex);
        auto found = managers.find(line.threadId);
        if (found == managers.end())
            found = managers.find(DEFAULT_MANAGER);
        cached = CachedManager{serial, line.threadId, found->second.get()};
    }
    ThreadConsoleManager* const manager = cached.manager;

    // The writer takes the same mutex to pop sentences, so queue and closedCount change together.
    std::lock_guard<std::mutex> managerLock(manager->mutex);
    auto& queue = manager->queue;
    if (queue.empty() || queue.back()->IsClosed())
        queue.push_back(std::make_unique<ConsoleSentence>(std::move(line)));
    else
        queue.back()->PushLine(std::move(line));
    // Open sentences are neither logged nor counted until their closing line arrives.
    if (!queue.back()->IsClosed())
        return;

    TarveskoLogger record(1);
    if (record.IsEnabled())
        record.Log("[TAVC]" + queue.back()->Text(), 1);
    // pending is raised before the sentence can be taken, because the writer lowers it only after
    // printing.
    if (started && !writerEnded)
    {
        ++pending;
        ++manager->closedCount;
    }
    else
    {
        // Nobody will print it: before the start, or after the writer ended.
        queue.pop_back();
    }
}

void FastDelayedConsole::WriterLoop()
{
    const char* failure = nullptr;
    std::string failureText;
    try
    {
        for (;;)
        {
            // Polling instead of signalling; Stop's interrupt breaks the sleep.
            while (!stopRequested && pending == 0)
                boost::this_thread::sleep(boost::get_system_time() + boost::posix_time::milliseconds(40));
            // false only once a stop is requested and nothing is pending.
            if (!WriterPass())
                return;
        }
    }
    catch (const boost::thread_interrupted&)
    {
        // An interrupt after Stop is the normal end: print until WriterPass reports nothing left.
        if (stopRequested)
        {
            // Process end: print what was finished before it.
            try
            {
                while (WriterPass())
                {
                }
            }
            catch (...)
            {
            }
            return;
        }
        // An interrupt without a stop request is treated as a failure.
        failure = "[log] Console logging: interrupted, exiting.\n";
    }
    catch (const std::exception& error)
    {
        failureText = std::string("[log] Console logging: exception `") + error.what() + "', exiting.\n";
    }
    catch (...)
    {
        failure = "[log] Console logging: unknown exception, exiting.\n";
    }
    // Set before the failure text is printed, so Push stops counting new sentences; DropQueued
    // then removes those already counted, keeping pending in step.
    writerEnded = true;
    try
    {
        ConsoleLine line;
        line.text = failure ? std::string(failure) : failureText;
        ConsoleSentence sentence(std::move(line));
        PrintSentence(sentence);
    }
    catch (...)
    {
    }
    DropQueued();
}

bool FastDelayedConsole::WriterPass()
{
    // A shared lock is enough: only this thread moves roundRobin, and the map itself is not
    // changed here.
    std::shared_lock<std::shared_mutex> mapLock(mapMutex);
    if (stopRequested && pending == 0)
        return false;
    if (roundRobin == managers.end())
        roundRobin = managers.begin();
    const std::shared_ptr<ThreadConsoleManager> manager = roundRobin->second;
    std::unique_ptr<ConsoleSentence> sentence;
    {
        std::lock_guard<std::mutex> managerLock(manager->mutex);
        // Only the front can be taken, and the last sentence may still be open, so the front's own
        // closed flag is checked too.
        if (manager->closedCount > 0 && !manager->queue.empty() && manager->queue.front()->IsClosed())
        {
            sentence = std::move(manager->queue.front());
            manager->queue.pop_front();
            --manager->closedCount;
        }
    }
    // Advances once per call whether or not a sentence was found, so each queue gets at most one
    // sentence per pass.
    ++roundRobin;
    if (sentence)
    {
        // Still pending while it is printed: whoever waits for the count to
        // drop must find the text on the console then, not on its way.
        struct Printed
        {
            std::atomic<std::int32_t>& count;
            ~Printed() { --count; }
        } printed{pending};
        PrintSentence(*sentence);
    }
    return true;
}

void FastDelayedConsole::PrintSentence(ConsoleSentence& sentence)
{
    if (sentence.LineCount() == 0)
        return;
    // Every sentence starts from attribute 8 and ends with 7, which resets, so one sentence's
    // colour never leaks into the next.
    SetStdoutTextAttribute(KEEP_ATTRIBUTE);
    while (sentence.LineCount() > 0)
    {
        const ConsoleLine line = sentence.PopLine();
        // The log file gets the plain text, with no colour sequences.
        if (logWriter)
            logWriter->Write(line.text);
        if (line.colour != KEEP_ATTRIBUTE)
            SetStdoutTextAttribute(line.colour);
        std::fputs(line.text.c_str(), stdout);
    }
    SetStdoutTextAttribute(7);
    // One flush per sentence, not per line.
    std::fflush(stdout);
}

void FastDelayedConsole::DropQueued()
{
    std::shared_lock<std::shared_mutex> mapLock(mapMutex);
    for (auto& entry : managers)
    {
        std::lock_guard<std::mutex> managerLock(entry.second->mutex);
        auto& queue = entry.second->queue;
        // Only closed sentences at the front are dropped; an open last sentence was never counted
        // in pending.
        while (!queue.empty() && queue.front()->IsClosed())
        {
            queue.pop_front();
            --entry.second->closedCount;
            --pending;
        }
    }
}

FastDelayedConsole& GetFastDelayedConsole()
{
    // Allocated and never deleted, so threads still pushing during static destruction find it
    // alive; the ConsoleExit below only stops its writer.
    static FastDelayedConsole* const console = new FastDelayedConsole;
    static const ConsoleExit atExit{console};
    return *console;
}

void StartFastDelayedConsole()
{
    FastDelayedConsole& console = GetFastDelayedConsole();
    // Checked first so the usual repeated call avoids the exception path.
    if (console.IsStarted())
        return;
    try
    {
        console.Start();
    }
    catch (const std::runtime_error&)
    {
        // Another thread started it between the look and the call.
    }
}

} // namespace tav
