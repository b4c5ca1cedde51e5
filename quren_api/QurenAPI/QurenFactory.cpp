/*
 * Builds device handles, connects them through commands sent to the control service, and forwards
 * device-list, file-camera, maintenance and service commands. QurenFactory is a thin front over
 * one process-wide QurenFactoryTools object. That object owns the global synchronization context,
 * keeps weak references to every device the factory created and gates the debug console. Each
 * public call opens a trace scope, and most record an ApiCallTrace whose Leave carries the result.
 * Command failures and exceptions become empty, false or error results instead of propagating.
 * Connecting runs GetDeviceList, then ConnectEntry for a matching entry, which builds the handle
 * through Create and calls Connect on it.
 */
#include <quren_api/QurenAPI/Quren.h>

#include <quren_api/Common/GlobalSynchronizationContext.h>
#include <quren_api/Common/InterprocessTools/DeviceCommands.h>
#include <quren_api/QurenAPI/QurenDispatcher.h>
#include <quren_api/QurenAPI/detail/QurenFactoryTools.h>
#include <quren_api/QurenAPI/detail/TraceScope.h>
#include <quren_api/TavInterprocess2/src/ApiClientIPC.h>
#include <quren_api/TavInterprocess2/src/ApiVersion.h>
#include <quren_api/diagnostics/ApiCallSignatures.h>
#include <quren_api/diagnostics/ApiCallTrace.h>
#include <quren_api/diagnostics/ConsoleOutputLogger.h>
#include <quren_api/diagnostics/CrashReporter.h>
#include <quren_api/diagnostics/FastDelayedConsole.h>
#include <quren_api/diagnostics/GlobalConfiguration.h>
#include <quren_api/diagnostics/PerformanceTimer.h>
#include <quren_api/diagnostics/ProcessHelpers.h>
#include <quren_api/diagnostics/TarveskoLogger.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <thread>
#include <utility>

namespace tav::api {

namespace {

namespace sig = diag::api::signatures;
using diag::api::ApiCallTrace;

const char* const TRACE_FILE = "QurenFactory.cpp";
// Time limits handed to the command calls; each command below passes the one named for it, and no
// call here converts or checks them.
const uint32_t DEVICE_LIST_TIMEOUT = 10000;
const uint32_t FILE_CAMERA_TIMEOUT = 10000;
const uint32_t CONNECT_TIMEOUT = 60000;
// Pause between the rounds of CreateAndConnect's retry loop, slept with the steady clock.
const int ATTEMPT_PAUSE_MS = 500;
const uint32_t SERVICE_TIMEOUT = 10000;
const uint32_t MAINTENANCE_TIMEOUT = 90000;
const uint32_t REBOOT_TIMEOUT = 30000;
// The console's access code when the setting does not name one.
const char* const DEFAULT_ACCESS_CODE = "Velkt-Ry";
const char* const ACCESS_CODE_VARIABLE = "TAV_API_CONSOLE_ACCESS_CODE";

// The probes of the whole process: the lock they queue on and the steady
// clock's millisecond from which the next one may start (-1: at once).
std::mutex probeLock;
// Written and read only under probeLock, by isQurenControlRunning.
int64_t nextProbeTime = -1;

// Milliseconds of the steady clock, rounded up: a probe's end is never
// counted earlier than it happened, so the spacing is never cut short.
int64_t SteadyMillisecondsUp()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto down = std::chrono::duration_cast<std::chrono::milliseconds>(now);
    // Example: a clock at 1234.5 ms truncates to 1234, which is below the true time, so the
    // function returns 1235; an exact 1234.0 ms stays 1234.
    return down.count() + (down < now ? 1 : 0);
}

// Declares a local object named scope, so a function using the macro can reach it, as
// Create(information) does with scope.Message.
#define TAV_SCOPE(function) detail::TraceScope scope(TRACE_FILE, function, __LINE__)

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    // An unset variable and one set to the empty string both give an empty result, so callers
    // cannot tell the two apart.
    return value ? std::string(value) : std::string();
}

// std::stoi's reading: leading blanks and a sign, then digits up to the first
// other character. Anything else, or a number out of range, keeps the default.
int IntOr(const std::string& text, int fallback)
{
    if (text.empty())
        return fallback;
    try
    {
        return std::stoi(text);
    }
    catch (const std::exception&)
    {
        return fallback;
    }
}

void ConfigureCrashReporting()
{
    const std::string path = Environment("TAV_API_CRASHDUMP_PATH");
    // The dump type and file count fall back to their defaults when the variable is unset, empty
    // or not a number.
    const int dumpType = IntOr(Environment("TAV_API_CRASHDUMP_TYPE"), 4384);
    const int maxCount = IntOr(Environment("TAV_API_CRASHDUMP_FILE_MAXCOUNT"), 5);
    // Reporting stays on for any path, the empty one included, unless IsDisableKeyword accepts the
    // path.
    const bool on = !IsDisableKeyword(path);
    // One reporter for the process, never destroyed: a crash may come at any
    // time until the end.
    static CrashReporter* const reporter = new CrashReporter();
    // Each QurenFactory construction calls this again, so the single reporter is reconfigured from
    // the current environment every time.
    reporter->Configure(FromUtf8Bytes(path), maxCount, dumpType, on ? 1 : 0, false);
}

// The part of an identification before its last "(", or false when it has
// none.
bool PartBeforeParenthesis(const std::string& id, std::string& part)
{
    // rfind takes the last "(", so "A(B)(C)" gives "A(B)" and "AB(1)" gives "AB".
    const std::size_t at = id.rfind('(');
    if (at == std::string::npos)
        return false;
    part = id.substr(0, at);
    return true;
}

} // namespace

// --- the implementation object ---------------------------------------------------------

std::shared_ptr<QurenFactoryTools> QurenFactoryTools::Instance()
{
    // A function-local static: every factory in the process shares this one object, and it lasts
    // until static destruction.
    static std::shared_ptr<QurenFactoryTools> tools = std::make_shared<QurenFactoryTools>();
    return tools;
}

QurenFactoryTools::QurenFactoryTools()
{
    // Logging is configured only when no logger server is active; the call trace is then switched
    // on or off to match the internal logger.
    if (!IsLoggerServerEnabled())
    {
        ConfigureLoggerServer(std::string());
        internalLogger = std::make_shared<TarveskoLogger>(10);
        if (internalLogger->IsEnabled())
        {
            internalLogger->SetFile(TRACE_FILE);
            internalLogger->SetFunction("tav::api::QurenFactoryTools::QurenFactoryTools");
            internalLogger->SetLine(__LINE__);
            internalLogger->Log("QurenFactory Internal Logger", 0);
            diag::api::EnableApiCallTrace();
        }
        else
            diag::api::DisableApiCallTrace();
    }
    TAV_SCOPE("tav::api::QurenFactoryTools::QurenFactoryTools");
    // The dispatcher becomes the global synchronization context; Deinit or
    // SetSynchronizationContext later releases it through Release.
    QurenDispatcher* dispatcher = new QurenDispatcher();
    dispatcher->Init();
    SetGlobalSynchronizationContext(dispatcher);
    // Minimum gap between service probes, read from the configuration key or the environment
    // variable, with a default of 50.
    probeSpacing = GlobalConfiguration::Instance().GetInt("api/isqurencontrolrunning_limitspeed_ms",
                                                          "QUREN_ISQURENCONTROLRUNNING_LIMITSPEED", 50);
}

QurenFactoryTools::~QurenFactoryTools()
{
    {
        TAV_SCOPE("tav::api::QurenFactoryTools::~QurenFactoryTools");
        std::lock_guard<std::mutex> lock(shutdownLock);
        // Deinit runs under shutdownLock; the device list and the logger are dropped only after
        // that lock has been released.
        Deinit();
    }
    devices.clear();
    internalLogger.reset();
}

void QurenFactoryTools::Deinit()
{
    TAV_SCOPE("tav::api::QurenFactoryTools::Deinit");
    if (QurenSynchronizationContext* context = GetGlobalSynchronizationContext())
    {
        // The global pointer is cleared before Release, so the getter no longer returns a context
        // that is being released.
        SetGlobalSynchronizationContext(nullptr);
        context->Release();
    }
}

bool QurenFactoryTools::RemoveQuren(const std::string& hardwareIdentification, bool inTask)
{
    TAV_SCOPE("tav::api::QurenFactoryTools::RemoveQuren");
    // When the lock can be taken at once, nobody holds it: it is released again and the call
    // returns false.
    if (InternalLock.try_lock())
    {
        InternalLock.unlock();
        return false;
    }
    if (inTask)
    {
        // Running inside the spawned task, the call waits until InternalLock is free and then
        // returns false.
        std::lock_guard<std::mutex> wait(InternalLock);
        return false;
    }
    // The outer call reruns itself with inTask set on another thread and blocks on get until that
    // run finishes, then reports true.
    std::async(std::launch::async, [this, hardwareIdentification] { return RemoveQuren(hardwareIdentification, true); })
        .get();
    return true;
}

std::shared_ptr<Quren> QurenFactoryTools::FindConnected(const std::string& hardwareIdentification)
{
    // Works on the LiveDevices snapshot, so isConnected runs with listLock already released.
    for (const std::shared_ptr<Quren>& device : LiveDevices())
        if (device->HardwareIdentification.GetValue() == hardwareIdentification && device->isConnected())
            return device;
    return nullptr;
}

void QurenFactoryTools::Add(const std::shared_ptr<Quren>& device)
{
    std::lock_guard<std::mutex> lock(listLock);
    // The first expired slot is reused before the list grows, so ListSize counts slots, dead ones
    // included, rather than live devices.
    for (std::weak_ptr<Quren>& entry : devices)
    {
        if (entry.expired())
        {
            // Only a weak reference is stored: the factory never keeps a device alive, and its
            // handles do.
            entry = device;
            return;
        }
    }
    devices.push_back(device);
}

std::vector<std::shared_ptr<Quren>> QurenFactoryTools::LiveDevices()
{
    std::vector<std::shared_ptr<Quren>> live;
    std::lock_guard<std::mutex> lock(listLock);
    // The returned shared pointers keep each listed device alive after the lock is released.
    for (const std::weak_ptr<Quren>& entry : devices)
        if (std::shared_ptr<Quren> device = entry.lock())
            live.push_back(std::move(device));
    return live;
}

std::size_t QurenFactoryTools::ListSize()
{
    std::lock_guard<std::mutex> lock(listLock);
    return devices.size();
}

QurenMaintenanceResults QurenFactoryTools::StartMaintenance(const std::string& hardwareIdentification)
{
    TAV_SCOPE("tav::api::QurenFactoryTools::StartMaintenance");
    QurenMaintenanceResults results;
    bool sent = false;
    try
    {
        // Maintenance gets the longest limit, MAINTENANCE_TIMEOUT; a false return and an exception
        // both end in the same error result.
        sent = CallCommandReturningMaintenance("StartMaintenance", {{"HardwareIdentification", hardwareIdentification}},
                                               results, MAINTENANCE_TIMEOUT);
    }
    catch (const std::exception& e)
    {
        *ConsoleOutputLogger::Instance() << "[log] Method wrapper for command StartMaintenance error: " << e.what()
                                         << std::endl;
        sent = false;
    }
    return sent ? results : QurenMaintenanceResults::Error("Communication channels not working");
}

bool QurenFactoryTools::CancelMaintenance()
{
    TAV_SCOPE("tav::api::QurenFactoryTools::CancelMaintenance");
    bool value = false;
    try
    {
        // The answered value is returned only when the call itself succeeded; otherwise the result
        // is false.
        if (CallCommandReturningBool("CancelMaintenance", value, SERVICE_TIMEOUT))
            return value;
    }
    catch (const std::exception& e)
    {
        *ConsoleOutputLogger::Instance() << "[log] Method wrapper for command CancelMaintenance error: " << e.what()
                                         << std::endl;
    }
    return false;
}

std::string QurenFactoryTools::AccessCode()
{
    const std::string code = GetEnvironmentString(ACCESS_CODE_VARIABLE);
    // A non-empty environment variable overrides the built-in code.
    return code.empty() ? std::string(DEFAULT_ACCESS_CODE) : code;
}

void QurenFactoryTools::StartConsoleOutput(const std::string& accessCode)
{
    TAV_SCOPE("tav::api::QurenFactoryTools::StartConsoleOutput");
    // Holding InternalLock, this also waits for any RemoveQuren task that holds it.
    std::lock_guard<std::mutex> lock(InternalLock);
    const std::string code = AccessCode();
    // A length mismatch is rejected before any byte is read, which also keeps accessCode[i] inside
    // the string below.
    if (code.empty() || accessCode.size() != code.size())
        return;
    // Every byte is compared, whatever the first difference.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < code.size(); ++i)
        difference |= static_cast<unsigned char>(code[i] ^ accessCode[i]);
    if (difference != 0)
        return;
    // A wrong code returns silently; only a full match sets debugMode, which isInDebugMode
    // reports, and starts the delayed console.
    debugMode = true;
    StartFastDelayedConsole();
}

bool QurenFactoryTools::AnyDeviceAlive()
{
    std::lock_guard<std::mutex> lock(listLock);
    // Any unexpired entry counts, whether or not the device is connected.
    for (const std::weak_ptr<Quren>& entry : devices)
        if (!entry.expired())
            return true;
    return false;
}

// --- the handle ---------------------------------------------------------------------------

PQuren::PQuren() = default;
// Leaves Device empty, like the default constructor.
PQuren::PQuren(std::nullptr_t) {}
PQuren::PQuren(const PQuren& other) = default;
PQuren::PQuren(const std::shared_ptr<Quren>& device) : Device(device) {}
PQuren::~PQuren() = default;

PQuren& PQuren::operator=(const PQuren& other)
{
    Device = other.Device;
    return *this;
}

PQuren& PQuren::operator=(const std::shared_ptr<Quren>& device)
{
    Device = device;
    return *this;
}

PQuren::operator std::shared_ptr<Quren>() const
{
    return Device;
}

PQuren::operator std::weak_ptr<Quren>() const
{
    return Device;
}

PQuren::operator bool() const
{
    return static_cast<bool>(Device);
}

Quren* PQuren::operator->() const
{
    // Returns null for an empty handle; callers test the handle through operator bool first.
    return Device.get();
}

void PQuren::Reset()
{
    TAV_SCOPE("tav::api::PQuren::Reset");
    Device.reset();
}

// --- the factory --------------------------------------------------------------------------

QurenFactory::QurenFactory()
{
    // Crash reporting, the log folder variables and the console logger are set up before the first
    // trace scope opens.
    ConfigureCrashReporting();
    SetLogFolderVariables({"TAV_API_LOG_FILES_DIR", "TAV_LOG_FILES_DIR"});
    ConsoleOutputLogger::Instance();
    TAV_SCOPE("tav::api::QurenFactory::QurenFactory");
    Tools = QurenFactoryTools::Instance();
    // The factory constructor creates the global IPC client that every command call below goes
    // through.
    ApiClientIPC::CreateGlobalInstance();
}

// Copies and moves share the same Tools object, so all factories see one device list.
QurenFactory::QurenFactory(const QurenFactory& other) = default;
QurenFactory::QurenFactory(QurenFactory&& other) = default;
QurenFactory& QurenFactory::operator=(const QurenFactory& other) = default;
QurenFactory& QurenFactory::operator=(QurenFactory&& other) = default;
QurenFactory::~QurenFactory() = default;

bool QurenFactory::CanConnect(const std::string& hardwareIdentification)
{
    TAV_SCOPE("tav::api::QurenFactory::CanConnect");
    ApiCallTrace trace(sig::QurenFactory_CanConnect, this, hardwareIdentification);
    bool result = true;
    // The connected flag and the local identity only: no command is sent, so
    // the walk may run under the list lock's snapshot.
    for (const std::shared_ptr<Quren>& device : Tools->LiveDevices())
    {
        if (device->isConnected_internal() && device->HardwareIdentification.GetValue() == hardwareIdentification)
        {
            result = false;
            break;
        }
    }
    trace.Leave(result);
    return result;
}

PQuren QurenFactory::Create()
{
    TAV_SCOPE("tav::api::QurenFactory::Create");
    ApiCallTrace trace(sig::QurenFactory_Create_Void, this);
    // Every device is built as a QurenScanner; the typed overloads set DeviceType on it
    // afterwards.
    std::shared_ptr<Quren> device = std::make_shared<QurenScanner>();
    Tools->Add(device);
    PQuren handle(device);
    trace.Leave(handle);
    return handle;
}

PQuren QurenFactory::Create(QurenDeviceType type)
{
    TAV_SCOPE("tav::api::QurenFactory::Create");
    ApiCallTrace trace(sig::QurenFactory_Create_DeviceType, this, static_cast<int>(type));
    PQuren handle = Create();
    handle->DeviceType = type;
    trace.Leave(handle);
    return handle;
}

PQuren QurenFactory::Create(int type)
{
    TAV_SCOPE("tav::api::QurenFactory::Create");
    return Create(QurenDeviceType(type));
}

PQuren QurenFactory::Create(const std::string& text)
{
    TAV_SCOPE("tav::api::QurenFactory::Create");
    ApiCallTrace trace(sig::QurenFactory_Create_Text, this, text);
    // Text without a leading "[" is read as a device-type name, and QurenDeviceType turns an
    // unknown name into NoValue.
    if (text.empty() || text[0] != '[')
    {
        PQuren handle = Create(QurenDeviceType(text));
        trace.Leave(handle);
        return handle;
    }
    const std::size_t separator = text.find("]-(");
    if (separator == std::string::npos)
    {
        trace.Leave(PQuren(), "error");
        return PQuren();
    }
    // Example: "[X]-(abc)" has the separator at 2, so the type is substr(1, 1), "X"; begin is 5,
    // and the id is substr(5, 9-5-1), "abc".
    const std::string typeText = text.substr(1, separator - 1);
    // The closing ")" is taken for granted; an identification cut short by
    // it is what the text gives.
    const std::size_t begin = separator + 3;
    const std::string id = text.size() > begin ? text.substr(begin, text.size() - begin - 1) : std::string();
    // An identification that is already connected returns a handle to the existing device instead
    // of building a second one.
    if (std::shared_ptr<Quren> connected = Tools->FindConnected(id))
    {
        trace.Leave(PQuren(), "connected twice");
        return PQuren(connected);
    }
    // The type part goes back through this overload, so a type text that itself begins with "[" is
    // parsed once more.
    PQuren handle = Create(typeText);
    if (!handle)
    {
        trace.Leave(PQuren(), "error");
        return PQuren();
    }
    handle->HardwareIdentification.SetValue(id);
    trace.Leave(handle);
    return handle;
}

PQuren QurenFactory::Create(const QurenDeviceInformation& information)
{
    TAV_SCOPE("tav::api::QurenFactory::Create");
    const std::string text = information.GetTypeHWIdentification();
    scope.Message(ConsoleOutputLogger::Format("Creating PQuren object with typeHWID: #", text));
    PQuren handle = Create(text);
    if (handle)
        handle->DeviceInformation = std::make_unique<QurenDeviceInformation>(information);
    return handle;
}

PQuren QurenFactory::ConnectEntry(const QurenDeviceInformation& entry)
{
    PQuren handle = Create(entry);
    if (!handle)
        return handle;
    handle->DeviceInformation = std::make_unique<QurenDeviceInformation>(entry);
    // Both Connect's result and the connected flag must hold; otherwise the device is disconnected
    // and an empty handle is returned.
    if (handle->Connect() && handle->isConnected_internal())
        return handle;
    handle->Disconnect(false, true);
    handle.Reset();
    return handle;
}

PQuren QurenFactory::CreateAndConnect(const std::string& hardwareIdentification, QurenTimeout timeout)
{
    ApiCallTrace trace(sig::QurenFactory_CreateAndConnect_TextTimeout, this, hardwareIdentification, timeout);
    PerformanceTimer stopwatch;
    stopwatch.Start();
    // Infinity, -1, never ends the loop; a limit of 0 or another negative special ends it as soon
    // as the elapsed count exceeds it.
    const int limit = static_cast<int>(timeout);
    for (;;)
    {
        // The list is fetched again in every round, without asking the service to refresh
        // discovery.
        const std::vector<QurenDeviceInformation> list = GetDeviceList(false);
        PQuren handle;
        for (const QurenDeviceInformation& entry : list)
        {
            if (entry.HWIdentification != hardwareIdentification)
                continue;
            handle = ConnectEntry(entry);
            if (handle)
                break;
        }
        if (!handle)
        {
            // Exact matches are all tried first; only then do entries whose part before the last
            // "(" equals the request get tried, so "ABC" also reaches "ABC(1)".
            for (const QurenDeviceInformation& entry : list)
            {
                std::string part;
                if (!PartBeforeParenthesis(entry.HWIdentification, part) || part != hardwareIdentification)
                    continue;
                handle = ConnectEntry(entry);
                if (handle)
                    break;
            }
        }
        if (handle)
        {
            trace.Leave(handle);
            return handle;
        }
        stopwatch.Stop();
        if (limit != QurenTimeout::Infinity && stopwatch.ElapsedMs() > limit)
        {
            trace.Leave(PQuren(), "timeout");
            return PQuren();
        }
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(ATTEMPT_PAUSE_MS));
    }
}

PQuren QurenFactory::CreateAndConnect(const std::string& hardwareIdentification, QurenDeviceType type,
                                      const std::string& ipv4)
{
    ApiCallTrace trace(sig::QurenFactory_CreateAndConnect_TextDeviceTypeText, this, hardwareIdentification, type,
                       ipv4);
    const std::vector<QurenDeviceInformation> list = GetDeviceList(false);
    const QurenDeviceInformation* match = nullptr;
    for (const QurenDeviceInformation& entry : list)
    {
        if (entry.HWIdentification == hardwareIdentification)
        {
            match = &entry;
            break;
        }
    }
    // The same two-stage matching as CreateAndConnect, but only the first match is tried, and only
    // once.
    for (const QurenDeviceInformation& entry : list)
    {
        std::string part;
        if (match)
            break;
        if (PartBeforeParenthesis(entry.HWIdentification, part) && part == hardwareIdentification)
            match = &entry;
    }
    if (match)
    {
        PQuren handle = ConnectEntry(*match);
        trace.Leave(handle, handle ? "already connected" : "connection error");
        return handle;
    }
    // With no listed match, a device of the given type is created with this identification and
    // connected directly by address.
    PQuren handle = Create(type);
    handle->HardwareIdentification.SetValue(hardwareIdentification);
    if (!(handle->ConnectIPv4(ipv4) && handle->isConnected_internal()))
        handle.Reset();
    trace.Leave(handle);
    return handle;
}

PQuren QurenFactory::CreateAndConnectFirstAttached()
{
    ApiCallTrace trace(sig::QurenFactory_CreateAndConnectFirstAttached, this);
    PQuren handle;
    for (const QurenDeviceInformation& entry : GetDeviceList(false))
    {
        // Entries are tried in list order; the first attached one that connects wins.
        if (!entry.Status.Attached)
            continue;
        handle = ConnectEntry(entry);
        if (handle)
            break;
    }
    // The identification is an item of its own beside the handle, not a
    // custom message.
    trace.Exit(diag::api::Result(handle),
               diag::api::TextItem(handle ? handle->HardwareIdentification.GetStoredValue() : std::string()));
    return handle;
}

bool QurenFactory::RemoveQuren(const std::string& hardwareIdentification)
{
    TAV_SCOPE("tav::api::QurenFactory::RemoveQuren");
    // Always starts outside a task; see QurenFactoryTools::RemoveQuren for the lock handling.
    return Tools->RemoveQuren(hardwareIdentification, false);
}

// --- the device commands ------------------------------------------------------------------

std::vector<QurenDeviceInformation> QurenFactory::GetDeviceList(bool refresh)
{
    TAV_SCOPE("tav::api::QurenFactory::GetDeviceList");
    ApiCallTrace trace(sig::QurenFactory_GetDeviceList, this, refresh);
    std::vector<QurenDeviceInformationExtended> entries;
    try
    {
        // The refresh flag travels as the text "1" or "0".
        CallCommandWithParamsReturningDeviceList("GetDeviceList", {{"RefreshDeviceDiscovery", refresh ? "1" : "0"}},
                                                 entries, DEVICE_LIST_TIMEOUT);
    }
    catch (const std::exception& e)
    {
        // A member of the wrong kind in the answer: the list counts as not
        // received.
        *ConsoleOutputLogger::Instance() << "[log] Method wrapper for command GetDeviceList error: " << e.what()
                                         << std::endl;
        entries.clear();
    }
    // The trace records the number of entries received, before their conversion.
    trace.Leave(static_cast<std::uint64_t>(entries.size()));
    std::vector<QurenDeviceInformation> list;
    list.reserve(entries.size());
    for (const QurenDeviceInformationExtended& entry : entries)
        list.push_back(ToDeviceInformation(entry));
    return list;
}

std::string QurenFactory::AttachFileCamera(const std::string& hardwareIdentification,
                                           const std::vector<std::string>& files, bool multiByteString)
{
    TAV_SCOPE("tav::api::QurenFactory::AttachFileCamera");
    ApiCallTrace trace(sig::QurenFactory_AttachFileCamera, this, hardwareIdentification, files, multiByteString);
    CommandParameters parameters{{"MultiByteString", multiByteString ? "1" : "0"},
                                 {"FileCameraHWIdentification", hardwareIdentification}};
    for (std::size_t i = 0; i < files.size(); ++i)
        parameters.emplace_back("img_" + std::to_string(i), files[i]);
    std::string result;
    try
    {
        // An empty string is returned whenever the call fails or throws.
        if (!CallCommandWithParamsReturningString("AttachFileCamera", parameters, result, FILE_CAMERA_TIMEOUT))
            result.clear();
    }
    catch (const std::exception& e)
    {
        *ConsoleOutputLogger::Instance() << "[log] Method wrapper for command AttachFileCamera error: " << e.what()
                                         << std::endl;
        result.clear();
    }
    trace.Leave(result);
    return result;
}

bool QurenFactory::DetachFileCamera(const std::string& hardwareIdentification)
{
    TAV_SCOPE("tav::api::QurenFactory::DetachFileCamera");
    ApiCallTrace trace(sig::QurenFactory_DetachFileCamera, this, hardwareIdentification);
    bool value = false;
    bool result = false;
    try
    {
        // The result is the call's own success; the answered value is not folded into it.
        result = CallCommandWithParamsReturningBool(
            "DetachFileCamera", {{"FileCameraHWIdentification", hardwareIdentification}}, value, FILE_CAMERA_TIMEOUT);
    }
    catch (const std::exception& e)
    {
        *ConsoleOutputLogger::Instance() << "[log] Method wrapper for command DetachFileCamera error: " << e.what()
                                         << std::endl;
        result = false;
    }
    trace.Leave(result);
    return result;
}

// --- the services -------------------------------------------------------------------------

bool QurenFactory::isQurenControlRunning()
{
    TAV_SCOPE("tav::api::QurenFactory::isQurenControlRunning");
    ApiCallTrace trace(sig::QurenFactory_isQurenControlRunning, this);
    bool result = false;
    {
        // The lock is held while sleeping, so concurrent callers queue and each waits for the gap
        // after the probe before it.
        std::lock_guard<std::mutex> lock(probeLock);
        if (nextProbeTime >= 0)
            std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::milliseconds(nextProbeTime)));
        result = IsControlServiceRunning();
        // Example: a probe ending at 1000.3 ms is counted as 1001, and with a spacing of 50 the
        // next probe may start at 1051.
        nextProbeTime = SteadyMillisecondsUp() + Tools->ProbeSpacing();
    }
    trace.Leave(result);
    return result;
}

bool QurenFactory::isInDebugMode()
{
    TAV_SCOPE("tav::api::QurenFactory::isInDebugMode");
    return Tools->DebugMode();
}

void QurenFactory::StartConsoleOutput(const std::string& accessCode)
{
    TAV_SCOPE("tav::api::QurenFactory::StartConsoleOutput");
    // The forwarded code is compared byte by byte in the tools object; nothing reports a mismatch.
    Tools->StartConsoleOutput(std::string(accessCode));
}

std::string QurenFactory::GetAPIVersion()
{
    TAV_SCOPE("tav::api::QurenFactory::GetAPIVersion");
    ApiCallTrace trace(sig::QurenFactory_GetAPIVersion, this);
    // The version is built locally, without any command to the service.
    const std::string result = MakeApiVersion().ToString(false, 0);
    trace.Leave(result);
    return result;
}

std::string QurenFactory::GetQurenControlVersion()
{
    TAV_SCOPE("tav::api::QurenFactory::GetQurenControlVersion");
    ApiCallTrace trace(sig::QurenFactory_GetQurenControlVersion, this);
    std::string result;
    try
    {
        if (!CallCommandReturningString("GetQurenControlVersion", result, SERVICE_TIMEOUT))
            result.clear();
    }
    catch (const std::exception& e)
    {
        *ConsoleOutputLogger::Instance() << "[log] Method wrapper for command GetQurenControlVersion error: "
                                         << e.what() << std::endl;
        result.clear();
    }
    trace.Leave(result);
    return result;
}

QurenMaintenanceResults QurenFactory::StartMaintenance(const std::string& hardwareIdentification)
{
    TAV_SCOPE("tav::api::QurenFactory::StartMaintenance");
    ApiCallTrace trace(sig::QurenFactory_StartMaintenance, this, hardwareIdentification);
    const QurenMaintenanceResults result = Tools->StartMaintenance(hardwareIdentification);
    trace.Leave(result.Status);
    return result;
}

bool QurenFactory::CancelMaintenance()
{
    TAV_SCOPE("tav::api::QurenFactory::CancelMaintenance");
    ApiCallTrace trace(sig::QurenFactory_CancelMaintenance, this);
    const bool result = Tools->CancelMaintenance();
    trace.Leave(result);
    return result;
}

bool QurenFactory::Reboot(const std::string& hardwareIdentification)
{
    TAV_SCOPE("tav::api::QurenFactory::Reboot");
    ApiCallTrace trace(sig::QurenFactory_Reboot, this, hardwareIdentification);
    bool value = false;
    bool result = false;
    try
    {
        // True only when the command went through and the device answered true.
        result = CallCommandWithParamsReturningBool("RebootDevice", {{"HWIdentification", hardwareIdentification}},
                                                    value, REBOOT_TIMEOUT) &&
                 value;
    }
    catch (const std::exception& e)
    {
        *ConsoleOutputLogger::Instance() << "[log] Method wrapper for command RebootDevice error: " << e.what()
                                         << std::endl;
        result = false;
    }
    trace.Leave(result);
    return result;
}

bool QurenFactory::MinimizeQurenControl()
{
    TAV_SCOPE("tav::api::QurenFactory::MinimizeQurenControl");
    ApiCallTrace trace(sig::QurenFactory_MinimizeQurenControl, this);
    bool value = false;
    bool result = false;
    try
    {
        result = CallCommandReturningBool("MinimizeQurenControl", value, SERVICE_TIMEOUT) && value;
    }
    catch (const std::exception& e)
    {
        *ConsoleOutputLogger::Instance() << "[log] Method wrapper for command MinimizeQurenControl error: "
                                         << e.what() << std::endl;
        result = false;
    }
    trace.Leave(result);
    return result;
}

bool QurenFactory::SetSynchronizationContext(QurenSynchronizationContext* context)
{
    TAV_SCOPE("tav::api::QurenFactory::SetSynchronizationContext");
    ApiCallTrace trace(sig::QurenFactory_SetSynchronizationContext, this, context);
    if (context == nullptr)
    {
        *ConsoleOutputLogger::Instance() << "[log] QurenSynchronizationContext is null." << std::endl;
        trace.Leave(false, "empty");
        return false;
    }
    // Any device still alive counts, so every handle must be dropped before the context can be
    // replaced.
    if (Tools->AnyDeviceAlive())
    {
        trace.Leave(false, "too late, device is connected");
        return false;
    }
    if (QurenSynchronizationContext* previous = GetGlobalSynchronizationContext())
    {
        // Here the previous context is released before the global pointer is cleared, the reverse
        // of Deinit's order.
        previous->Release();
        SetGlobalSynchronizationContext(nullptr);
    }
    // The new context is initialised before it is published as the global one.
    context->Init();
    SetGlobalSynchronizationContext(context);
    trace.Leave(true);
    return true;
}

bool QurenFactory::ConnectQuren(const std::string& type, const std::string& hardwareIdentification,
                                const std::string& ipv4, const std::string& mode, CommandConnectResponse& response)
{
    TAV_SCOPE("tav::api::QurenFactory::ConnectQuren");
    try
    {
        // Type, identification, address and mode all travel as text; the two-argument overload
        // sends empty address and mode.
        if (!CallCommandReturningConnection("ConnectQuren",
                                            {{"QurenType", type},
                                             {"HWIdentification", hardwareIdentification},
                                             {"IPv4", ipv4},
                                             {"Mode", mode}},
                                            response, CONNECT_TIMEOUT))
            return false;
    }
    catch (const std::exception& e)
    {
        *ConsoleOutputLogger::Instance() << "[log] Method wrapper for command ConnectQuren error: " << e.what()
                                         << std::endl;
        // On an exception the caller's response is reset, so it holds no partial answer.
        response = CommandConnectResponse();
        return false;
    }
    // A call that went through can still return false when the service reports the device as not
    // connected.
    return response.Connected;
}

bool QurenFactory::ConnectQuren(const std::string& type, const std::string& hardwareIdentification,
                                CommandConnectResponse& response)
{
    TAV_SCOPE("tav::api::QurenFactory::ConnectQuren");
    return ConnectQuren(type, hardwareIdentification, std::string(), std::string(), response);
}

std::vector<QurenDeviceInformationExtended> FactoryRaw::GetDeviceList(bool)
{
    // Creates the global IPC instance itself, as the factory constructor does, so this path needs
    // no QurenFactory; the refresh argument is not read.
    ApiClientIPC::CreateGlobalInstance();
    std::vector<QurenDeviceInformationExtended> entries;
    try
    {
        if (!CallCommandReturningDeviceList("GetDeviceList", entries, DEVICE_LIST_TIMEOUT))
            entries.clear();
    }
    catch (const std::exception& e)
    {
        *ConsoleOutputLogger::Instance() << "[log] Method wrapper for command GetDeviceList error: " << e.what()
                                         << std::endl;
        entries.clear();
    }
    return entries;
}

QurenDeviceInformation ToDeviceInformation(const QurenDeviceInformationExtended& entry)
{
    // Only these ten fields are copied; anything else the extended entry carries is dropped.
    QurenDeviceInformation information;
    information.Name = entry.Name;
    information.Type = entry.Type;
    information.HWIdentification = entry.HWIdentification;
    information.Status = entry.Status;
    information.FirmwareVersion = entry.FirmwareVersion;
    information.Variant = entry.Variant;
    information.Features = entry.Features;
    information.IsFileCamera = entry.IsFileCamera;
    information.IPv4 = entry.IPv4;
    information.IPv6 = entry.IPv6;
    return information;
}

} // namespace tav::api
