#include <quren_api/QurenAPI/Quren.h>

#include <quren_api/Common/InterprocessTools/DeviceCommands.h>
#include <quren_api/QurenAPI/detail/ConnectionCheckScope.h>
#include <quren_api/TavInterprocess2/src/ApiFrameConsumerIPC.h>
#include <quren_api/TavInterprocess2/src/ApiVersion.h>
#include <quren_api/diagnostics/ApiCallSignatures.h>
#include <quren_api/diagnostics/ApiCallTrace.h>
#include <quren_api/diagnostics/ConsoleOutputLogger.h>
#include <quren_api/diagnostics/TarveskoLogger.h>

#include <chrono>
#include <initializer_list>
#include <stdexcept>

namespace tav::api {

namespace {

namespace sig = diag::api::signatures;
using diag::api::ApiCallTrace;

const char* const TRACE_FILE = "Quren.cpp";
const uint32_t STATUS_TIMEOUT = 10000;
const uint32_t DISCONNECT_TIMEOUT = 10000;
const int64_t STATUS_SYNC_SPACING_MS = 1000;

enum ConnectionStates : int32_t
{
    CONNECTING = 0,
    CONNECTED = 1,
    DISCONNECTING = 2,
    NOT_CONNECTED = 3,
};

class Scope
{
public:
    Scope(const char* function, int line) : record(10)
    {
        if (!record.IsEnabled())
            return;
        record.SetFile(TRACE_FILE);
        record.SetFunction(function);
        record.SetLine(line);
        record.Log("", 0);
    }

private:
    TarveskoLogger record;
};

#define TAV_SCOPE(function) Scope scope(function, __LINE__)

// Only compared with itself: a step of the wall clock cannot stop the syncs.
int64_t SteadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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
        return a < b;
    }
    catch (const std::exception&)
    {
        return true;
    }
}

} // namespace

// --- construction -------------------------------------------------------------------------

Quren::Quren() : DeviceType(0), LastStatusSync(-1), ConnectionState(NOT_CONNECTED)
{
    TAV_SCOPE("tav::api::Quren::Quren");
    Resolution.Enable(true, false);
    Resolution.DisableDefaultControl();
    Timeout.Enable(true, true);
    Timeout.DisableDefaultControl();
    Timeout.SetValue(QurenTimeout(QurenTimeout::Infinity));
}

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
    for (const Access& row : table)
    {
        row.feature.Enable(row.readable, row.settable);
        // The identity is local: it keeps answering from its stored value.
        if (&row.feature != &HardwareIdentification)
            row.feature.DisableDefaultControl();
    }
}

QurenScanner::~QurenScanner()
{
    // Sends nothing when the device is not connected.
    Disconnect(false, true);
}

// --- frames: not offered by this object -----------------------------------------------

std::shared_ptr<Frame> Quren::GetFrame(QurenTimeout, double&, bool)
{
    return nullptr;
}

std::shared_ptr<Frame> Quren::GetFrame(QurenTimeout)
{
    return nullptr;
}

std::shared_ptr<Frame> Quren::GetSpecificFrame(int, QurenTimeout)
{
    return nullptr;
}

bool Quren::EnableAsyncGetFrame(std::function<void(std::shared_ptr<Frame>)>&&)
{
    return false;
}

bool Quren::DisableAsyncGetFrame()
{
    return false;
}

// --- connection ---------------------------------------------------------------------------

bool Quren::Connect()
{
    return ConnectWith(std::string(), false);
}

bool Quren::ConnectIPv4(const std::string& ipv4)
{
    return ConnectWith(ipv4, true);
}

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
    const bool result = ConnectQuren();
    if (result)
    {
        SyncHWStatus();
        // Kept as designed: a failed first sync is corrected by the next due one.
        Status.Connected = true;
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
    return DeviceInformation ? DeviceInformation->Type : DeviceType;
}

QurenDeviceInformation Quren::Info()
{
    return DeviceInformation ? *DeviceInformation : QurenDeviceInformation();
}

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
    if (ConnectionState != CONNECTED)
        return false;
    if (!ConnectionCheck.InCall)
    {
        SyncHWStatus();
        return Status.Connected;
    }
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
    if (LastStatusSync < 0 || now - LastStatusSync >= STATUS_SYNC_SPACING_MS)
    {
        LastStatusSync = now;
        SyncHWStatusCall();
    }
    return Status.Connected;
}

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

// --- features -------------------------------------------------------------------------------

void Quren::UpdateFeatures()
{
    if (!UpdateDeviceInfo())
        return;
    ApiVersion version;
    if (!ApiVersion::Parse(DeviceInformation->FirmwareVersion, version))
    {
        *ConsoleOutputLogger::Instance() << "[log] Version could not be parsed: " << DeviceInformation->FirmwareVersion
                                         << std::endl;
        *ConsoleOutputLogger::Instance() << "[log]                IsFileCamera: "
                                         << (DeviceInformation->IsFileCamera ? 1 : 0) << std::endl;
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

bool Quren::SetResolution(const QurenSize_<int>&, QurenFeature<QurenSize_<int>>& feature)
{
    TAV_SCOPE("tav::api::Quren::SetResolution");
    feature.SetErrorMessage("Can't set Resolution - You need to set one of SupportedCapturingModes");
    return false;
}

QurenSize_<int> Quren::GetResolution(QurenFeature<QurenSize_<int>>& feature)
{
    TAV_SCOPE("tav::api::Quren::GetResolution");
    if (CapturingMode.CanGet())
        return CapturingMode.GetValue().Resolution;
    feature.SetErrorMessage("Can't get Resolution");
    return QurenSize_<int>();
}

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
