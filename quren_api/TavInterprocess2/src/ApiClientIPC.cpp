/*
 * Keeps the process's single client of the control service, which talks to it over shared memory.
 * Call connects on demand under connectMutex with a JSON handshake carrying the API version and
 * the current UTC time, then waits for the answer in one-second slices. Any failure or missed
 * answer clears the connected flag, so the next Call runs the handshake again. The process-wide
 * instance sits in a function-local static, is created once through std::call_once, and is deleted
 * with the statics at exit.
 */
#include <quren_api/TavInterprocess2/src/ApiClientIPC.h>

#include <quren_api/TavInterprocess2/src/SharedMemoryConnector.h>
#include <quren_api/diagnostics/ProcessHelpers.h>

#include <json/value.h>
#include <json/writer.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <sstream>

namespace {

// The service's fixed channel name; each client registers under its own name, built in Connect.
const char* const kServerName = "quren_api_0";
// Bounds each lazy reconnect made inside Call.
constexpr int kHandshakeMilliseconds = 10000;
// Some commands wait for days (a hardware trigger); a service that died
// meanwhile, or was started again, is noticed within one slice.
constexpr std::int64_t kWaitSliceMilliseconds = 1000;

// Unloading clears the pointer before the client is destroyed, so that a
// second release finds nothing.
struct GlobalClient
{
    // Atomic so that GlobalInstance can read the pointer without a lock while unloading swaps it
    // out.
    std::atomic<IApiClientIPC*> client{nullptr};
    ~GlobalClient()
    {
        IApiClientIPC* held = client.exchange(nullptr);
        delete held;
    }
};

GlobalClient& Global()
{
    // A function-local static is built on first use, so no other static's start-up order matters.
    static GlobalClient global;
    return global;
}

std::once_flag globalOnce;

} // namespace

ApiClientIPC::ApiClientIPC(const tav::ApiVersion& apiVersion)
    : client(std::make_shared<tav::interprocess2::SharedMemoryConnectorCreator>()), version(apiVersion)
{
}

ApiClientIPC::~ApiClientIPC() = default;

bool ApiClientIPC::IsConnected()
{
    return connected.load();
}

bool ApiClientIPC::Connect(const std::string& handshake, int timeoutMilliseconds)
{
    // The process id keeps each process's channel distinct: process 4242 registers as
    // "quren_api_4242".
    const std::string own = "quren_api_" + std::to_string(tav::CurrentProcessId());
    connected = client.connect(own, kServerName, handshake, timeoutMilliseconds);
    return connected.load();
}

std::string ApiClientIPC::HandshakeText(const tav::ApiVersion& apiVersion, std::int64_t unixSeconds)
{
    const std::time_t seconds = static_cast<std::time_t>(unixSeconds);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char time[64] = {};
    // "%FT%TZ" gives an ISO 8601 UTC stamp: 0 seconds becomes "1970-01-01T00:00:00Z". The 64-byte
    // buffer holds it with room to spare.
    std::strftime(time, sizeof time, "%FT%TZ", &utc);

    Json::Value handshake(Json::objectValue);
    handshake["api_version"] = apiVersion.ToString(false, 0);
    handshake["api_version_sem"] = apiVersion.ToSemanticString(true, true);
    handshake["connection_time_request"] = std::string(time);
    std::ostringstream text;
    Json::StyledStreamWriter writer("\t");
    writer.write(text, handshake);
    return text.str();
}

bool ApiClientIPC::ConnectWithHandshake(int timeoutMilliseconds)
{
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    return Connect(HandshakeText(version, now), timeoutMilliseconds);
}

ApiCallResult ApiClientIPC::Call(const std::string& request, int timeoutMilliseconds)
{
    // Nothing sent on a connection whose service has gone since (killed, or
    // stopped) gets an answer. With no service running the call fails at
    // once; one started since under the same name gets a new connection.
    if (connected.load() && client.isPeerGone())
    {
        // The flag is cleared first, so even when the service is found running, the code below
        // reconnects.
        connected = false;
        if (!IsServerRunning())
            return {1, std::string()};
    }
    if (!connected.load())
    {
        std::lock_guard<std::mutex> lock(connectMutex);
        // Checked again under the lock because another thread may have connected while this one
        // waited.
        if (!connected.load())
            ConnectWithHandshake(kHandshakeMilliseconds);
        if (!connected.load())
            return {1, std::string()};
    }

    std::future<tav::interprocess2::Response> future = client.call(request, timeoutMilliseconds);
    bool ready = false;
    // A negative timeout polls once without waiting; an answer that is not ready yet yields status
    // 2.
    if (timeoutMilliseconds < 0)
        ready = future.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    else
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
        for (;;)
        {
            const auto now = std::chrono::steady_clock::now();
            // The wait is cut into slices: a 2500 ms timeout waits 1000, 1000, then 500 ms. The
            // max with zero keeps an overshot remainder from becoming a negative wait.
            const auto slice = std::min<std::chrono::steady_clock::duration>(
                deadline - now, std::chrono::milliseconds(kWaitSliceMilliseconds));
            if (future.wait_for(std::max<std::chrono::steady_clock::duration>(slice, {})) ==
                std::future_status::ready)
            {
                ready = true;
                break;
            }
            // Stops early once the peer is no longer alive, instead of waiting out a timeout that
            // may last days.
            if (std::chrono::steady_clock::now() >= deadline || !client.isPeerAlive())
                break;
        }
    }
    if (!ready)
    {
        // Dropping the connection makes the next Call perform a fresh handshake.
        connected = false;
        return {2, std::string()};
    }
    tav::interprocess2::Response response = future.get();
    if (response.status == tav::interprocess2::Response::Answered)
        return {0, std::move(response.data)};
    connected = false;
    // Only NoAnswer maps to the timeout status 2; every other unanswered status counts as a
    // failure, 1.
    return {response.status == tav::interprocess2::Response::NoAnswer ? 2 : 1, std::string()};
}

bool ApiClientIPC::IsServerRunning()
{
    return client.isServerAlive(kServerName);
}

void ApiClientIPC::CreateGlobalInstance()
{
    std::call_once(globalOnce, [] {
        // Normally exchanges with null; any previous client is deleted. call_once makes concurrent
        // callers wait until the pointer is installed.
        IApiClientIPC* previous = Global().client.exchange(new ApiClientIPC(tav::api::MakeApiVersion()));
        delete previous;
    });
}

IApiClientIPC* ApiClientIPC::GlobalInstance()
{
    // Null before CreateGlobalInstance and again after unloading has cleared it.
    return Global().client.load();
}
