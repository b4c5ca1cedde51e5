#pragma once

// The one connection of the process to the control service. It connects
// lazily: the first call, and the first call after any failure, performs the
// handshake.

#include <quren_api/TavInterprocess2/src/ApiVersion.h>
#include <quren_api/TavInterprocess2/src/Client.h>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

// Status 0 answered, 1 not connected or failed, 2 no answer in time; the
// answer text is empty unless the status is 0.
using ApiCallResult = std::pair<int, std::string>;

class IApiClientIPC
{
public:
    virtual ~IApiClientIPC() = default;
    virtual bool IsConnected() = 0;
    virtual bool Connect(const std::string& handshake, int timeoutMilliseconds) = 0;
    virtual ApiCallResult Call(const std::string& request, int timeoutMilliseconds) = 0;
    virtual bool IsServerRunning() = 0;
};

class ApiClientIPC : public IApiClientIPC
{
public:
    explicit ApiClientIPC(const tav::ApiVersion& version);
    ~ApiClientIPC() override;

    bool IsConnected() override;
    bool Connect(const std::string& handshake, int timeoutMilliseconds) override;
    ApiCallResult Call(const std::string& request, int timeoutMilliseconds) override;
    bool IsServerRunning() override;

    bool ConnectWithHandshake(int timeoutMilliseconds);
    // The handshake text for the version, stamped with the given UTC time.
    static std::string HandshakeText(const tav::ApiVersion& version, std::int64_t unixSeconds);

    // Creates the process-wide client once; callers that arrive meanwhile
    // wait until it is installed.
    static void CreateGlobalInstance();
    // Null until CreateGlobalInstance.
    static IApiClientIPC* GlobalInstance();

private:
    tav::interprocess2::Client client;
    std::mutex connectMutex;
    std::atomic<bool> connected{false};
    tav::ApiVersion version;
};
