#pragma once

// The one implementation object behind every factory of the process: the
// device-object list and its locks, the probe spacing, the debug-mode flag,
// the trace scope that decides the API call trace, and the built-in
// dispatcher's installation and release. Made by the first factory, destroyed
// with the library's statics at process exit.

#include <quren_api/QurenAPI/QurenDeviceInformation.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tav {
class TarveskoLogger;
}

namespace tav::api {

class Quren;

class QurenFactoryTools
{
public:
    // The process's object, made on the first call.
    static std::shared_ptr<QurenFactoryTools> Instance();

    QurenFactoryTools();
    ~QurenFactoryTools();
    QurenFactoryTools(const QurenFactoryTools&) = delete;
    QurenFactoryTools& operator=(const QurenFactoryTools&) = delete;

    // Releases the installed synchronization context and clears it.
    void Deinit();
    // True only when another thread holds the internal lock; see the factory.
    bool RemoveQuren(const std::string& hardwareIdentification, bool inTask);
    // The first live object connected to the identification. The references
    // are taken under the list lock and tested after it: a scanner's test
    // may ask the service.
    std::shared_ptr<Quren> FindConnected(const std::string& hardwareIdentification);
    // Registers a new object, reusing the first expired entry.
    void Add(const std::shared_ptr<Quren>& device);
    // The live objects, in list order.
    std::vector<std::shared_ptr<Quren>> LiveDevices();
    // The list's size, expired entries included.
    std::size_t ListSize();

    // The maintenance commands; see the factory.
    QurenMaintenanceResults StartMaintenance(const std::string& hardwareIdentification);
    bool CancelMaintenance();
    // Holding the internal lock: a code equal to the access code switches
    // debug mode and the console writer on.
    void StartConsoleOutput(const std::string& accessCode);
    // "TAV_API_CONSOLE_ACCESS_CODE", or the built-in code when it is unset or
    // empty: an empty code never opens the console.
    static std::string AccessCode();
    // Whether any registered device object still lives, under the list lock.
    bool AnyDeviceAlive();

    std::int64_t ProbeSpacing() const { return probeSpacing; }
    bool DebugMode() const { return debugMode; }

    std::mutex InternalLock;

private:
    std::shared_ptr<TarveskoLogger> internalLogger;
    std::mutex shutdownLock;
    std::mutex listLock;
    std::vector<std::weak_ptr<Quren>> devices;
    std::int64_t probeSpacing = 50;
    // Written once, from false to true; read without a lock.
    std::atomic<bool> debugMode{false};
};

} // namespace tav::api
