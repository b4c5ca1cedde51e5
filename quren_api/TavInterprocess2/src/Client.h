#pragma once

// The request client: announces itself to the control service on the
// service's channel, then sends requests on its own data connector and
// matches each answer to its waiting caller by identifier.

#include <quren_api/TavInterprocess2/src/NetworkConnector.h>

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class LockedSharedMemory;

namespace tav::interprocess2 {

struct Response
{
    // 0 answered; 1 not sent; 2 no answer in time, or dropped by disconnect.
    enum Status : std::int32_t { Answered = 0, NotSent = 1, NoAnswer = 2 };

    std::uint64_t requestId = 0;
    std::int32_t status = Answered;
    std::string data;
};

struct PendingRequest
{
    std::promise<Response> promise;
    std::int64_t deadline = 0; // steady clock, whole milliseconds
};

inline constexpr std::size_t kMessageHeaderSize = 264;
inline constexpr std::size_t kControlPacketHeaderSize = 1024;
inline constexpr std::size_t kMaxClientNameLength = 128;
inline constexpr std::uint32_t kServiceMark = 0x74617673;
inline constexpr std::uint32_t kClientMark = 0x636C6E74;

class Client
{
public:
    explicit Client(std::shared_ptr<INetworkConnectorCreator> creator);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connect(const std::string& ownName, const std::string& serverName, const std::string& handshake,
                 std::int32_t timeoutMilliseconds);
    std::future<Response> call(const std::string& request, std::int32_t timeoutMilliseconds);
    bool isServerAlive(const std::string& serverName);
    // Whether the service that took the last connect still runs: its own
    // ping block, kept from then on, so that a service started since under
    // the same name does not answer for it. Before any connect, and for a
    // service without a ping block, the server's block by name.
    bool isPeerAlive();
    // True when the service that took the last connect has been seen gone
    // through its own ping block; false before any connect and for a service
    // without a ping block.
    bool isPeerGone();
    void disconnect();
    void sendDisconnect();
    void responseMessageCallback(char* data, std::uint64_t size);
    // The same with the message header apart; the body is moved into the answer.
    void deliverResponse(const char* head, std::uint64_t headSize, std::string& body);

    // The number of requests still waiting for an answer.
    std::size_t pendingCount();

private:
    // Map mutex held by the caller.
    void cleanUpPromises();
    // Copies taken under the name mutex: connect may rename the client while
    // the reader thread and other callers log with the names.
    std::string own();
    std::string server();
    std::shared_ptr<LockedSharedMemory> keptPing();

    std::shared_ptr<INetworkConnectorCreator> connectorCreator;
    std::mutex nameMutex;
    std::string ownName;
    std::string serverName;
    std::unique_ptr<INetworkConnector> dataConnector;
    std::unique_ptr<std::string> pingName;
    // Guards pingName and peerPing: the library client probes from waiting
    // callers too.
    std::mutex pingMutex;
    // The ping block of the service that took the last connect packet.
    std::shared_ptr<LockedSharedMemory> peerPing;
    // One probe of peerPing at a time: a probe holds its mutex for a moment,
    // which another probe would take for a live service.
    std::mutex peerProbeMutex;
    std::mutex sendMutex;
    std::mutex mapMutex;
    std::map<std::uint64_t, PendingRequest> pendingRequests;
};

} // namespace tav::interprocess2
