/*
 * Implements the client-side device object. It connects through a factory, opens a frame consumer
 * on the producer named in the connect response, polls that consumer for frames, and sends
 * acquisition, trigger and service commands to the service by name. It also narrows the available
 * features by firmware version and device capabilities. The methods share ConnectionState, Status,
 * LastStatusSync, FrameConsumer and ConnectionCheck: ConnectWith must succeed before frame or
 * command calls report success, and Disconnect resets the state locally. SyncHWStatus queries the
 * service at most once per second, and within a call scope CheckConnectionStatus syncs only once.
 * A C entry point forwards raw requests to the global IPC client and folds its result into three
 * codes.
 */
#include <quren_api/QurenAPI/Quren.h>
#include <quren_api/QurenAPI/QurenCommand.h>

#include <quren_api/Common/InterprocessTools/DeviceCommands.h>
#include <quren_api/QurenAPI/detail/ConnectionCheckScope.h>
#include <quren_api/QurenAPI/detail/TraceScope.h>
#include <quren_api/TavInterprocess2/src/ApiClientIPC.h>
#include <quren_api/TavInterprocess2/src/ApiFrameConsumerIPC.h>
#include <quren_api/TavInterprocess2/src/ApiVersion.h>
#include <quren_api/diagnostics/ApiCallSignatures.h>
#include <quren_api/diagnostics/ApiCallTrace.h>
#include <quren_api/diagnostics/ConsoleOutputLogger.h>
#include <quren_api/diagnostics/PerformanceTimer.h>
#include <quren_api/diagnostics/TarveskoLogger.h>

#include <chrono>
#include <climits>
#include <initializer_list>
#include <stdexcept>
#include <thread>

namespace tav::api {

namespace {

namespace sig = diag::api::signatures;
using diag::api::ApiCallTrace;

// File name given to every TraceScope that TAV_SCOPE creates in this file.
const char* const TRACE_FILE = "Quren.cpp";
// Command timeouts are in milliseconds, so 10000 is ten seconds for a status query.
const uint32_t STATUS_TIMEOUT = 10000;
const uint32_t DISCONNECT_TIMEOUT = 10000;
// Minimum gap between two status queries in SyncHWStatus; calls inside the gap return the cached
// Status.Connected.
const int64_t STATUS_SYNC_SPACING_MS = 1000;
// Saving output may take 30 seconds, three times the other command limits.
const uint32_t SAVE_OUTPUT_TIMEOUT = 30000;
const uint32_t ACQUISITION_TIMEOUT = 10000;
const uint32_t TRIGGER_TIMEOUT = 10000;
// 365 days: the command layer counts in 32 bits, so this reads as about 17
// days. A service that dies meanwhile still ends the wait.
const uint32_t WAITING_TRIGGER_TIMEOUT = static_cast<uint32_t>(31536000000ULL);
const uint32_t SERVICE_COMMAND_TIMEOUT = 10000;

// Only CONNECTED lets CheckConnectionStatus report a connection. CONNECTING covers ConnectWith's
// handshake, and DISCONNECTING covers Disconnect's command.
enum ConnectionStates : int32_t
{
    CONNECTING = 0,
    CONNECTED = 1,
    DISCONNECTING = 2,
    NOT_CONNECTED = 3,
};

// Declares a local named scope, so each block holds at most one; the GetFrame overloads later
// write frame messages through it.
#define TAV_SCOPE(function) detail::TraceScope scope(TRACE_FILE, function, __LINE__)

// Only compared with itself: a step of the wall clock cannot stop the syncs.
int64_t SteadyMilliseconds()
{
    // Milliseconds since the steady clock's epoch, which is unspecified.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Builds a version from three numbers; every other field keeps its default-constructed value.
ApiVersion Version(uint32_t major, uint32_t minor, uint32_t patch)
{
    ApiVersion version;
    version.major = major;
    version.minor = minor;
    version.patch = patch;
    return version;
}

// A pre-release identifier beyond 64 bits makes the comparison throw; such a
// firmware counts as older.
bool Older(const ApiVersion& a, const ApiVersion& b)
{
    try
    {
        // For example, 1.1.0 against 1.2.0 gives true, and 1.4.0 against itself gives false.
        return a < b;
    }
    catch (const std::exception&)
    {
        return true;
    }
}

// A device command with a bool answer: the answer, false when the command
// failed. A member of the wrong kind counts as a failed command.
bool SendBoolCommand(const char* name, const CommandParameters& parameters, uint32_t timeout)
{
    bool value = false;
    try
    {
        // The answer is used only when the call reports success; a failed call or a thrown
        // exception falls through to false.
        if (CallCommandWithParamsReturningBool(name, parameters, value, timeout))
            return value;
    }
    catch (const std::exception& e)
    {
        *ConsoleOutputLogger::Instance() << "[log] Method wrapper for command " << name << " error: " << e.what()
                                         << std::endl;
    }
    return false;
}

} // namespace

// --- construction -------------------------------------------------------------------------

Quren::Quren() : DeviceType(0), LastStatusSync(-1), ConnectionState(NOT_CONNECTED)
{
    // Resolution is readable but not settable, because SetResolution always refuses. Timeout is
    // readable and settable and starts at Infinity.
    TAV_SCOPE("tav::api::Quren::Quren");
    Resolution.Enable(true, false);
    Resolution.DisableDefaultControl();
    Timeout.Enable(true, true);
    Timeout.DisableDefaultControl();
    Timeout.SetValue(QurenTimeout(QurenTimeout::Infinity));
}

// A connected object sends Disconnect with stopAcquisition set before it goes away. The consumer
// and device information are released only after the trace scope has closed.
Quren::~Quren()
{
    {
        TAV_SCOPE("tav::api::Quren::~Quren");
        ConnectionCheckScope check(ConnectionCheck);
        if (Status.Connected)
            Quren::Disconnect(false, true);
    }
    DeviceInformation.reset();
    FrameConsumer.reset();
}

// Each row gives a feature's read and set access. Settable-only rows are the profile import,
// create, delete and update actions, and read-only rows are the supported lists, calibrations and
// maps.
QurenScanner::QurenScanner()
{
    TAV_SCOPE("tav::api::QurenScanner::QurenScanner");
    struct Access
    {
        QurenFeatureInterface& feature;
        bool readable;
        bool settable;
    };
    const Access table[] = {
        {CapturingMode, true, true},
        {CapturingSettings, true, true},
        {TriggerMode, true, true},
        {ProcessingSettings, true, true},
        {OutputSettings, true, true},
        {SupportedCapturingModes, true, false},
        {SupportedSinglePatternExposures, true, false},
        {HardwareIdentification, true, true},
        {CoordinatesSettings, true, true},
        {CalibrationSettings, true, false},
        {ColorCameraCalibrationSettings, true, false},
        {TemperaturesReader, true, true},
        {ActiveProfile, true, true},
        {Profiles, true, false},
        {ImportProfile, false, true},
        {ExportProfile, true, false},
        {CreateProfile, false, true},
        {DeleteProfile, false, true},
        {UpdateProfile, false, true},
        {StartupProfile, true, true},
        {Drevalith, true, true},
        {DrevalithCameraMode, true, true},
        {DrevalithScannerMode, true, true},
        {CameraBinning, true, false},
        {ScanningVolume, true, false},
        {ReprojectionMap, true, false},
        {ColorSettings, true, true},
        {SupportedColorIso, true, false},
        {SupportedColorExposure, true, false},
        {SupportedColorCapturingModes, true, false},
        {SupportedColorWhiteBalancePresets, true, false},
    };
    // Every listed feature gets its access, and all of them except HardwareIdentification lose
    // default control.
    for (const Access& row : table)
    {
        row.feature.Enable(row.readable, row.settable);
        // The identity is local: it keeps answering from its stored value.
        if (&row.feature != &HardwareIdentification)
            row.feature.DisableDefaultControl();
    }
}

// Keeps logOut off and stopAcquisition on.
QurenScanner::~QurenScanner()
{
    // Sends nothing when the device is not connected.
    Disconnect(false, true);
}

// --- frames -----------------------------------------------------------------------------------

namespace {

// Pause between frame attempts: a 1000 ms timeout allows about 200 attempts, fewer when the
// attempts themselves take time.
const int FRAME_POLL_MS = 5;

// Elapsed milliseconds of a started timer.
double Elapsed(PerformanceTimer& timer)
{
    // Stops the timer before reading it, so the value covers the span from Start to now.
    timer.Stop();
    return timer.ElapsedMs();
}

bool TimedOut(const QurenTimeout& timeout, PerformanceTimer& timer)
{
    // Infinity never times out. For example, a limit of 500 with 501.2 ms elapsed gives true.
    const int limit = static_cast<int>(timeout);
    return limit != QurenTimeout::Infinity && Elapsed(timer) > static_cast<double>(limit);
}

void PauseBetweenAttempts()
{
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(FRAME_POLL_MS));
}

bool CarriesIndex(const std::shared_ptr<Frame>& frame, int frameId)
{
    // A negative id never matches, and FrameIndex is compared as an unsigned 64-bit number.
    return frame && frameId >= 0 && frame->Info.FrameIndex == static_cast<uint64_t>(frameId);
}

void LogFrameReadFailure(const std::exception& e)
{
    *ConsoleOutputLogger::Instance() << "[log] Frame could not be read: " << e.what() << std::endl;
}

} // namespace

// Returns false without a consumer; exceptions are logged and also read as "no frame yet", so
// callers keep polling.
bool Quren::AttemptLatestFrame(std::shared_ptr<Frame>& frame)
{
    if (!FrameConsumer)
        return false;
    try
    {
        return FrameConsumer->GetLatestFrame(frame);
    }
    catch (const std::exception& e)
    {
        LogFrameReadFailure(e);
        return false;
    }
}

bool Quren::AttemptSpecificFrame(int frameId, std::shared_ptr<Frame>& frame)
{
    if (!FrameConsumer)
        return false;
    try
    {
        return FrameConsumer->GetSpecificFrame(frameId, frame);
    }
    catch (const std::exception& e)
    {
        LogFrameReadFailure(e);
        return false;
    }
}

// Returns false without a consumer or on an exception, which callers read as "the frame will not
// come".
bool Quren::FrameStillAvailable(int frameId)
{
    if (!FrameConsumer)
        return false;
    try
    {
        return FrameConsumer->IsFrameStillAvailable(frameId);
    }
    catch (const std::exception& e)
    {
        LogFrameReadFailure(e);
        return false;
    }
}

// A frame already buffered is returned before any timeout check, even with a zero timeout. With
// syncStatus set, each miss syncs the status (at most once per second) and ends the wait as soon
// as the device is no longer connected. disconnected is cleared on entry so that a timeout and a
// disconnect can be told apart.
bool Quren::WaitForLatestFrame(QurenTimeout timeout, std::shared_ptr<Frame>& frame, bool syncStatus,
                               bool& disconnected)
{
    disconnected = false;
    EvaluateTimeout(timeout);
    PerformanceTimer timer;
    timer.Start();
    for (;;)
    {
        if (AttemptLatestFrame(frame))
            return true;
        if (syncStatus)
        {
            SyncHWStatus();
            if (!isConnected_internal())
            {
                disconnected = true;
                return false;
            }
        }
        if (TimedOut(timeout, timer))
            return false;
        PauseBetweenAttempts();
    }
}

// The timer starts before the connection check, so duration covers the whole call. With report
// false, a missing connection is traced but no error message is raised.
std::shared_ptr<Frame> Quren::GetFrame(QurenTimeout timeout, double& duration, bool report)
{
    PerformanceTimer timer;
    timer.Start();
    TAV_SCOPE("tav::api::Quren::GetFrame");
    ApiCallTrace trace(sig::Quren_GetFrame_TimeoutTimeFlag, static_cast<const QurenInterface*>(this), timeout);
    ConnectionCheckScope check(ConnectionCheck);
    if (!FrameConsumer || !CheckConnectionStatus())
    {
        if (report)
            ErrorMessage("Quren device is not connected");
        duration = Elapsed(timer);
        trace.Leave(std::shared_ptr<Frame>(), "disconnected");
        return nullptr;
    }
    std::shared_ptr<Frame> frame = std::make_shared<Frame>();
    bool disconnected = false;
    const bool found = WaitForLatestFrame(timeout, frame, true, disconnected);
    duration = Elapsed(timer);
    if (!found)
    {
        trace.Leave(std::shared_ptr<Frame>(), disconnected ? "disconnected" : "timeout");
        return nullptr;
    }
    // The success trace records both the frame and the measured duration.
    trace.Exit(diag::api::Result(frame), diag::api::Result(duration));
    return frame;
}

std::shared_ptr<Frame> Quren::GetFrame(QurenTimeout timeout)
{
    TAV_SCOPE("tav::api::Quren::GetFrame");
    ApiCallTrace trace(sig::Quren_GetFrame_Timeout, static_cast<const QurenInterface*>(this), timeout);
    ConnectionCheckScope check(ConnectionCheck);
    if (!FrameConsumer || !CheckConnectionStatus())
    {
        ErrorMessage("Quren device is not connected");
        trace.Leave(std::shared_ptr<Frame>(), "disconnected");
        return nullptr;
    }
    std::shared_ptr<Frame> frame = std::make_shared<Frame>();
    bool disconnected = false;
    if (!WaitForLatestFrame(timeout, frame, true, disconnected))
    {
        trace.Leave(std::shared_ptr<Frame>(), disconnected ? "disconnected" : "timeout");
        return nullptr;
    }
    trace.Leave(frame);
    return frame;
}

std::shared_ptr<Frame> Quren::GetSpecificFrame(int frameId, QurenTimeout timeout)
{
    TAV_SCOPE("tav::api::Quren::GetSpecificFrame");
    ApiCallTrace trace(sig::Quren_GetSpecificFrame_IdTimeout, static_cast<const QurenInterface*>(this), frameId,
                       timeout);
    ConnectionCheckScope check(ConnectionCheck);
    // A device never connected has no consumer to ask: it is reported as not
    // connected.
    if (FrameConsumer && !FrameStillAvailable(frameId))
    {
        trace.Leave(std::shared_ptr<Frame>(), "frame will not be available");
        return nullptr;
    }
    if (!FrameConsumer || !CheckConnectionStatus())
    {
        ErrorMessage("Quren device is not connected");
        trace.Leave(std::shared_ptr<Frame>(), "disconnected");
        return nullptr;
    }
    EvaluateTimeout(timeout);
    std::shared_ptr<Frame> frame = std::make_shared<Frame>();
    PerformanceTimer timer;
    timer.Start();
    for (;;)
    {
        // The consumer counts the id as handed out before decoding: a frame
        // that fails to decode is not offered again.
        if (AttemptSpecificFrame(frameId, frame))
        {
            // A frame carrying another index is retried at once, without a pause or a timeout
            // check.
            if (CarriesIndex(frame, frameId))
            {
                trace.Leave(frame);
                return frame;
            }
            continue;
        }
        // On a miss the status is synced, and the wait ends on disconnect or when the consumer
        // says the id will not come, before the timeout is checked.
        SyncHWStatus();
        if (!isConnected_internal())
        {
            trace.Leave(std::shared_ptr<Frame>(), "disconnected");
            return nullptr;
        }
        if (!FrameStillAvailable(frameId))
        {
            trace.Leave(std::shared_ptr<Frame>(), "frame will not be available");
            return nullptr;
        }
        if (TimedOut(timeout, timer))
        {
            // At timeout, a frame that was filled successfully with the right index is still
            // handed back.
            if (frame->Successful && CarriesIndex(frame, frameId))
            {
                trace.Leave(frame);
                return frame;
            }
            trace.Leave(std::shared_ptr<Frame>(), "timeout or id");
            return nullptr;
        }
        PauseBetweenAttempts();
    }
}

// Fills the caller's frame pointer and reports whether a frame arrived. Without a status sync in
// the wait, only the timeout ends a miss.
bool Quren::GetFrame(QurenTimeout timeout, double& duration, bool report, std::shared_ptr<Frame>& frame)
{
    PerformanceTimer timer;
    timer.Start();
    TAV_SCOPE("tav::api::Quren::GetFrame");
    ApiCallTrace trace(sig::Quren_GetFrame_TimeoutTimeFlagFrame, static_cast<const QurenInterface*>(this), timeout);
    ConnectionCheckScope check(ConnectionCheck);
    if (!FrameConsumer || !CheckConnectionStatus())
    {
        if (report)
            ErrorMessage("Quren device is not connected");
        duration = Elapsed(timer);
        trace.Leave(false, "disconnected");
        return false;
    }
    bool disconnected = false;
    const bool found = WaitForLatestFrame(timeout, frame, false, disconnected);
    duration = Elapsed(timer);
    // Logs the index of whatever the pointer holds, including a frame the caller passed in.
    scope.Message(frame ? "Frame #" + std::to_string(frame->Info.FrameIndex) : std::string("Frame is null"));
    trace.Exit(diag::api::Result(found), diag::api::Result(duration), diag::api::Result(frame));
    return found;
}

bool Quren::GetFrame(QurenTimeout timeout, std::shared_ptr<Frame>& frame)
{
    TAV_SCOPE("tav::api::Quren::GetFrame");
    ApiCallTrace trace(sig::Quren_GetFrame_TimeoutFrame, static_cast<const QurenInterface*>(this), timeout);
    ConnectionCheckScope check(ConnectionCheck);
    if (!FrameConsumer || !CheckConnectionStatus())
    {
        ErrorMessage("Quren device is not connected");
        trace.Leave(false, "disconnected");
        return false;
    }
    bool disconnected = false;
    const bool found = WaitForLatestFrame(timeout, frame, false, disconnected);
    scope.Message(frame ? "Frame #" + std::to_string(frame->Info.FrameIndex) : std::string("Frame is null"));
    if (found)
        trace.Exit(diag::api::Result(found), diag::api::Result(frame));
    else
        trace.Leave(false, "timeout");
    return found;
}

// This loop neither syncs the status nor rechecks availability once it has started; it ends on a
// frame with the right index or on timeout.
bool Quren::GetSpecificFrame(int frameId, QurenTimeout timeout, std::shared_ptr<Frame>& frame)
{
    TAV_SCOPE("tav::api::Quren::GetSpecificFrame");
    ApiCallTrace trace(sig::Quren_GetSpecificFrame_IdTimeoutFrame, static_cast<const QurenInterface*>(this), frameId,
                       timeout);
    ConnectionCheckScope check(ConnectionCheck);
    if (FrameConsumer && !FrameStillAvailable(frameId))
    {
        trace.Leave(false, "frame will not be available");
        return false;
    }
    if (!FrameConsumer || !CheckConnectionStatus())
    {
        ErrorMessage("Quren device is not connected");
        trace.Leave(false, "disconnected");
        return false;
    }
    EvaluateTimeout(timeout);
    PerformanceTimer timer;
    timer.Start();
    bool found = false;
    for (;;)
    {
        found = AttemptSpecificFrame(frameId, frame);
        if (found && CarriesIndex(frame, frameId))
            break;
        if (TimedOut(timeout, timer))
            break;
        PauseBetweenAttempts();
    }
    scope.Message(frame ? "Frame #" + std::to_string(frame->Info.FrameIndex) : std::string("Frame is null"));
    if (found)
        trace.Exit(diag::api::Result(found), diag::api::Result(frame));
    else
        trace.Leave(false, "timeout");
    return found;
}

// Returns 0 in every case; a consumer exception is only logged.
int Quren::ClearBuffer()
{
    TAV_SCOPE("tav::api::Quren::ClearBuffer");
    ApiCallTrace trace(sig::Quren_ClearBuffer, static_cast<const QurenInterface*>(this));
    ConnectionCheckScope check(ConnectionCheck);
    if (!FrameConsumer || !CheckConnectionStatus())
    {
        ErrorMessage("Quren device is not connected");
        trace.Leave(0, "disconnected");
        return 0;
    }
    try
    {
        FrameConsumer->ClearBuffer();
    }
    catch (const std::exception& e)
    {
        LogFrameReadFailure(e);
    }
    trace.Leave(0);
    return 0;
}

// Installs the client's function in the consumer, which then delivers frames to it; a null
// function is rejected before anything is installed.
bool Quren::EnableAsyncGetFrame(std::function<void(std::shared_ptr<Frame>)>&& callback)
{
    TAV_SCOPE("tav::api::Quren::EnableAsyncGetFrame");
    ApiCallTrace trace(sig::Quren_EnableAsyncGetFrame, static_cast<const QurenInterface*>(this));
    ConnectionCheckScope check(ConnectionCheck);
    if (!FrameConsumer || !CheckConnectionStatus())
    {
        ErrorMessage("Quren device is not connected");
        trace.Leave(false, "disconnected");
        return false;
    }
    if (!callback)
    {
        ErrorMessage("AsyncGetFrame callback can't be null");
        trace.Leave(false, "null callback");
        return false;
    }
    // Only the client's function travels: a frame task posted to the context
    // may run after this object is gone.
    FrameConsumer->SetCallback(std::move(callback));
    trace.Leave(true);
    return true;
}

bool Quren::DisableAsyncGetFrame()
{
    TAV_SCOPE("tav::api::Quren::DisableAsyncGetFrame");
    ApiCallTrace trace(sig::Quren_DisableAsyncGetFrame, static_cast<const QurenInterface*>(this));
    ConnectionCheckScope check(ConnectionCheck);
    if (!FrameConsumer || !CheckConnectionStatus())
    {
        ErrorMessage("Quren device is not connected");
        trace.Leave(false, "disconnected");
        return false;
    }
    // An empty Callback replaces the client's function.
    FrameConsumer->SetCallback(ApiFrameConsumerIPC::Callback());
    trace.Leave(true);
    return true;
}

// --- connection ---------------------------------------------------------------------------

bool Quren::Connect()
{
    // Connects by the stored hardware identity, with no address.
    return ConnectWith(std::string(), false);
}

bool Quren::ConnectIPv4(const std::string& ipv4)
{
    return ConnectWith(ipv4, true);
}

// The steps are: an existing connection returns true, then the factory must allow the identity,
// then (without an address) the device list must contain the identity. After that the factory
// handshake runs, the consumer opens on the producer named in the response, and the ConnectQuren
// hook runs. Each failure returns ConnectionState to NOT_CONNECTED.
bool Quren::ConnectWith(const std::string& ipv4, bool byAddress)
{
    TAV_SCOPE(byAddress ? "tav::api::Quren::ConnectIPv4" : "tav::api::Quren::Connect");
    ApiCallTrace trace(byAddress ? sig::Quren_ConnectIPv4 : sig::Quren_Connect, static_cast<const QurenInterface*>(this));
    if (isConnected_internal())
    {
        trace.Leave(true, "already connected");
        return true;
    }
    if (!CanConnect())
    {
        ErrorMessage("Quren HW is already connected");
        trace.Leave(false, "not connectable");
        return false;
    }
    QurenFactory factory;
    if (!byAddress && !UpdateDeviceInfo())
    {
        trace.Leave(false, "no device");
        return false;
    }
    ConnectionState = CONNECTING;
    CommandConnectResponse response;
    // With an address, the identity comes from the feature's conversion; otherwise it comes from
    // GetValue.
    const std::string id = byAddress ? static_cast<std::string>(HardwareIdentification)
                                     : HardwareIdentification.GetValue();
    const bool accepted =
        factory.ConnectQuren(static_cast<std::string>(GetType()), id, ipv4, ConnectionMode, response);
    if (!accepted)
    {
        ConnectionState = NOT_CONNECTED;
        ErrorMessage("Can not establish connection to Quren Control. The camera could be occupied or not connected");
        trace.Leave(false, "occupied or not connected");
        return false;
    }
    FrameConsumer = std::make_unique<ApiFrameConsumerIPC>();
    if (!FrameConsumer->Open(response.FrameDataProducer))
    {
        ConnectionState = NOT_CONNECTED;
        ErrorMessage("Failed to initialize connection to Quren Control");
        trace.Leave(false, byAddress ? "no brenn" : "init error");
        return false;
    }
    *ConsoleOutputLogger::Instance() << "[rgbi0101]" << "[log] QurenTest Init OK" << std::endl;
    // A virtual hook: Quren's own version reports that it is not implemented and fails, while
    // QurenScanner's marks Status.Connected.
    const bool result = ConnectQuren();
    if (result)
    {
        // Status.Connected has to be set beforehand, because GetHWStatus refuses to query while it
        // is false.
        SyncHWStatus();
        // Kept as designed: a failed first sync is corrected by the next due one.
        Status.Connected = true;
        // Runs after the flags are set; it reloads the device information and disables features
        // that the firmware or device lacks.
        UpdateFeatures();
        ConnectionState = CONNECTED;
    }
    else
    {
        ConnectionState = NOT_CONNECTED;
        ErrorMessage("Internal connection subroutine was unsuccessful");
        Status.Connected = false;
    }
    trace.Leave(result);
    return result;
}

// Does nothing and returns true when the connection check fails. Otherwise it sends Disconnect
// with the stored identity and the two flags as "1" or "0". The result stays true when the call
// itself fails, and only a delivered false answer makes it false.
bool Quren::Disconnect(bool logOut, bool stopAcquisition)
{
    TAV_SCOPE("tav::api::Quren::Disconnect");
    ApiCallTrace trace(sig::Quren_Disconnect, static_cast<const QurenInterface*>(this), logOut, stopAcquisition);
    ConnectionCheckScope check(ConnectionCheck);
    bool result = true;
    if (!CheckConnectionStatus())
    {
        trace.Leave(result);
        return result;
    }
    ConnectionState = DISCONNECTING;
    bool answer = false;
    try
    {
        if (CallCommandWithParamsReturningBool("Disconnect",
                                               {{"id", HardwareIdentification.GetStoredValue()},
                                                {"LogOutDevice", logOut ? "1" : "0"},
                                                {"StopDeviceAcquisition", stopAcquisition ? "1" : "0"}},
                                               answer, DISCONNECT_TIMEOUT))
            result = answer;
    }
    catch (const std::exception&)
    {
        // The object is disconnected locally whatever the answer was.
    }
    ConnectionState = NOT_CONNECTED;
    Status.Connected = false;
    trace.Leave(result);
    return result;
}

// Asks the factory whether the current identity can be connected.
bool Quren::CanConnect()
{
    TAV_SCOPE("tav::api::Quren::CanConnect");
    ApiCallTrace trace(sig::Quren_CanConnect, static_cast<const QurenInterface*>(this));
    QurenFactory factory;
    const bool result = factory.CanConnect(HardwareIdentification.GetValue());
    trace.Leave(result);
    return result;
}

QurenDeviceType Quren::GetType()
{
    TAV_SCOPE("tav::api::Quren::GetType");
    // Uses the type from the device list once it is known, otherwise the DeviceType given at
    // construction.
    return DeviceInformation ? DeviceInformation->Type : DeviceType;
}

QurenDeviceInformation Quren::Info()
{
    // Gives a default-constructed record until a device has been found in the list.
    return DeviceInformation ? *DeviceInformation : QurenDeviceInformation();
}

// Always returns false.
bool Quren::LogOut()
{
    TAV_SCOPE("tav::api::Quren::LogOut");
    return false;
}

bool Quren::ConnectQuren()
{
    TAV_SCOPE("tav::api::Quren::ConnectQuren");
    ErrorMessage("Function is not implemented!");
    return false;
}

bool Quren::DisconnectQuren(bool)
{
    TAV_SCOPE("tav::api::Quren::DisconnectQuren");
    ErrorMessage("Function is not implemented or Disconnect was not called in Destructor!");
    return false;
}

// Marks the object connected and logs the scanner's name.
bool QurenScanner::ConnectQuren()
{
    TAV_SCOPE("tav::api::QurenScanner::ConnectQuren");
    Status.Connected = true;
    ConsoleOutputLogger::Instance()->WriteLineWithTimestamp(" " + GetName() + " Quren Scanner is Connected");
    return true;
}

bool QurenScanner::DisconnectQuren(bool)
{
    return true;
}

// The check refreshes Status when the state is CONNECTED; otherwise the stored flag is returned
// unchanged.
bool QurenScanner::isConnected()
{
    ApiCallTrace trace(sig::QurenScanner_isConnected, static_cast<const QurenInterface*>(this));
    CheckConnectionStatus();
    trace.Leave(Status.Connected);
    return Status.Connected;
}

bool QurenScanner::isAcquiring()
{
    ApiCallTrace trace(sig::QurenScanner_isAcquiring, static_cast<const QurenInterface*>(this));
    CheckConnectionStatus();
    trace.Leave(Status.Acquiring);
    return Status.Acquiring;
}

// --- status -------------------------------------------------------------------------------

bool Quren::CheckConnectionStatus()
{
    // Anything other than CONNECTED is reported as disconnected without any query.
    if (ConnectionState != CONNECTED)
        return false;
    if (!ConnectionCheck.InCall)
    {
        // Outside a call scope, every check syncs, subject to the one-second spacing.
        SyncHWStatus();
        return Status.Connected;
    }
    // Inside a call scope, only the first check syncs; later checks in the same call reuse Status.
    if (!ConnectionCheck.Verified)
    {
        SyncHWStatus();
        ConnectionCheck.Verified = true;
    }
    return Status.Connected;
}

bool Quren::SyncHWStatus()
{
    const int64_t now = SteadyMilliseconds();
    // For example, with the last sync at 5000: at 5600 nothing is sent, and at 6000 the query
    // runs. A negative stamp means no sync has happened yet.
    if (LastStatusSync < 0 || now - LastStatusSync >= STATUS_SYNC_SPACING_MS)
    {
        // The stamp is set before the query, so a slow or failing query still spaces out the next
        // one.
        LastStatusSync = now;
        SyncHWStatusCall();
    }
    return Status.Connected;
}

// Success copies Attached and Acquiring, stores the trigger mode and marks it initiated. Failure
// clears Connected and Acquiring but leaves Attached. Because GetHWStatus refuses while Connected
// is false, later syncs keep failing until a connect sets it again.
bool Quren::SyncHWStatusCall()
{
    TAV_SCOPE("tav::api::Quren::SyncHWStatusCall");
    QurenStatus status;
    QurenTriggerMode mode;
    if (GetHWStatus(status, mode))
    {
        Status.Connected = true;
        Status.Attached = status.Attached;
        Status.Acquiring = status.Acquiring;
        TriggerMode.SetStoredValue(mode);
        TriggerMode.Initiated = true;
    }
    else
    {
        Status.Connected = false;
        Status.Acquiring = false;
    }
    return Status.Connected;
}

bool Quren::GetHWStatus(QurenStatus& status, QurenTriggerMode& mode)
{
    ApiCallTrace trace(sig::Quren_GetHWStatus, static_cast<const QurenInterface*>(this));
    if (!Status.Connected)
    {
        trace.Leave(false, "isConnected");
        return false;
    }
    bool result = false;
    try
    {
        // Queries with the stored identity; an exception counts as a failed query.
        result = CallCommandReturningHWStatus("GetHWStatus", HardwareIdentification.GetStoredValue(), status, mode,
                                              STATUS_TIMEOUT);
    }
    catch (const std::exception&)
    {
        result = false;
    }
    trace.Leave(result);
    return result;
}

// Takes the first list entry whose HWIdentification equals the identity. With no match it returns
// false and leaves DeviceInformation unchanged.
bool Quren::UpdateDeviceInfo()
{
    QurenFactory factory;
    const std::vector<QurenDeviceInformation> list = factory.GetDeviceList(true);
    const std::string id = HardwareIdentification.GetValue();
    for (const QurenDeviceInformation& entry : list)
    {
        if (entry.HWIdentification == id)
        {
            DeviceInformation = std::make_unique<QurenDeviceInformation>(entry);
            return true;
        }
    }
    return false;
}

// --- acquisition and trigger ----------------------------------------------------------------

bool Quren::StartAcquisition()
{
    // A device that is already acquiring returns true without sending anything.
    TAV_SCOPE("tav::api::Quren::StartAcquisition");
    ApiCallTrace trace(sig::Quren_StartAcquisition, static_cast<const QurenInterface*>(this));
    ConnectionCheckScope check(ConnectionCheck);
    if (!CheckConnectionStatus())
    {
        ErrorMessage("Quren is not connected");
        trace.Leave(false, "disconnected");
        return false;
    }
    if (isAcquiring())
    {
        trace.Leave(true, "already is in acquisition");
        return true;
    }
    const bool result =
        SendBoolCommand("StartAcquisition", {{"HardwareIdentification", HardwareIdentification.GetValue()}},
                        ACQUISITION_TIMEOUT);
    // A false answer also clears Acquiring.
    Status.Acquiring = result;
    trace.Leave(result);
    return result;
}

bool Quren::StopAcquisition()
{
    TAV_SCOPE("tav::api::Quren::StopAcquisition");
    ApiCallTrace trace(sig::Quren_StopAcquisition, static_cast<const QurenInterface*>(this));
    ConnectionCheckScope check(ConnectionCheck);
    if (!CheckConnectionStatus())
    {
        ErrorMessage("Quren is not connected");
        trace.Leave(false, "disconnected");
        return false;
    }
    if (!isAcquiring())
    {
        trace.Leave(true, "already is not in acquisition");
        return true;
    }
    const bool result =
        SendBoolCommand("StopAcquisition", {{"HardwareIdentification", HardwareIdentification.GetValue()}},
                        ACQUISITION_TIMEOUT);
    // Only a successful stop clears the flag; a failed one leaves it set.
    if (result)
        Status.Acquiring = false;
    trace.Leave(result);
    return result;
}

// Returns -6 when not connected, -7 when not acquiring, -1 when the command fails, and otherwise
// the id returned by the service.
int Quren::TriggerFrame(bool waitForAccept, bool waitForGrabbingEnd, const std::string& customMessage)
{
    TAV_SCOPE("tav::api::Quren::TriggerFrame");
    ApiCallTrace trace(sig::Quren_TriggerFrame, static_cast<const QurenInterface*>(this), waitForAccept,
                       waitForGrabbingEnd, customMessage);
    ConnectionCheckScope check(ConnectionCheck);
    if (!CheckConnectionStatus())
    {
        ErrorMessage("Quren is not connected");
        trace.Leave(-6, "disconnected");
        return -6;
    }
    if (!isAcquiring())
    {
        ErrorMessage("Quren is not in acquisition mode");
        trace.Leave(-7, "is not in acquisition");
        return -7;
    }
    const CommandParameters parameters{{"HardwareIdentification", HardwareIdentification.GetValue()},
                                       {"WaitForAccept", waitForAccept ? "1" : "0"},
                                       {"WaitForGrabbingEnd", waitForGrabbingEnd ? "1" : "0"},
                                       {"CustomMessage", customMessage}};
    // Either wait flag selects the long limit, because the service answers only after the accept
    // or the end of grabbing.
    const uint32_t timeout = waitForAccept || waitForGrabbingEnd ? WAITING_TRIGGER_TIMEOUT : TRIGGER_TIMEOUT;
    int result = -1;
    try
    {
        int id = -1;
        if (CallCommandReturningInt("TriggerFrame", parameters, id, timeout))
            result = id;
    }
    catch (const std::exception& e)
    {
        *ConsoleOutputLogger::Instance() << "[log] Method wrapper for command TriggerFrame error: " << e.what()
                                         << std::endl;
        result = -1;
    }
    trace.Leave(result);
    return result;
}

// Changes only the local flag and sends nothing.
bool Quren::StartQurenAcquisition()
{
    TAV_SCOPE("tav::api::Quren::StartQurenAcquisition");
    ConnectionCheckScope check(ConnectionCheck);
    Status.Acquiring = true;
    return true;
}

bool Quren::StopQurenAcquisition()
{
    TAV_SCOPE("tav::api::Quren::StopQurenAcquisition");
    ConnectionCheckScope check(ConnectionCheck);
    Status.Acquiring = false;
    return true;
}

// Always returns -1.
int Quren::TriggerDeviceFrame(bool, bool, const std::string&)
{
    TAV_SCOPE("tav::api::Quren::TriggerDeviceFrame");
    return -1;
}

// --- service commands ---------------------------------------------------------------------

bool Quren::SaveLastOutput(const std::string& filePath, int frameId, const std::string& options)
{
    // Requires connection and acquisition. The frame id travels as decimal text, so 42 becomes
    // "42"; options are sent but not traced.
    TAV_SCOPE("tav::api::Quren::SaveLastOutput");
    ApiCallTrace trace(sig::Quren_SaveLastOutput, static_cast<const QurenInterface*>(this), filePath, frameId);
    ConnectionCheckScope check(ConnectionCheck);
    if (!CheckConnectionStatus())
    {
        ErrorMessage("Quren is not connected");
        trace.Leave(false, "disconnected");
        return false;
    }
    if (!isAcquiring())
    {
        ErrorMessage("Quren is not in acquisition mode");
        trace.Leave(false, "is not in acquisition");
        return false;
    }
    const bool result = SendBoolCommand("SaveLastOutput",
                                        {{"HardwareIdentification", HardwareIdentification.GetValue()},
                                         {"FilePath", filePath},
                                         {"FrameID", std::to_string(frameId)},
                                         {"Options", options}},
                                        SAVE_OUTPUT_TIMEOUT);
    trace.Leave(result);
    return result;
}

// Sends nothing unless the connection check passes, with the ten-second service limit.
bool Quren::SaveSettings()
{
    TAV_SCOPE("tav::api::Quren::SaveSettings");
    ApiCallTrace trace(sig::Quren_SaveSettings, static_cast<const QurenInterface*>(this));
    ConnectionCheckScope check(ConnectionCheck);
    if (!CheckConnectionStatus())
    {
        ErrorMessage("Quren is not connected");
        trace.Leave(false, "disconnected");
        return false;
    }
    const bool result = SendBoolCommand(
        "SaveSettings", {{"HardwareIdentification", HardwareIdentification.GetValue()}}, SERVICE_COMMAND_TIMEOUT);
    trace.Leave(result);
    return result;
}

// Follows the same pattern as SaveSettings.
bool Quren::ResetActivePreset()
{
    TAV_SCOPE("tav::api::Quren::ResetActivePreset");
    ApiCallTrace trace(sig::Quren_ResetActivePreset, static_cast<const QurenInterface*>(this));
    ConnectionCheckScope check(ConnectionCheck);
    if (!CheckConnectionStatus())
    {
        ErrorMessage("Quren is not connected");
        trace.Leave(false, "disconnected");
        return false;
    }
    const bool result = SendBoolCommand(
        "ResetActivePreset", {{"HardwareIdentification", HardwareIdentification.GetValue()}}, SERVICE_COMMAND_TIMEOUT);
    trace.Leave(result);
    return result;
}

bool Quren::LockGUI()
{
    TAV_SCOPE("tav::api::Quren::LockGUI");
    ApiCallTrace trace(sig::Quren_LockGUI, static_cast<const QurenInterface*>(this));
    // The service knows the identity whether this object is connected or not.
    const bool result = SendBoolCommand(
        "LockGUI", {{"HardwareIdentification", HardwareIdentification.GetStoredValue()}}, SERVICE_COMMAND_TIMEOUT);
    trace.Leave(result);
    return result;
}

// Like LockGUI, sends without a connection check, but reads the identity through GetValue.
bool Quren::UnlockGUI()
{
    TAV_SCOPE("tav::api::Quren::UnlockGUI");
    ApiCallTrace trace(sig::Quren_UnlockGUI, static_cast<const QurenInterface*>(this));
    const bool result = SendBoolCommand(
        "UnlockGUI", {{"HardwareIdentification", HardwareIdentification.GetValue()}}, SERVICE_COMMAND_TIMEOUT);
    trace.Leave(result);
    return result;
}

// Always returns false.
bool Quren::SaveLastDeviceOutput(const std::string&, int)
{
    TAV_SCOPE("tav::api::Quren::SaveLastDeviceOutput");
    return false;
}

// --- features -------------------------------------------------------------------------------

void Quren::UpdateFeatures()
{
    // Returns without changes when the device is not in the list. A device below firmware 1.2.0
    // loses the eight profile features. A Drevalith3D at 1.4.0 or later loses CapturingSettings,
    // and its CapturingMode and Resolution become read-only; for example, 1.4.2 also loses
    // single-pattern exposures, while 1.5.0 keeps them. Without the "Color" feature, the six
    // colour features are disabled.
    if (!UpdateDeviceInfo())
        return;
    ApiVersion version;
    if (!ApiVersion::Parse(DeviceInformation->FirmwareVersion, version))
    {
        *ConsoleOutputLogger::Instance() << "[log] Version could not be parsed: " << DeviceInformation->FirmwareVersion
                                         << std::endl;
        *ConsoleOutputLogger::Instance() << "[log]                IsFileCamera: "
                                         << (DeviceInformation->IsFileCamera ? 1 : 0) << std::endl;
        // Falls back to a default-constructed version, which then goes through the same
        // comparisons.
        version = ApiVersion();
    }
    if (Older(version, Version(1, 2, 0)))
    {
        for (QurenFeatureInterface* feature : std::initializer_list<QurenFeatureInterface*>{
                 &Profiles, &ActiveProfile, &ImportProfile, &ExportProfile, &CreateProfile, &DeleteProfile,
                 &UpdateProfile, &StartupProfile})
            feature->Disable();
    }
    const ApiVersion v140 = Version(1, 4, 0);
    // Written as "not older than 1.4.0".
    if (static_cast<int>(DeviceInformation->Type) == QurenDeviceType::Drevalith3D &&
        (Older(v140, version) || v140 == version))
    {
        if (Older(version, Version(1, 5, 0)))
            SupportedSinglePatternExposures.Disable();
        CapturingSettings.Disable();
        CapturingMode.Enable(true, false);
        CapturingMode.DisableDefaultControl();
        Resolution.Enable(true, false);
        Resolution.DisableDefaultControl();
    }
    if (!DeviceInformation->CheckFeature("Color"))
    {
        for (QurenFeatureInterface* feature : std::initializer_list<QurenFeatureInterface*>{
                 &ColorSettings, &SupportedColorIso, &SupportedColorExposure, &SupportedColorCapturingModes,
                 &SupportedColorWhiteBalancePresets, &ColorCameraCalibrationSettings})
            feature->Disable();
    }
}

// Always refuses: the resolution follows the chosen capturing mode.
bool Quren::SetResolution(const QurenSize_<int>&, QurenFeature<QurenSize_<int>>& feature)
{
    TAV_SCOPE("tav::api::Quren::SetResolution");
    feature.SetErrorMessage("Can't set Resolution - You need to set one of SupportedCapturingModes");
    return false;
}

QurenSize_<int> Quren::GetResolution(QurenFeature<QurenSize_<int>>& feature)
{
    TAV_SCOPE("tav::api::Quren::GetResolution");
    // Reads the resolution of the current capturing mode when that mode is readable, and otherwise
    // returns a default size with an error message.
    if (CapturingMode.CanGet())
        return CapturingMode.GetValue().Resolution;
    feature.SetErrorMessage("Can't get Resolution");
    return QurenSize_<int>();
}

// Accepts a number or Infinity and stores it locally without any device command.
bool Quren::SetTimeout(const QurenTimeout& value, QurenFeature<QurenTimeout>& feature)
{
    TAV_SCOPE("tav::api::Quren::SetTimeout");
    if (value.isNum() || value == QurenTimeout::Infinity)
    {
        feature.SetStoredValue(value);
        feature.Initiated = true;
        return true;
    }
    feature.SetErrorMessage("Specific value can not be stored");
    return false;
}

QurenTimeout Quren::GetTimeout(QurenFeature<QurenTimeout>& feature)
{
    TAV_SCOPE("tav::api::Quren::GetTimeout");
    return feature.GetStoredValue();
}

} // namespace tav::api

// --- the raw command entry ------------------------------------------------------------------

extern "C" int tav_command_execute(const char* request, uint64_t, uint32_t timeout_ms,
                                   tav_command_answer_callback on_answer, void* context)
{
    // Returns 0 when an answer arrived, 1 when the client's result code is 2, and 2 for a null
    // request, a missing client, any other code or any exception. The second argument is ignored.
    if (request == nullptr)
        return 2;
    try
    {
        // Usable before any factory exists, as the raw device list is.
        ApiClientIPC::CreateGlobalInstance();
        IApiClientIPC* client = ApiClientIPC::GlobalInstance();
        if (client == nullptr)
            return 2;
        // The client waits a signed count: longer waits are cut to the
        // longest it can take rather than turned negative (no wait at all).
        const int timeout = timeout_ms > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(timeout_ms);
        const ApiCallResult result = client->Call(std::string(request), timeout);
        if (result.first == 0)
        {
            if (on_answer != nullptr)
                on_answer(result.second.data(), static_cast<uint64_t>(result.second.size()), context);
            return 0;
        }
        // Client code 2 becomes 1, and every other nonzero code becomes 2.
        return result.first == 2 ? 1 : 2;
    }
    catch (...)
    {
        // Nothing may cross the C boundary.
        return 2;
    }
}
