#pragma once

// Starts the simulated control service for one test and stops it again.
// Start waits for its ready line (bounded); the destructor stops it with
// SIGTERM, so that it removes its names.

#include <ipc/ipc.h>

#include <gtest/gtest.h>

#include <TestWaits.h>

#include <json/reader.h>
#include <json/value.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quren_test {

// The service's names are fixed; test processes that run on one machine at
// the same time (other build trees, ctest -j) keep them apart with a scope of
// their own, set before anything opens a name and inherited by the simulator.
inline std::string ProcessScope()
{
    std::uint32_t hash = 2166136261u;
    for (const char c : std::string(ORVO_TEST_BINARY_DIR) + "/" + std::to_string(getpid()))
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char text[16];
    std::snprintf(text, sizeof text, "t%08x", hash);
    return text;
}

// No later run shares the scope, so none would clear what a killed service
// left under it: the process removes its scope's names when it ends.
class ScopeCleanup
{
public:
    ScopeCleanup() : owner(getpid()), owns(std::getenv(ipc::kScopeVariable) == nullptr)
    {
        if (owns)
            setenv(ipc::kScopeVariable, ProcessScope().c_str(), 1);
    }
    ~ScopeCleanup()
    {
        // A forked child that ends through exit() is not the scope's owner.
        if (!owns || getpid() != owner)
            return;
        for (const ipc::ObjectEntry& entry : ipc::ListObjects())
        {
            if (entry.kind == ipc::ObjectKind::Semaphore)
                ipc::UnlinkSemaphore(entry.name);
            else
                ipc::UnlinkMapping(entry.name);
        }
    }
    ScopeCleanup(const ScopeCleanup&) = delete;
    ScopeCleanup& operator=(const ScopeCleanup&) = delete;

private:
    pid_t owner;
    bool owns;
};
inline ScopeCleanup processScope;

class ServiceSimulator
{
public:
    // folder: where the request log, the answer table and the output go.
    explicit ServiceSimulator(std::string folder) : dir(std::move(folder)) {}
    ~ServiceSimulator() { Stop(SIGTERM); }
    ServiceSimulator(const ServiceSimulator&) = delete;
    ServiceSimulator& operator=(const ServiceSimulator&) = delete;

    // answers: the JSON text of the answer table, or empty for none.
    bool Start(const std::vector<std::string>& switches = {}, const std::string& answers = std::string())
    {
        ++runs;
        std::vector<std::string> args{QUREN_SIM_PROGRAM, "--log", LogPath()};
        if (!answers.empty())
        {
            const std::string table = dir + "/answers.json";
            std::ofstream(table, std::ios::binary | std::ios::trunc) << answers;
            args.push_back("--answers");
            args.push_back(table);
        }
        args.insert(args.end(), switches.begin(), switches.end());
        const std::string out = OutPath();
        const std::string err = dir + "/sim" + std::to_string(runs) + ".err";
        // An earlier simulator in this folder may have left its ready line
        // under the same name: it must not pass for this one's.
        std::ofstream(out, std::ios::trunc).close();
        std::ofstream(err, std::ios::trunc).close();
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        child = fork();
        if (child == 0)
        {
            FILE* o = std::fopen(out.c_str(), "w");
            FILE* e = std::fopen(err.c_str(), "w");
            if (o)
                dup2(fileno(o), STDOUT_FILENO);
            if (e)
                dup2(fileno(e), STDERR_FILENO);
            execve(argv[0], argv.data(), environ);
            _exit(127);
        }
        const std::string ready = "qurencontrol_sim ready pid=" + std::to_string(child) + "\n";
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until)
        {
            if (Read(out).find(ready) != std::string::npos)
                return true;
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child)
            {
                child = -1;
                ADD_FAILURE() << "the simulator ended at start: " << Read(err);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "no ready line from the simulator within 30 s: " << Read(err);
        Stop(SIGKILL);
        return false;
    }

    // Sends the signal and waits for the process; the raw wait status.
    int Stop(int signal = SIGTERM)
    {
        if (child <= 0)
            return -1;
        kill(child, signal);
        int status = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (waitpid(child, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > until)
            {
                ADD_FAILURE() << "the simulator did not stop";
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        child = -1;
        return status;
    }

    // Waits for a simulator that ends by itself (a fault switch); the raw status.
    int WaitExit(int seconds = 30, test_waits::Place where = {})
    {
        int status = -1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (child > 0 && waitpid(child, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > until)
            {
                test_waits::RanOut(where, seconds * 1000LL);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        child = -1;
        return status;
    }

    pid_t Pid() const { return child; }
    std::string LogPath() const { return dir + "/requests.jsonl"; }
    std::string OutPath() const { return dir + "/sim" + std::to_string(runs) + ".out"; }

    // The request log's lines of one event kind ("control", "request", ...),
    // or every line for an empty kind.
    std::vector<Json::Value> Events(const std::string& event) const
    {
        std::vector<Json::Value> found;
        std::istringstream text(Read(LogPath()));
        std::string line;
        while (std::getline(text, line))
        {
            Json::Value value;
            std::string errors;
            Json::CharReaderBuilder builder;
            std::istringstream in(line);
            if (Json::parseFromStream(builder, in, &value, &errors) &&
                (event.empty() || value["event"].asString() == event))
                found.push_back(value);
        }
        return found;
    }

    // The connects in the request log. A connect packet that the service
    // leaves untaken for a second is sent again, the same bytes, before its
    // client sends anything else: such a copy is no connect of its own.
    std::size_t Connects() const
    {
        std::size_t connects = 0;
        std::map<std::string, std::string> lastPacket; // per client; empty after a request
        for (const Json::Value& value : Events(std::string()))
        {
            const std::string kind = value["event"].asString();
            std::string& last = lastPacket[value["client"].asString()];
            if (kind == "control")
            {
                const std::string packet = value["packet_base64"].asString();
                if (value["action"].asInt() == 0 && packet != last)
                    ++connects;
                last = packet;
            }
            else if (kind == "request")
                last.clear();
        }
        return connects;
    }

    // Waits until the log holds at least count events of the kind.
    [[nodiscard]] bool WaitEvents(const std::string& event, std::size_t count, int milliseconds = 30000,
                                  test_waits::Place where = {}) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (Events(event).size() < count)
        {
            if (std::chrono::steady_clock::now() > until)
            {
                test_waits::RanOut(where, milliseconds);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string dir;
    pid_t child = -1;
    int runs = 0;
};

} // namespace quren_test
