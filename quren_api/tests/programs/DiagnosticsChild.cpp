// Child program of the logging tests. The text logger, the console writer and
// the trace server are made once per process and fix their folders then, so
// every scenario runs in a fresh process: the test sets TAV_LOG_FILES_DIR,
// starts this program with a scenario name, and checks its output and files.
//
// Direct reports to the test go to standard error (or, where noted, straight
// to standard output with a flush), never through the logger.

#include <quren_api/Common/InterprocessTools/InterprocessRecords.h>
#include <quren_api/diagnostics/CommittedFileWriter.h>
#include <quren_api/diagnostics/ConsoleOutputLogger.h>
#include <quren_api/diagnostics/FastDelayedConsole.h>
#include <quren_api/diagnostics/OldLogRemover.h>
#include <quren_api/diagnostics/ProcessHelpers.h>
#include <quren_api/diagnostics/TarveskoLogger.h>

#include "ThreadList.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using tav::ConsoleOutputLogger;
using tav::TarveskoLogger;

ConsoleOutputLogger& Log()
{
    return *ConsoleOutputLogger::Instance();
}

// 100-ns ticks since 1970, the clock the time stamps are made from.
long long ClockTicks()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count() /
           100;
}

void Report(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int CountThreadsNamed(const std::string& name)
{
    return static_cast<int>(quren_test::ThreadsNamed(name).size());
}

int CountThreads()
{
    return static_cast<int>(quren_test::ThreadIds().size());
}

// Opens a trace scope the way the library's traced functions do.
struct Scope
{
    TarveskoLogger record;
    Scope(const std::string& function, int level = 10, const std::string& text = std::string()) : record(level)
    {
        if (record.IsEnabled())
        {
            record.SetFile("/src/quren_api/QurenAPI/QurenFactory.cpp");
            record.SetFunction(function);
            record.SetLine(42);
            record.Log(text, 0);
        }
    }
};

bool LoadConfig()
{
    const bool result = tav::ConfigureLoggerServer("");
    Report("config=" + std::to_string(result));
    return result;
}

// --- message road ----------------------------------------------------------

int Road(const std::vector<std::string>&)
{
    LoadConfig();
    Report("tid=" + std::to_string(tav::CurrentThreadId()));
    {
        Scope scope("tav::api::QurenFactory::Road");
        Log() << "before start" << std::endl;
        tav::StartFastDelayedConsole();
        Log() << "after start one" << std::endl;
        Log() << "after " << "start " << "two" << std::endl;
    }
    return 0;
}

int Colours(const std::vector<std::string>&)
{
    tav::StartFastDelayedConsole();
    Log() << "[rgbi1001]line1" << "line2" << "[rgbi0101]line3" << std::endl;
    return 0;
}

int StartTwice(const std::vector<std::string>&)
{
    tav::StartFastDelayedConsole();
    tav::StartFastDelayedConsole();
    Report("writers=" + std::to_string(CountThreadsNamed("FastDelayCons")));
    try
    {
        tav::GetFastDelayedConsole().Start();
        Report("second start accepted");
    }
    catch (const std::runtime_error& error)
    {
        Report(std::string("error=") + error.what());
    }
    return 0;
}

int TwoParts(const std::vector<std::string>&)
{
    tav::StartFastDelayedConsole();
    Log() << "first part, ";
    // Long enough for the writer thread to print anything it holds.
    Sleep(300);
    std::fputs("<MARK>\n", stdout);
    std::fflush(stdout);
    Log() << "second part" << std::endl;
    return 0;
}

int Lines(const std::vector<std::string>& args)
{
    const long count = std::stol(args.at(0));
    tav::StartFastDelayedConsole();
    for (long i = 1; i <= count; ++i)
        Log() << ("message " + std::to_string(i) + "\n");
    return 0;
}

// A long sentence, then a wait for the pending count to drop; reports whether
// its last line is in the file standard output goes to (the argument) by then.
int Pending(const std::vector<std::string>& args)
{
    tav::StartFastDelayedConsole();
    tav::FastDelayedConsole& console = tav::GetFastDelayedConsole();
    // Each line also goes to the console log file: printing them takes the
    // writer long enough for a look in the middle to find the text cut short.
    const int count = 2000;
    for (int i = 0; i < count; ++i)
    {
        tav::FastDelayedConsole::ConsoleLine line;
        line.text = "pending line " + std::to_string(i) + "\n";
        line.noLineEnd = i + 1 < count;
        console.Push(line);
    }
    while (console.PendingSentences() > 0)
        std::this_thread::yield();
    std::ifstream out(args.at(0), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    const std::string last = "pending line " + std::to_string(count - 1) + "\n";
    Report(std::string("printed=") + (text.find(last) != std::string::npos ? "1" : "0"));
    return 0;
}

// One statement per case; the clock readings around it go to standard error.
int Tags(const std::vector<std::string>& args)
{
    const std::map<std::string, std::function<void()>> cases = {
        {"stamp", [] { Log() << "[log] word" << std::endl; }},
        {"middle", [] { Log() << "before [log] after" << std::endl; }},
        {"col2", [] { Log() << "[col2]indented" << std::endl; }},
        {"col0", [] { Log() << "[col0]plain" << std::endl; }},
        {"rgbi0110", [] { Log() << "[rgbi0110]cyan" << std::endl; }},
        {"rgbi1110", [] { Log() << "[rgbi1110]white" << std::endl; }},
        {"rgbi2000", [] { Log() << "[rgbi2000]red" << std::endl; }},
        {"short", [] { Log() << "cut [rgbi01" << std::endl; }},
        {"twolog", [] { Log() << "[log]a[log]b" << std::endl; }},
        {"withstamp", [] { Log().WriteLineWithTimestamp("[rgbi1001] Warning: two\nlines"); }},
    };
    tav::StartFastDelayedConsole();
    const long long before = ClockTicks();
    cases.at(args.at(0))();
    const long long after = ClockTicks();
    Report("before=" + std::to_string(before));
    Report("after=" + std::to_string(after));
    return 0;
}

// --- logger construction ---------------------------------------------------

int Instance8(const std::vector<std::string>& args)
{
    if (!args.empty() && args[0] == "deletedcwd")
    {
        const std::string folder = args.at(1);
        std::filesystem::create_directories(folder);
        if (chdir(folder.c_str()) != 0)
            return 3;
        std::filesystem::remove(folder);
        unsetenv("TAV_LOG_FILES_DIR");
    }
    std::atomic<int> arrived{0};
    std::vector<ConsoleOutputLogger*> got(8, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
    {
        threads.emplace_back([&, i] {
            ++arrived;
            while (arrived < 8)
            {
            }
            got[i] = ConsoleOutputLogger::Instance();
        });
    }
    for (auto& thread : threads)
        thread.join();
    bool same = got[0] != nullptr;
    for (auto* logger : got)
        same = same && logger == got[0];
    Report(same ? "same" : "different");
    Report("folder=" + got[0]->ConsoleOutputFolder());
    // The logger must still work after such a start.
    Log() << "[log] still logging" << std::endl;
    return 0;
}

int Flush(const std::vector<std::string>&)
{
    Log().Flush();
    Report("folder=" + Log().ConsoleOutputFolder());
    return 0;
}

// --- trace logs ------------------------------------------------------------

void Recurse(int depth, int max)
{
    Scope scope("tav::Nested" + std::to_string(depth));
    if (depth < max)
        Recurse(depth + 1, max);
}

int Trace(const std::vector<std::string>& args)
{
    LoadConfig();
    Report("tid=" + std::to_string(tav::CurrentThreadId()));
    const std::string what = args.at(0);
    Report("before=" + std::to_string(ClockTicks()));
    if (what == "levels")
    {
        Scope outer("tav::api::QurenFactory::AttachFileCamera");
        TarveskoLogger inner(12);
        Report("enabled10=" + std::to_string(outer.record.IsEnabled()));
        Report("enabled12=" + std::to_string(inner.IsEnabled()));
    }
    else if (what == "two")
    {
        {
            Scope first("tav::api::QurenFactory::AttachFileCamera");
        }
        {
            Scope second("tav::Holder<std::vector<int>>::Get");
        }
    }
    else if (what == "parts")
    {
        Scope scope("tav::api::Quren::Long");
        for (int i = 0; i < 10; ++i)
            scope.record.WriteMessage("message " + std::to_string(i));
    }
    else if (what == "nest16")
    {
        Recurse(1, 16);
    }
    else if (what == "message3")
    {
        Scope scope("tav::api::Quren::Message");
        scope.record.WriteMessage("one\ntwo\nthree\n");
        scope.record.WriteMessage("");
    }
    else if (what == "sleep")
    {
        Scope scope("tav::api::Quren::Sleep");
        Sleep(30);
    }
    else if (what == "longlived")
    {
        // Held by an object that is never destroyed, like the factory tools.
        static Scope* const held =
            new Scope("tav::api::QurenFactoryTools::QurenFactoryTools", 10, "QurenFactory Internal Logger");
        (void)held;
        Scope call("tav::api::QurenFactory::GetVersion");
        Log() << "inside" << std::endl;
    }
    else if (what == "registry")
    {
        // The write-version registry's own trace records: one for reaching
        // the manager, one for each look-up in a thread's table.
        using tav::Interprocess::BoostSerializable;
        BoostSerializable::VersionManager* manager = BoostSerializable::GetWriteSerializeVersionManager();
        auto table = std::make_shared<BoostSerializable::VersionManager::Table>();
        (*table)["QurenCapturingSettingsInternal"] = 2;
        {
            std::lock_guard<std::mutex> lock(manager->Mutex);
            manager->Tables[tav::CurrentThreadId()] = table;
        }
        std::ostringstream address;
        address << static_cast<const void*>(table.get());
        Report("table=" + address.str());
        Report("version=" + std::to_string(manager->GetVersion(tav::api::QurenCapturingSettingsInternal())));
    }
    else if (what == "tavc")
    {
        Scope scope("tav::api::Quren::Console");
        Log() << "[log] first" << std::endl;
        Log() << "[col1]second" << " piece" << std::endl;
        Log() << "multi\nline" << std::endl;
    }
    Report("after=" + std::to_string(ClockTicks()));
    return 0;
}

// Another process's trace: keeps a scope open until the stop file appears.
int HoldTrace(const std::vector<std::string>& args)
{
    LoadConfig();
    Scope scope("tav::api::Quren::Hold");
    Report("ready");
    while (!std::filesystem::exists(args.at(0)))
        Sleep(5);
    return 0;
}

// --- process end -----------------------------------------------------------

int ExitRace(const std::vector<std::string>&)
{
    LoadConfig();
    tav::StartFastDelayedConsole();
    for (int t = 0; t < 6; ++t)
    {
        std::thread([t] {
            for (long i = 0;; ++i)
            {
                Scope scope("tav::api::Quren::Busy");
                Log() << "[log] thread " << t << " message " << i << std::endl;
                // Keeps the backlog that process end prints short.
                if (i % 64 == 63)
                    Sleep(1);
            }
        }).detach();
    }
    Sleep(10);
    return 0;
}

int Stress(const std::vector<std::string>& args)
{
    const int threads = 8;
    const int messages = args.empty() ? 10000 : std::stoi(args[0]);
    LoadConfig();
    tav::StartFastDelayedConsole();
    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
    {
        workers.emplace_back([&, t] {
            Scope scope("tav::api::Quren::Stress");
            for (int i = 0; i < messages; ++i)
            {
                Log() << ("T" + std::to_string(t) + " M" + std::to_string(i) + " end\n");
                if (i == messages / 2)
                    ++done;
            }
        });
    }
    while (done < threads / 2)
        std::this_thread::yield();
    Report("reload=" + std::to_string(tav::ConfigureLoggerServer("")));
    for (auto& worker : workers)
        worker.join();
    return 0;
}

// --- old logs --------------------------------------------------------------

int Rename(const std::vector<std::string>& args)
{
    tav::StartFastDelayedConsole();
    tav::RenameOldLogs(args.at(0), args.at(1), {"Logs", "ConsoleOutput"});
    return 0;
}

// Waits until the remover's worker has ended: the process is back to the
// threads it had before.
void WaitForThreadCount(int count)
{
    while (CountThreads() > count)
        Sleep(2);
}

int Remover(const std::vector<std::string>& args)
{
    tav::StartFastDelayedConsole();
    const int baseline = CountThreads();
    {
        tav::OldLogRemover remover(args.at(0), std::stoull(args.at(1)));
        WaitForThreadCount(baseline);
    }
    return 0;
}

int RemoverStop(const std::vector<std::string>& args)
{
    const std::string folder = args.at(0);
    const auto count = [&] {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
        {
            (void)entry;
            ++n;
        }
        return n;
    };
    const int before = count();
    {
        tav::OldLogRemover remover(folder, 0);
        while (count() == before)
        {
        }
    }
    const int atReturn = count();
    Sleep(200);
    Report("before=" + std::to_string(before));
    Report("atreturn=" + std::to_string(atReturn));
    Report("later=" + std::to_string(count()));
    return 0;
}

// --- committed writer ------------------------------------------------------

int Refuse(const std::vector<std::string>& args)
{
    tav::StartFastDelayedConsole();
    tav::CommittedFileWriter writer(args.at(0), true);
    const std::string first = writer.GetIntermediatePath(false);
    const std::string second = writer.GetIntermediatePath(false);
    Report("first=" + first);
    Report("second=" + second);
    return 0;
}

// Reads the file until the stop file appears; reports reads that are not
// one of the two complete versions. "ready" follows the first read, so that
// a stop file made at once still finds one read done.
int ReadLoop(const std::vector<std::string>& args)
{
    const std::string path = args.at(0);
    const std::string stop = args.at(1);
    const std::string a(std::stoul(args.at(2)), 'a');
    const std::string b(std::stoul(args.at(3)), 'b');
    long reads = 0;
    long bad = 0;
    for (bool first = true;; first = false)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in.is_open())
            ++bad;
        else
        {
            const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ++reads;
            if (content != a && content != b)
                ++bad;
        }
        if (first)
        {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        }
        if (std::filesystem::exists(stop))
            break;
    }
    Report("reads=" + std::to_string(reads));
    Report("bad=" + std::to_string(bad));
    return 0;
}

// --- configuration ---------------------------------------------------------

void ReportServer()
{
    const auto server = tav::TarveskoLoggerServer::Instance();
    Report("level=" + std::to_string(server->Level()));
    Report("limit=" + std::to_string(server->OldLogSizeLimit()));
    Report("parts=" + std::to_string(server->PartsKept()));
    Report("lines=" + std::to_string(server->LinesPerPart()));
    Report("ready=" + std::to_string(server->FoldersReady()));
    Report("run=" + server->RunFolder());
    TarveskoLogger probe(10);
    Report("enabled10=" + std::to_string(probe.IsEnabled()));
}

// Loads each named configuration file in turn ("-" for the default one).
int Config(const std::vector<std::string>& args)
{
    auto paths = args;
    if (!paths.empty() && paths.front() == "+console")
    {
        tav::StartFastDelayedConsole();
        paths.erase(paths.begin());
    }
    for (const auto& path : paths)
        Report("config=" + std::to_string(tav::ConfigureLoggerServer(path == "-" ? std::string() : path)));
    ReportServer();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::map<std::string, int (*)(const std::vector<std::string>&)> scenarios = {
        {"road", Road},
        {"colours", Colours},
        {"start2", StartTwice},
        {"twoparts", TwoParts},
        {"lines", Lines},
        {"pending", Pending},
        {"tags", Tags},
        {"instance8", Instance8},
        {"flush", Flush},
        {"trace", Trace},
        {"holdtrace", HoldTrace},
        {"exitrace", ExitRace},
        {"stress", Stress},
        {"rename", Rename},
        {"remover", Remover},
        {"removerstop", RemoverStop},
        {"refuse", Refuse},
        {"readloop", ReadLoop},
        {"config", Config},
    };
    if (argc < 2 || !scenarios.count(argv[1]))
    {
        std::fprintf(stderr, "usage: %s <scenario> [arguments]\n", argv[0]);
        return 2;
    }
    return scenarios.at(argv[1])(std::vector<std::string>(argv + 2, argv + argc));
}
