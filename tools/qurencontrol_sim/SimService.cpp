#include "SimService.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <iostream>

namespace sim {
namespace {

constexpr std::uint64_t kPingBlockSize = 256;
// A client's reader takes each packet at once; a busy machine may keep it
// from running for a while. Waits end early when the client is closed.
constexpr std::int32_t kPacketWriteMilliseconds = 30000;
// How long a held ping mutex is given to come free before a start is
// refused: with the service's mark in the block, and in all (the reasons at
// OtherServiceHolds).
constexpr std::int32_t kServiceMarkMilliseconds = 500;
constexpr std::int32_t kOtherServiceMilliseconds = 10000;
// An identifier no client has used yet, for the wrong-identifier switch.
constexpr std::uint64_t kWrongIdOffset = 1ull << 40;
constexpr auto kReverseIdle = std::chrono::milliseconds(50);

std::string Local(const std::string& name)
{
    return std::string(ipc::kLocalPrefix) + name;
}

// A zombie still answers kill(pid, 0); its state letter says it is gone.
bool ProcessAlive(std::uint64_t pid)
{
    if (pid == 0 || pid > static_cast<std::uint64_t>(INT32_MAX))
        return false;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const std::size_t close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size())
        return text[close + 2] != 'Z' && text[close + 2] != 'X';
    return true;
}

// The channel or block name behind an object name, without suffixes.
std::string BaseName(std::string name)
{
    for (const char* suffix : {"_Empty", "_Full", "_mtx"})
    {
        const std::size_t length = std::strlen(suffix);
        if (name.size() > length && name.compare(name.size() - length, length, suffix) == 0)
            return name.substr(0, name.size() - length);
    }
    return name;
}

// The first word of a ping block; 0 when there is none.
std::uint32_t PingMark(const std::string& block)
{
    std::uint32_t word = 0;
    ipc::Mapping mapping;
    if (!ipc::OpenMapping(Local(block), mapping))
        return word;
    if (void* view = ipc::MapView(mapping, sizeof word))
    {
        std::memcpy(&word, view, sizeof word);
        ipc::UnmapView(view, sizeof word);
    }
    ipc::CloseMapping(mapping);
    return word;
}

// Whether a live service holds the ping mutex of the service's name, and so
// owns the fixed names. A service takes it before it writes its mark into
// the block and holds it until the process ends; when a service is killed,
// the next to take it finds it abandoned. A client's probe holds it too, for
// a few instructions: it takes the mutex, free or abandoned, writes the
// client's mark and lets go. So a mutex held with the service's mark in the
// block is a live service, unless a probe has just taken a killed service's
// mutex and not yet written its mark: half a second lets such a probe go,
// however busy the machine, and is still a prompt refusal for whoever
// started a second service by mistake. Held without the service's mark, the
// holder is a probe that lost its core after writing its mark, or a service
// between taking the mutex and writing its mark: the first lets go soon,
// the second never, and the longer wait tells them apart.
bool OtherServiceHolds(const std::string& service)
{
    ipc::MutexHandle* mutex = ipc::OpenMutex(Local(service + "ping_mtx"));
    if (!mutex)
        return false;
    ipc::WaitResult result = ipc::LockMutex(mutex, kServiceMarkMilliseconds);
    if (result == ipc::WaitResult::TimedOut && PingMark(service + "ping") != kServiceMark)
        result = ipc::LockMutex(mutex, kOtherServiceMilliseconds - kServiceMarkMilliseconds);
    if (result == ipc::WaitResult::Taken || result == ipc::WaitResult::Abandoned)
        ipc::UnlockMutex(mutex);
    ipc::CloseMutex(mutex);
    return result == ipc::WaitResult::TimedOut;
}

void UnlinkObject(const ipc::ObjectEntry& entry)
{
    if (entry.kind == ipc::ObjectKind::Semaphore)
        ipc::UnlinkSemaphore(entry.name);
    else
        ipc::UnlinkMapping(entry.name);
}

void UnlinkPair(const std::string& name)
{
    for (const std::string& channel : {name, name + "R"})
    {
        ipc::UnlinkMapping(Local(channel));
        ipc::UnlinkSemaphore(Local(channel + "_Empty"));
        ipc::UnlinkSemaphore(Local(channel + "_Full"));
    }
}

} // namespace

Service::Service(Options options) : settings(std::move(options)) {}

Service::~Service()
{
    stop();
}

void Service::log(nlohmann::json line)
{
    // Microseconds of CLOCK_MONOTONIC, which every process on the machine
    // reads alike, so that a test can measure a client's pauses between its
    // requests. Taken before the lock: the time of the event, not of a write
    // that waited for another thread's line.
    line["monotonic_us"] = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
    std::lock_guard<std::mutex> lock(logMutex);
    if (!logFile.is_open())
        return;
    logFile << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    logFile.flush();
}

void Service::clearStaleNames()
{
    // Names of an earlier run that died: its own, its frame blocks, and every
    // client pair it made. A client pair outlives its service only as a dead
    // end; a client that still runs reconnects and gets a fresh pair.
    const std::string service = settings.serviceName;
    const std::string frames = "quren_frames_";
    for (const ipc::ObjectEntry& entry : ipc::ListObjects())
    {
        const std::string local = entry.name.substr(std::strlen(ipc::kLocalPrefix));
        const std::string base = BaseName(local);
        std::string channel = base;
        if (!channel.empty() && channel.back() == 'R')
            channel.pop_back();
        const bool own = base == service || base == service + "R" || base == service + "ping" ||
                         local.compare(0, frames.size(), frames) == 0;
        if (own || (IsClientName(channel) && channel != service))
        {
            UnlinkObject(entry);
            if (entry.kind == ipc::ObjectKind::Memory && local.size() > 4 &&
                local.compare(local.size() - 4, 4, "_mtx") == 0)
                ipc::UnlinkMutex(entry.name);
        }
    }
}

bool Service::createPingBlock(std::string& problem)
{
    const std::string name = settings.serviceName + "ping";
    std::uint64_t rounded = 0;
    ipc::RoundToGranularity(kPingBlockSize, rounded);
    if (!ipc::CreateMapping(Local(name), rounded, pingMapping))
    {
        problem = "cannot create the ping block: " + ipc::ErrorText(errno);
        return false;
    }
    pingView = ipc::MapView(pingMapping, rounded);
    pingViewSize = rounded;
    pingMutex = ipc::CreateMutex(Local(name + "_mtx"));
    if (!pingView || !pingMutex)
    {
        problem = "cannot create the ping block's mutex: " + ipc::ErrorText(errno);
        return false;
    }
    if (!settings.freePingMutex)
    {
        // Held for the life of the process: a probe that finds it free, or
        // abandoned by a killed service, knows that nobody serves.
        // A promise, not a condition variable on this stack frame: the
        // waiter may return and free it while the notify is still running.
        std::promise<void> taken;
        std::future<void> done = taken.get_future();
        ipc::MutexHandle* mutex = pingMutex;
        std::thread([mutex, taken = std::move(taken)]() mutable {
            ipc::LockMutex(mutex, -1);
            taken.set_value();
            for (;;)
                pause();
        }).detach();
        done.wait();
    }
    std::memcpy(pingView, &kServiceMark, sizeof kServiceMark);
    return true;
}

bool Service::start(std::string& problem)
{
    if (!settings.logPath.empty())
    {
        logFile.open(settings.logPath, std::ios::out | std::ios::app);
        if (!logFile)
        {
            problem = "cannot write the request log " + settings.logPath;
            return false;
        }
    }
    if (!settings.answersPath.empty() && !LoadAnswerTable(settings.answersPath, table, problem))
        return false;

    if (OtherServiceHolds(settings.serviceName))
    {
        problem = "another service holds " + settings.serviceName + "ping";
        return false;
    }
    clearStaleNames();
    started = true;
    if (!createPingBlock(problem))
        return false;
    if (!serviceLink.open(
            settings.serviceName, [this](const char* packet, std::uint64_t size) { return onServicePacket(packet, size); },
            problem))
        return false;
    return true;
}

bool Service::onServicePacket(const char* packet, std::uint64_t size)
{
    const Reassembler::Result result = serviceReassembler.add(packet, size);
    if (result == Reassembler::Result::Dropped)
    {
        std::cerr << "qurencontrol_sim: dropped on " << settings.serviceName << ": "
                  << serviceReassembler.problem() << std::endl;
        log({{"event", "dropped"}, {"client", settings.serviceName}, {"problem", serviceReassembler.problem()}});
    }
    if (result != Reassembler::Result::Complete)
        return true;
    const std::vector<char>& message = serviceReassembler.message();
    std::string problem;
    std::optional<ControlPacket> control = ParseControlPacket(message, problem);
    // A client is named after its process: no other name may take the
    // service's own channels, or be closed as a dead client's at once.
    if (control && ClientProcessId(control->name) == 0)
    {
        problem = "client name without a process id: " + control->name;
        control.reset();
    }
    if (!control)
    {
        std::cerr << "qurencontrol_sim: control packet dropped: " << problem << std::endl;
        log({{"event", "dropped"}, {"client", settings.serviceName}, {"problem", problem}});
        return true;
    }
    onControl(*control, message);
    return true;
}

void Service::onControl(const ControlPacket& packet, const std::vector<char>& raw)
{
    log({{"event", "control"},
         {"client", packet.name},
         {"action", packet.action},
         {"handshake", packet.handshake},
         {"size", raw.size()},
         {"packet_base64", EncodeBase64(std::string(raw.data(), raw.size()))}});

    std::shared_ptr<ClientState> previous;
    {
        std::lock_guard<std::mutex> lock(clientsMutex);
        const auto found = clients.find(packet.name);
        if (found != clients.end())
        {
            // A client that connects again keeps the pair it has: it opens
            // the names as soon as its packet is sent and may be writing its
            // next request already, which a pair being closed would lose.
            if (packet.action == 0 && !settings.noClientChannels)
                return;
            previous = found->second;
            clients.erase(found);
        }
    }
    if (packet.action == 1)
    {
        if (previous)
            closeClient(previous, true);
        else
            UnlinkPair(packet.name);
        return;
    }
    if (previous)
        closeClient(previous, true);
    if (settings.noClientChannels)
        return;

    auto client = std::make_shared<ClientState>();
    client->name = packet.name;
    ClientState* state = client.get();
    std::string problem;
    if (!client->link.open(
            packet.name, [this, state](const char* data, std::uint64_t size) { return onClientPacket(*state, data, size); },
            problem))
    {
        std::cerr << "qurencontrol_sim: " << problem << std::endl;
        log({{"event", "error"}, {"client", packet.name}, {"problem", problem}});
        return;
    }
    client->worker = std::thread([this, state] { work(*state); });
    std::lock_guard<std::mutex> lock(clientsMutex);
    clients[packet.name] = std::move(client);
}

bool Service::onClientPacket(ClientState& client, const char* packet, std::uint64_t size)
{
    const Reassembler::Result result = client.reassembler.add(packet, size);
    if (result == Reassembler::Result::Dropped)
    {
        std::cerr << "qurencontrol_sim: dropped from " << client.name << ": " << client.reassembler.problem()
                  << std::endl;
        log({{"event", "dropped"}, {"client", client.name}, {"problem", client.reassembler.problem()}});
        return true;
    }
    if (result == Reassembler::Result::Pending)
    {
        if (settings.exitMidMessage && client.reassembler.lastPart() >= 1)
        {
            log({{"event", "exit"}, {"client", client.name}, {"reason", "in the middle of a message"}});
            _exit(3);
        }
        return true;
    }
    std::string problem;
    std::optional<Request> request = ParseRequest(client.reassembler.message(), problem);
    if (!request)
    {
        std::cerr << "qurencontrol_sim: request dropped from " << client.name << ": " << problem << std::endl;
        log({{"event", "dropped"}, {"client", client.name}, {"problem", problem}});
        return true;
    }
    const std::string command = CommandName(request->text);
    log({{"event", "request"},
         {"client", client.name},
         {"id", request->id},
         {"length", request->text.size()},
         {"command", command},
         {"text", request->text}});
    const long count = ++requestCount;
    if (settings.exitAfterRequests > 0 && count >= settings.exitAfterRequests)
    {
        log({{"event", "exit"}, {"client", client.name}, {"reason", "request count"}});
        _exit(3);
    }
    if (!settings.exitOnCommand.empty() && command == settings.exitOnCommand)
    {
        log({{"event", "exit"}, {"client", client.name}, {"reason", "command " + settings.exitOnCommand}});
        _exit(3);
    }
    // A request with nothing before it is answered here, on the reader
    // thread: handing it to the worker would add a wake-up to every round
    // trip. Requests that queue behind others, delayed answers and held-back
    // batches keep going through the worker, which keeps their order.
    bool direct = false;
    {
        std::lock_guard<std::mutex> lock(client.mutex);
        direct = settings.reverseBatch <= 0 && !client.workerBusy && client.incoming.empty() &&
                 client.scheduled.empty() && client.held.empty();
        if (direct)
            client.readerBusy = true;
        else
            client.incoming.push_back(std::move(*request));
    }
    if (!direct)
    {
        client.wake.notify_all();
        return true;
    }
    // The response is built into the client's reused string and, when it is
    // well formed, cut into packets as the channel takes them: a large
    // answer (a reprojection map) costs no fresh pages per request.
    Pending pending;
    const bool answered = respond(client, *request, client.response, pending.due);
    const bool sendNow = answered && pending.due <= std::chrono::steady_clock::now();
    if (answered && !sendNow)
        pending.packets = CutPackets(client.response, client.sequence, settings.malformation);
    if (sendNow)
    {
        const bool sent =
            settings.malformation == Malformation::None
                ? client.link.sendMessage(client.response, client.sequence, kPacketWriteMilliseconds, client.cancel)
                : client.link.send(CutPackets(client.response, client.sequence, settings.malformation),
                                   kPacketWriteMilliseconds, client.cancel);
        if (!sent)
        {
            std::cerr << "qurencontrol_sim: " << client.name << " does not read its answers" << std::endl;
            log({{"event", "error"}, {"client", client.name}, {"problem", "answer not taken"}});
        }
    }
    {
        std::lock_guard<std::mutex> lock(client.mutex);
        client.readerBusy = false;
        if (answered && !sendNow)
        {
            pending.order = client.order++;
            client.lastArrival = std::chrono::steady_clock::now();
            client.scheduled.push_back(std::move(pending));
        }
    }
    client.wake.notify_all();
    return true;
}

bool Service::answer(ClientState& client, const Request& request, Pending& pending)
{
    std::string response;
    if (!respond(client, request, response, pending.due))
        return false;
    pending.packets = CutPackets(response, client.sequence, settings.malformation);
    return true;
}

bool Service::respond(ClientState& client, const Request& request, std::string& response,
                      std::chrono::steady_clock::time_point& due)
{
    const std::string command = CommandName(request.text);
    CommandAnswer reply;
    const auto listed = table.find(command);
    if (listed != table.end())
        reply = listed->second;
    else if (const CommandHandler* handler = command.empty() ? nullptr : FindCommand(command))
    {
        const nlohmann::json root = nlohmann::json::parse(request.text, nullptr, false);
        try
        {
            reply = (*handler)(CommandContext{*this, client.name, command, root.at("request"), root});
        }
        catch (const std::exception& e)
        {
            reply = CommandAnswer{ErrorAnswer(std::string("command failed: ") + e.what())};
        }
    }
    else
        reply.bytes = ErrorAnswer(command.empty() ? "not a request" : "unknown command: " + command);

    if (!reply.answer || settings.neverAnswer)
        return false;
    // What the client is sent, as it reads the JSON part: the text up to the
    // zero byte that starts a binary tail; the length counts the tail too.
    log({{"event", "answer"},
         {"client", client.name},
         {"id", request.id},
         {"length", reply.bytes.size()},
         {"text", reply.bytes.substr(0, reply.bytes.find('\0'))}});
    BuildResponseInto(response, settings.wrongId ? request.id + kWrongIdOffset : request.id, reply.bytes);
    if (settings.shortResponse)
        response.resize(kMessageHeaderSize - 1);
    due = std::chrono::steady_clock::now() +
          std::chrono::milliseconds(std::max(0, reply.delayMilliseconds) + std::max(0, settings.delayMilliseconds));
    return true;
}

void Service::work(ClientState& client)
{
    std::unique_lock<std::mutex> lock(client.mutex);
    auto earlier = [](const Pending& a, const Pending& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    };
    while (!client.stopping)
    {
        // The reader thread is answering a request itself: the channel and
        // the sequence numbers are its until it is done.
        if (client.readerBusy)
        {
            client.wake.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::seconds(1));
            continue;
        }
        while (!client.incoming.empty())
        {
            const Request request = std::move(client.incoming.front());
            client.incoming.pop_front();
            client.workerBusy = true;
            lock.unlock();
            Pending pending;
            const bool answered = answer(client, request, pending);
            lock.lock();
            client.workerBusy = false;
            if (!answered)
                continue;
            pending.order = client.order++;
            client.lastArrival = std::chrono::steady_clock::now();
            (settings.reverseBatch > 0 ? client.held : client.scheduled).push_back(std::move(pending));
        }
        const auto now = std::chrono::steady_clock::now();
        if (!client.held.empty() && (client.held.size() >= static_cast<std::size_t>(settings.reverseBatch) ||
                                     now - client.lastArrival >= kReverseIdle))
        {
            // Later requests first.
            for (auto it = client.held.rbegin(); it != client.held.rend(); ++it)
            {
                it->order = client.order++;
                it->due = std::max(it->due, now);
                client.scheduled.push_back(std::move(*it));
            }
            client.held.clear();
        }
        const auto next = std::min_element(client.scheduled.begin(), client.scheduled.end(), earlier);
        if (next != client.scheduled.end() && next->due <= now)
        {
            Pending pending = std::move(*next);
            client.scheduled.erase(next);
            client.workerBusy = true;
            lock.unlock();
            if (!client.link.send(pending.packets, kPacketWriteMilliseconds, client.cancel))
            {
                std::cerr << "qurencontrol_sim: " << client.name << " does not read its answers" << std::endl;
                log({{"event", "error"}, {"client", client.name}, {"problem", "answer not taken"}});
            }
            lock.lock();
            client.workerBusy = false;
            continue;
        }
        if (!client.incoming.empty())
            continue;
        auto until = now + std::chrono::seconds(1);
        if (next != client.scheduled.end())
            until = std::min(until, next->due);
        if (!client.held.empty())
            until = std::min(until, client.lastArrival + kReverseIdle);
        client.wake.wait_until(lock, until);
    }
}

void Service::closeClient(const std::shared_ptr<ClientState>& client, bool unlinkNames)
{
    {
        std::lock_guard<std::mutex> lock(client->mutex);
        client->stopping = true;
    }
    client->cancel = true;
    client->wake.notify_all();
    // The worker first: it writes into the link's channels.
    if (client->worker.joinable())
        client->worker.join();
    client->link.close();
    if (unlinkNames)
        UnlinkPair(client->name);
}

void Service::reapDeadClients()
{
    std::vector<std::shared_ptr<ClientState>> dead;
    {
        std::lock_guard<std::mutex> lock(clientsMutex);
        for (auto it = clients.begin(); it != clients.end();)
        {
            if (!ProcessAlive(ClientProcessId(it->first)))
            {
                dead.push_back(it->second);
                it = clients.erase(it);
            }
            else
                ++it;
        }
    }
    for (const auto& client : dead)
    {
        log({{"event", "dead"}, {"client", client->name}});
        closeClient(client, true);
    }
}

void Service::stop()
{
    if (!started)
        return;
    started = false;
    // The service link first: no connect may add a client meanwhile.
    serviceLink.close();
    serviceLink.unlink();
    std::map<std::string, std::shared_ptr<ClientState>> all;
    {
        std::lock_guard<std::mutex> lock(clientsMutex);
        all.swap(clients);
    }
    for (auto& [name, client] : all)
        closeClient(client, true);
    const std::string ping = settings.serviceName + "ping";
    ipc::UnlinkMapping(Local(ping));
    ipc::UnlinkMutex(Local(ping + "_mtx"));
    // The holder thread keeps owning the mutex until the process ends.
    if (pingMutex)
        ipc::CloseMutex(pingMutex);
    pingMutex = nullptr;
    if (pingView)
        ipc::UnmapView(pingView, pingViewSize);
    pingView = nullptr;
    ipc::CloseMapping(pingMapping);
    log({{"event", "stopped"}});
}

} // namespace sim
