#include <quren_api/TavInterprocess2/src/Client.h>

#include <quren_api/TavInterprocess2/src/SharedMemory.h>
#include <quren_api/diagnostics/ConsoleOutputLogger.h>
#include <quren_api/diagnostics/TarveskoLogger.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace tav::interprocess2 {
namespace {

constexpr std::int32_t kControlKind = 2;
constexpr std::int32_t kActionConnect = 0;
constexpr std::int32_t kActionDisconnect = 1;
constexpr std::uint32_t kRequestKind = 1;
constexpr std::size_t kNameOffset = 4;
constexpr std::size_t kActionOffset = 132;
constexpr std::uint64_t kPingBlockSize = 256;
constexpr std::int64_t kDisconnectSendMilliseconds = 1000;
// A service reads its channel in waits of 100 ms and takes a connect packet
// at once. One not taken within this time went into names that nobody reads
// any more (left by a service that died) and is sent again on the names as
// they are then.
constexpr std::int64_t kTakeUpMilliseconds = 1000;
// How often a connect that waits for its packet to be taken asks whether the
// service still runs.
constexpr std::int64_t kTakeUpStepMilliseconds = 100;

// Identifiers are unique in the process, across clients: an answer that
// arrives for an earlier client's request can never complete a new one.
std::atomic<std::uint64_t> nextRequestId{1};

std::int64_t NowMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::future<Response> Ready(std::uint64_t id, std::int32_t status)
{
    std::promise<Response> promise;
    promise.set_value(Response{id, status, std::string()});
    return promise.get_future();
}

void Trace(int line, const char* function, const std::string& text)
{
    tav::TarveskoLogger trace(10);
    if (!trace.IsEnabled())
        return;
    trace.SetFile("Client.cpp");
    trace.SetFunction(function);
    trace.SetLine(line);
    trace.Log(text, 0);
}

// Up to three looks at a ping block: a mutex that is free, or whose owner
// died holding it, means nobody serves; a held mutex with the service's mark,
// or held across all three looks, means the service runs.
bool ProbePing(LockedSharedMemory& block)
{
    for (int check = 0; check < 3; ++check)
    {
        if (block.tryLock())
        {
            std::memcpy(block.view(), &kClientMark, sizeof kClientMark);
            block.unlock();
            return false;
        }
        std::uint32_t word = 0;
        std::memcpy(&word, block.view(), sizeof word);
        if (word == kServiceMark)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(check));
    }
    return true;
}

std::vector<char> ControlPacket(const std::string& name, std::int32_t action, const std::string& handshake)
{
    std::vector<char> packet(kControlPacketHeaderSize + handshake.size(), 0);
    std::memcpy(packet.data(), &kControlKind, sizeof kControlKind);
    std::memcpy(packet.data() + kNameOffset, name.data(), std::min(name.size(), kMaxClientNameLength - 1));
    std::memcpy(packet.data() + kActionOffset, &action, sizeof action);
    if (!handshake.empty())
        std::memcpy(packet.data() + kControlPacketHeaderSize, handshake.data(), handshake.size());
    return packet;
}

} // namespace

Client::Client(std::shared_ptr<INetworkConnectorCreator> creator) : connectorCreator(std::move(creator)) {}

Client::~Client()
{
    disconnect();
}

std::string Client::own()
{
    std::lock_guard<std::mutex> lock(nameMutex);
    return ownName;
}

std::string Client::server()
{
    std::lock_guard<std::mutex> lock(nameMutex);
    return serverName;
}

bool Client::connect(const std::string& own, const std::string& server, const std::string& handshake,
                     std::int32_t timeoutMilliseconds)
{
    {
        std::lock_guard<std::mutex> lock(nameMutex);
        ownName = own;
        serverName = server;
    }
    if (own.size() >= kMaxClientNameLength)
    {
        *ConsoleOutputLogger::Instance() << "[log] Error: Client(" << own << ") reached max name length "
                                         << std::uint64_t{kMaxClientNameLength} << std::endl;
        return false;
    }
    const std::vector<char> packet = ControlPacket(own, kActionConnect, handshake);

    const std::int64_t deadline = NowMilliseconds() + timeoutMilliseconds;
    std::unique_ptr<INetworkConnector> temporary = connectorCreator->Create();
    const std::function<bool()> serviceAlive = [this, &server] { return isServerAlive(server); };
    // The packet counts once the service has taken it: a write only shows
    // that the channel had room, also one left behind by a killed service.
    bool taken = false;
    bool dead = false;
    while (!taken && !dead && NowMilliseconds() < deadline)
    {
        if (temporary->create(server, 1, [](char*, std::uint64_t) {}))
        {
            const std::int64_t until = std::min(deadline, NowMilliseconds() + kTakeUpMilliseconds);
            if (temporary->sendWhile(packet.data(), packet.size(), std::max<std::int64_t>(0, until - NowMilliseconds()),
                                     serviceAlive))
            {
                for (;;)
                {
                    const std::int64_t left = until - NowMilliseconds();
                    taken = temporary->waitTaken(std::clamp<std::int64_t>(left, 0, kTakeUpStepMilliseconds));
                    if (taken || left <= 0)
                        break;
                    if (!serviceAlive())
                    {
                        dead = true;
                        break;
                    }
                }
            }
            // A service whose names are there but which no longer runs
            // will not take a packet, however long the connect waits.
            else
                dead = !serviceAlive();
        }
        temporary->close();
        if (!taken && !dead)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    temporary.reset();
    if (!taken)
    {
        *ConsoleOutputLogger::Instance() << "[log] Error: Client(" << own << ") can't create connector to the server( "
                                         << server << "), or can't send syn packet" << std::endl;
        return false;
    }

    // The service that took the packet is the one this connection answers
    // to; a service started later under the same name is another peer.
    auto ping = std::make_shared<LockedSharedMemory>();
    if (!ping->open(server + "ping", kPingBlockSize))
        ping.reset();
    {
        std::lock_guard<std::mutex> lock(pingMutex);
        peerPing = std::move(ping);
    }

    // The old connector goes first: two readers on one channel would split
    // the answers between them. A call meanwhile finds no connector and
    // fails as not sent rather than writing on a destroyed one.
    std::unique_ptr<INetworkConnector> previous;
    {
        std::lock_guard<std::mutex> lock(sendMutex);
        previous = std::move(dataConnector);
    }
    previous.reset();

    const std::int64_t start = NowMilliseconds();
    std::unique_ptr<INetworkConnector> fresh = connectorCreator->Create();
    for (;;)
    {
        // The answer's text is taken from the connector's buffer, not copied:
        // a reprojection map is some 16 MB.
        if (fresh->createSplit(own, 1, kMessageHeaderSize,
                               [this](const char* head, std::uint64_t headSize, std::string& body) {
                                   deliverResponse(head, headSize, body);
                               }))
        {
            {
                std::lock_guard<std::mutex> lock(sendMutex);
                dataConnector = std::move(fresh);
            }
            *ConsoleOutputLogger::Instance() << "[log] Client(" << own << ") created data connection" << std::endl;
            return true;
        }
        fresh->close();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (NowMilliseconds() >= start + timeoutMilliseconds)
            return false;
    }
}

std::future<Response> Client::call(const std::string& request, std::int32_t timeoutMilliseconds)
{
    {
        std::lock_guard<std::mutex> lock(sendMutex);
        if (!dataConnector)
            return Ready(0, Response::NotSent);
    }
    const std::uint64_t id = nextRequestId.fetch_add(1);
    const std::int64_t deadline = NowMilliseconds() + timeoutMilliseconds;

    std::future<Response> future;
    {
        std::lock_guard<std::mutex> lock(mapMutex);
        PendingRequest& entry = pendingRequests[id];
        entry.promise = std::promise<Response>();
        entry.deadline = deadline;
        future = entry.promise.get_future();
    }

    std::vector<char> message(kMessageHeaderSize + request.size(), 0);
    const std::uint64_t length = request.size();
    std::memcpy(message.data(), &kRequestKind, sizeof kRequestKind);
    std::memcpy(message.data() + 8, &id, sizeof id);
    std::memcpy(message.data() + 16, &length, sizeof length);
    if (!request.empty())
        std::memcpy(message.data() + kMessageHeaderSize, request.data(), request.size());

    bool sent = false;
    {
        std::lock_guard<std::mutex> lock(sendMutex);
        if (dataConnector)
            sent = dataConnector->sendWhile(message.data(), message.size(), timeoutMilliseconds,
                                            [this] { return isPeerAlive(); });
        Trace(121, "tav::interprocess2::Client::call",
              ConsoleOutputLogger::Format("Client(#) sent request id=# with success=#", own(), id, sent));
    }
    if (sent)
        return future;

    *ConsoleOutputLogger::Instance() << "[log] Warning: Client(" << own() << ") can't send request " << id
                                     << std::endl;
    {
        std::lock_guard<std::mutex> lock(mapMutex);
        pendingRequests.erase(id);
    }
    return Ready(id, Response::NotSent);
}

void Client::responseMessageCallback(char* data, std::uint64_t size)
{
    if (!data || size < kMessageHeaderSize)
    {
        *ConsoleOutputLogger::Instance() << "[log] Error: Client(" << own() << ") Corrupted response" << std::endl;
        return;
    }
    std::string body(data + kMessageHeaderSize, static_cast<std::size_t>(size - kMessageHeaderSize));
    deliverResponse(data, kMessageHeaderSize, body);
}

void Client::deliverResponse(const char* head, std::uint64_t headSize, std::string& body)
{
    if (!head || headSize < kMessageHeaderSize)
    {
        *ConsoleOutputLogger::Instance() << "[log] Error: Client(" << own() << ") Corrupted response" << std::endl;
        return;
    }
    Response response;
    std::memcpy(&response.requestId, head + 8, sizeof response.requestId);
    response.status = Response::Answered;
    response.data = std::move(body);

    std::lock_guard<std::mutex> lock(mapMutex);
    const auto found = pendingRequests.find(response.requestId);
    if (found == pendingRequests.end())
    {
        *ConsoleOutputLogger::Instance() << "[log] Warning: Client(" << own() << ") Response promise for request "
                                         << response.requestId
                                         << " is not available. Maybe response from death client from past."
                                         << std::endl;
    }
    else
    {
        Trace(187, "tav::interprocess2::Client::responseMessageCallback",
              ConsoleOutputLogger::Format("Client(#) received request id=#", own(), response.requestId));
        found->second.promise.set_value(std::move(response));
        pendingRequests.erase(found);
    }
    cleanUpPromises();
}

void Client::cleanUpPromises()
{
    const std::int64_t now = NowMilliseconds();
    for (auto entry = pendingRequests.begin(); entry != pendingRequests.end();)
    {
        if (entry->second.deadline < now)
        {
            Trace(201, "tav::interprocess2::Client::cleanUpPromises",
                  ConsoleOutputLogger::Format("Warning: Client(#) erase request id=# with timeout", own(),
                                              entry->first));
            entry->second.promise.set_value(Response{entry->first, Response::NoAnswer, std::string()});
            entry = pendingRequests.erase(entry);
        }
        else
            ++entry;
    }
}

std::size_t Client::pendingCount()
{
    std::lock_guard<std::mutex> lock(mapMutex);
    return pendingRequests.size();
}

void Client::disconnect()
{
    // Closing the connector joins its reader thread, which may be waiting for
    // the map mutex to deliver an answer: the pending requests are taken out
    // under the mutex and completed, and the connector closed, after it.
    std::map<std::uint64_t, PendingRequest> pending;
    {
        std::lock_guard<std::mutex> lock(mapMutex);
        pending.swap(pendingRequests);
    }
    for (auto& [id, entry] : pending)
        entry.promise.set_value(Response{id, Response::NoAnswer, std::string()});

    std::unique_ptr<INetworkConnector> connector;
    {
        std::lock_guard<std::mutex> lock(sendMutex);
        connector = std::move(dataConnector);
    }
    if (!connector)
        return;
    sendDisconnect();
    connector->close();
}

void Client::sendDisconnect()
{
    std::unique_ptr<INetworkConnector> temporary = connectorCreator->Create();
    if (temporary->create(server(), 1, [](char*, std::uint64_t) {}))
    {
        const std::vector<char> packet = ControlPacket(own(), kActionDisconnect, std::string());
        const std::string name = server();
        temporary->sendWhile(packet.data(), packet.size(), kDisconnectSendMilliseconds,
                             [this, &name] { return isServerAlive(name); });
    }
    temporary->close();
}

bool Client::isServerAlive(const std::string& server)
{
    std::string blockName;
    {
        std::lock_guard<std::mutex> lock(pingMutex);
        if (!pingName)
            pingName = std::make_unique<std::string>(server);
        blockName = *pingName + "ping";
    }
    LockedSharedMemory block;
    if (!block.open(blockName, kPingBlockSize))
        return false;
    const bool alive = ProbePing(block);
    block.close();
    return alive;
}

std::shared_ptr<LockedSharedMemory> Client::keptPing()
{
    std::lock_guard<std::mutex> lock(pingMutex);
    return peerPing;
}

bool Client::isPeerAlive()
{
    const std::shared_ptr<LockedSharedMemory> ping = keptPing();
    if (!ping)
        return isServerAlive(server());
    std::lock_guard<std::mutex> lock(peerProbeMutex);
    return ProbePing(*ping);
}

bool Client::isPeerGone()
{
    const std::shared_ptr<LockedSharedMemory> ping = keptPing();
    if (!ping)
        return false;
    std::lock_guard<std::mutex> lock(peerProbeMutex);
    return !ProbePing(*ping);
}

} // namespace tav::interprocess2
