#pragma once

// The simulated control service: the ping block, the service's channel, one
// channel pair and one answering worker per client, the request log and the
// fault switches that tests turn on.

#include "SimChannel.h"
#include "SimCommands.h"
#include "SimWire.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

struct Options
{
    std::string serviceName = "quren_api_0";
    std::string logPath;       // request log, one JSON line per event
    std::string answersPath;   // command name -> answer table
    int delayMilliseconds = 0; // added to every answer
    bool wrongId = false;      // answers carry another identifier
    bool shortResponse = false; // answers of 263 bytes
    int reverseBatch = 0;      // answers in reverse order, batches of up to N
    bool neverAnswer = false;
    bool noClientChannels = false;
    bool freePingMutex = false;
    long exitAfterRequests = 0; // exit at the N-th request, unanswered
    std::string exitOnCommand;  // exit at the first request of this command, unanswered
    bool exitMidMessage = false; // exit at the second packet of a message
    Malformation malformation = Malformation::None;
};

class Service
{
public:
    explicit Service(Options options);
    ~Service();

    bool start(std::string& problem);
    // Closes the channels of clients whose process has gone.
    void reapDeadClients();
    // Closes everything and unlinks every name this service made.
    void stop();

    // A line for the request log; "event" names what happened, "monotonic_us"
    // (added here) when.
    void log(nlohmann::json line);
    const Options& options() const { return settings; }

private:
    struct Pending
    {
        std::chrono::steady_clock::time_point due;
        std::uint64_t order;
        std::vector<std::vector<char>> packets;
    };
    struct ClientState
    {
        std::string name;
        Link link;
        Reassembler reassembler;
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Request> incoming;
        std::vector<Pending> scheduled;
        std::vector<Pending> held; // reverse order: answers kept back
        std::chrono::steady_clock::time_point lastArrival;
        std::uint64_t order = 0;
        std::int32_t sequence = 0;
        bool stopping = false;
        // Who is answering or sending right now, under mutex: the reader
        // thread answers a request with nothing before it itself, the worker
        // everything else; never both at once.
        bool readerBusy = false;
        // The reader thread's response, kept between requests.
        std::string response;
        bool workerBusy = false;
        std::atomic<bool> cancel{false};
        std::thread worker;
    };

    void clearStaleNames();
    bool createPingBlock(std::string& problem);
    bool onServicePacket(const char* packet, std::uint64_t size);
    void onControl(const ControlPacket& packet, const std::vector<char>& raw);
    bool onClientPacket(ClientState& client, const char* packet, std::uint64_t size);
    void work(ClientState& client);
    bool answer(ClientState& client, const Request& request, Pending& pending);
    // The response to a request into `response` and when it is due; false
    // when the request gets no answer.
    bool respond(ClientState& client, const Request& request, std::string& response,
                 std::chrono::steady_clock::time_point& due);
    void closeClient(const std::shared_ptr<ClientState>& client, bool unlinkNames);

    Options settings;
    std::map<std::string, CommandAnswer> table;
    Link serviceLink;
    Reassembler serviceReassembler;
    std::mutex clientsMutex;
    std::map<std::string, std::shared_ptr<ClientState>> clients;
    std::atomic<long> requestCount{0};
    std::mutex logMutex;
    std::ofstream logFile;
    ipc::Mapping pingMapping;
    void* pingView = nullptr;
    std::uint64_t pingViewSize = 0;
    ipc::MutexHandle* pingMutex = nullptr;
    bool started = false;
};

} // namespace sim
