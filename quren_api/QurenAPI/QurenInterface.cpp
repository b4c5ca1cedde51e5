/*
 * Implements the base device object: each device setting is registered as a named feature bound to
 * a getter and setter, and those pairs send JSON feature commands carrying the command name, the
 * stored hardware identification and a get or set mode, storing the decoded value on success.
 * Timeout and HardwareIdentification are then rebound to local functions that only read and write
 * the stored value. Registry lookups answer only for implemented features. Starting and stopping
 * acquisition keep the Status flags and call device hooks that here, like the trigger and save
 * members, only log that they are not implemented and fail.
 */
#include <quren_api/QurenAPI/QurenInterface.h>

#include <quren_api/Common/InterprocessTools/InterprocessCommands.h>
#include <quren_api/Common/InterprocessTools/SettingsCodecs.h>
#include <quren_api/QurenAPI/detail/ConnectionCheckScope.h>
#include <quren_api/diagnostics/ApiCallSignatures.h>
#include <quren_api/diagnostics/ApiCallTrace.h>
#include <quren_api/diagnostics/ConsoleOutputLogger.h>

#include <json/value.h>

#include <utility>

namespace tav::api {

namespace {

// The time-out every command built by TAV_FEATURE_OPERATIONS passes on; RequestTimeout takes it
// and ignores it.
const uint32_t FEATURE_COMMAND_TIMEOUT = 10000;
// Copied into NotImplementedTriggerResult by both constructors and returned by the base trigger
// members.
const int32_t NOT_IMPLEMENTED_TRIGGER_RESULT = -1001;
// The log text of every base member that leaves the work to a device.
const char* const NOT_IMPLEMENTED = "Function is not implemented";

// One feature command: name, the device's identity, the mode and the value's
// members; on success the decoded value becomes the feature's stored value.
template <class T>
std::string RequestFeature(const std::string& name, const std::string& id, const std::string& mode, T& value,
                           QurenFeature<T>& feature, const uint32_t& timeout,
                           void (*store)(QurenFeature<T>&, const T&))
{
    // The request layout shared with RequestTimeout: command name, identification under params,
    // and a mode that the feature operations set to get or set.
    Json::Value request;
    request["request"]["commandName"] = name;
    request["request"]["params"]["HardwareIdentification"] = id;
    request["request"]["mode"] = mode;
    // value is in and out: for a set it carries the new value, and it may be filled with the
    // decoded reply; an empty returned text means success.
    const std::string error = ExecuteCommand(std::move(request), value, timeout);
    // On failure the stored value stays as it was; the caller puts the returned text into the
    // feature's last error.
    if (error.empty())
        store(feature, value);
    return error;
}

} // namespace

// --- FeatureDatabase ------------------------------------------------------------

void QurenInterface::FeatureDatabase::Add(QurenFeatureInterface& feature)
{
    // Names and pointers are parallel lists in registration order with no duplicate check; the
    // recorded name is whatever was set before Add, which is why the constructor calls SetName
    // first.
    FeatureNames.push_back(feature.GetName());
    // Not owned: the features are members of this device, so the pointers are valid only while it
    // is.
    FeaturePointers.push_back(&feature);
}

QurenFeatureInterface* QurenInterface::FeatureDatabase::GetFeatureInterface(const std::string& name) const
{
    // Linear scan comparing each feature's current name, not the recorded list; a registered
    // feature that is not implemented is skipped, and the first implemented match wins.
    for (QurenFeatureInterface* feature : FeaturePointers)
        if (feature->isImplemented() && feature->GetName() == name)
            return feature;
    // Unknown name, or every feature of that name unimplemented.
    return nullptr;
}

bool QurenInterface::FeatureDatabase::isFeatureSupported(const std::string& name) const
{
    // Supported means registered and implemented, the same rule as the lookup.
    return GetFeatureInterface(name) != nullptr;
}

bool QurenInterface::FeatureDatabase::areFeaturesSupported(const std::vector<std::string>& names) const
{
    // Stops at the first unsupported name; an empty list counts as supported.
    for (const std::string& name : names)
        if (!isFeatureSupported(name))
            return false;
    return true;
}

std::vector<std::string> QurenInterface::FeatureDatabase::GetSupportedFeatures() const
{
    std::vector<std::string> names;
    // Registration order, implemented features only; a feature added twice would be listed twice.
    for (const QurenFeatureInterface* feature : FeaturePointers)
        if (feature->isImplemented())
            names.push_back(feature->GetName());
    return names;
}

// --- construction ----------------------------------------------------------------

QurenInterface::QurenInterface() : NotImplementedTriggerResult(NOT_IMPLEMENTED_TRIGGER_RESULT)
{
    // Bound through the virtual members, so a derived device's override is
    // what the feature calls.
    auto add = [this](auto& feature, auto getter, auto setter, const char* name, const char* typeText) {
        // The owner pointer goes with the member pointers so the feature calls them on this
        // object.
        feature.BindFunctions(getter, setter, this);
        // Set before Features.Add, which records the name; it is also the name every registry
        // lookup compares.
        feature.SetName(name);
        feature.SetOwner(this);
        feature.SetTypeName(typeText);
        Features.Add(feature);
    };
    // Each registry name matches the command name its Get and Set send, the stringized feature in
    // TAV_FEATURE_OPERATIONS; nothing ties the two spellings together, so a rename must touch
    // both.
    add(Resolution, &QurenInterface::GetResolution, &QurenInterface::SetResolution, "Resolution", "QurenSize");
    add(CapturingMode, &QurenInterface::GetCapturingMode, &QurenInterface::SetCapturingMode, "CapturingMode",
        "QurenCapturingMode");
    add(CapturingSettings, &QurenInterface::GetCapturingSettings, &QurenInterface::SetCapturingSettings,
        "CapturingSettings", "QurenCapturingSettings");
    add(TriggerMode, &QurenInterface::GetTriggerMode, &QurenInterface::SetTriggerMode, "TriggerMode",
        "QurenTriggerMode");
    // Its member-pointer binding here is replaced once all features are added.
    add(Timeout, &QurenInterface::GetTimeout, &QurenInterface::SetTimeout, "Timeout", "QurenTimeout");
    add(ProcessingSettings, &QurenInterface::GetProcessingSettings, &QurenInterface::SetProcessingSettings,
        "ProcessingSettings", "QurenProcessingSettings");
    add(OutputSettings, &QurenInterface::GetOutputSettings, &QurenInterface::SetOutputSettings, "OutputSettings",
        "FrameOutputSettings");
    add(CoordinatesSettings, &QurenInterface::GetCoordinatesSettings, &QurenInterface::SetCoordinatesSettings,
        "CoordinatesSettings", "QurenCoordinatesSettings");
    add(CalibrationSettings, &QurenInterface::GetCalibrationSettings, &QurenInterface::SetCalibrationSettings,
        "CalibrationSettings", "QurenCalibrationSettings");
    add(TemperaturesReader, &QurenInterface::GetTemperaturesReader, &QurenInterface::SetTemperaturesReader,
        "TemperaturesReader", "QurenTemperaturesReader");
    add(Drevalith, &QurenInterface::GetDrevalith, &QurenInterface::SetDrevalith, "Drevalith", "QurenDrevalith");
    add(DrevalithCameraMode, &QurenInterface::GetDrevalithCameraMode, &QurenInterface::SetDrevalithCameraMode,
        "DrevalithCameraMode", "QurenDrevalithCameraMode");
    add(DrevalithScannerMode, &QurenInterface::GetDrevalithScannerMode, &QurenInterface::SetDrevalithScannerMode,
        "DrevalithScannerMode", "QurenDrevalithScannerMode");
    add(ImportProfile, &QurenInterface::GetImportProfile, &QurenInterface::SetImportProfile, "ImportProfile",
        "QurenProfileContent");
    add(ExportProfile, &QurenInterface::GetExportProfile, &QurenInterface::SetExportProfile, "ExportProfile",
        "QurenProfileContent");
    // Same value type and same RequestSize as Resolution; only the command name differs.
    add(CameraBinning, &QurenInterface::GetCameraBinning, &QurenInterface::SetCameraBinning, "CameraBinning",
        "QurenSize");
    add(ScanningVolume, &QurenInterface::GetScanningVolume, &QurenInterface::SetScanningVolume, "ScanningVolume",
        "QurenScanningVolume");
    add(ReprojectionMap, &QurenInterface::GetReprojectionMap, &QurenInterface::SetReprojectionMap, "ReprojectionMap",
        "QurenReprojectionMap");
    add(ColorSettings, &QurenInterface::GetColorSettings, &QurenInterface::SetColorSettings, "ColorSettings",
        "QurenColorSettings");
    add(ColorCameraCalibrationSettings, &QurenInterface::GetColorCameraCalibrationSettings,
        &QurenInterface::SetColorCameraCalibrationSettings, "ColorCameraCalibrationSettings",
        "QurenAdditionalCameraCalibration");
    add(SupportedCapturingModes, &QurenInterface::GetSupportedCapturingModes,
        &QurenInterface::SetSupportedCapturingModes, "SupportedCapturingModes", "std::vector<QurenCapturingMode>");
    add(SupportedSinglePatternExposures, &QurenInterface::GetSupportedSinglePatternExposures,
        &QurenInterface::SetSupportedSinglePatternExposures, "SupportedSinglePatternExposures", "std::vector<double>");
    add(Profiles, &QurenInterface::GetProfiles, &QurenInterface::SetProfiles, "Profiles",
        "std::vector<QurenProfileDescriptor>");
    add(SupportedColorIso, &QurenInterface::GetSupportedColorIso, &QurenInterface::SetSupportedColorIso,
        "SupportedColorIso", "std::vector<int>");
    add(SupportedColorExposure, &QurenInterface::GetSupportedColorExposure, &QurenInterface::SetSupportedColorExposure,
        "SupportedColorExposure", "std::vector<double>");
    add(SupportedColorCapturingModes, &QurenInterface::GetSupportedColorCapturingModes,
        &QurenInterface::SetSupportedColorCapturingModes, "SupportedColorCapturingModes",
        "std::vector<QurenCapturingMode>");
    add(SupportedColorWhiteBalancePresets, &QurenInterface::GetSupportedColorWhiteBalancePresets,
        &QurenInterface::SetSupportedColorWhiteBalancePresets, "SupportedColorWhiteBalancePresets",
        "std::vector<std::string>");
    // Bound here like the others, then rebound to local functions below.
    add(HardwareIdentification, &QurenInterface::GetHardwareIdentification,
        &QurenInterface::SetHardwareIdentification, "HardwareIdentification", "std::string");
    add(ActiveProfile, &QurenInterface::GetActiveProfile, &QurenInterface::SetActiveProfile, "ActiveProfile",
        "std::string");
    add(CreateProfile, &QurenInterface::GetCreateProfile, &QurenInterface::SetCreateProfile, "CreateProfile",
        "std::string");
    add(DeleteProfile, &QurenInterface::GetDeleteProfile, &QurenInterface::SetDeleteProfile, "DeleteProfile",
        "std::string");
    add(UpdateProfile, &QurenInterface::GetUpdateProfile, &QurenInterface::SetUpdateProfile, "UpdateProfile",
        "std::string");
    add(StartupProfile, &QurenInterface::GetStartupProfile, &QurenInterface::SetStartupProfile, "StartupProfile",
        "std::string");

    // Runs after add, so it replaces both bindings: reads and writes of Timeout never send a
    // command and reach GetStoredTimeout and SetStoredTimeout, not GetTimeout and SetTimeout.
    Timeout.BindFunctions([this](QurenFeature<QurenTimeout>& feature) { return GetStoredTimeout(feature); },
                          [this](const QurenTimeout& value, QurenFeature<QurenTimeout>& feature) {
                              return SetStoredTimeout(value, feature);
                          });
    // Same for HardwareIdentification, whose stored value every feature command sends; its setter
    // keeps only the first non-empty identification.
    HardwareIdentification.BindFunctions(
        [this](QurenFeature<std::string>& feature) { return GetStoredHardwareIdentification(feature); },
        [this](const std::string& value, QurenFeature<std::string>& feature) {
            return SetStoredHardwareIdentification(value, feature);
        });

    // The default device name; ErrorMessage puts it in every log line, and SetName can replace it.
    Name = "Quren Device";
}

// A copy is an empty object: nothing of the source's identity or state.
QurenInterface::QurenInterface(const QurenInterface&) : NotImplementedTriggerResult(NOT_IMPLEMENTED_TRIGGER_RESULT)
{
}

// Assignment changes nothing, so the target keeps its own features, bindings and registry, all of
// which point at itself.
QurenInterface& QurenInterface::operator=(const QurenInterface&)
{
    return *this;
}

QurenInterface::~QurenInterface() = default;

// --- the base behaviours -----------------------------------------------------------

bool QurenInterface::isConnected()
{
    // Traced public query; isConnected_internal reads the same flag without a trace record.
    diag::api::ApiCallTrace trace(diag::api::signatures::QurenInterface_isConnected,
                                  static_cast<const QurenInterface*>(this));
    const bool connected = Status.Connected;
    trace.Leave(connected);
    return connected;
}

bool QurenInterface::isAcquiring()
{
    diag::api::ApiCallTrace trace(diag::api::signatures::QurenInterface_isAcquiring,
                                  static_cast<const QurenInterface*>(this));
    const bool acquiring = Status.Acquiring;
    trace.Leave(acquiring);
    return acquiring;
}

int QurenInterface::TriggerImage(bool flag)
{
    // Forwards with the second flag false and an empty text, so a device that overrides
    // TriggerFrame receives these calls too.
    return TriggerFrame(flag, false, std::string());
}

int QurenInterface::TriggerFrame(bool, bool, const std::string&)
{
    // Base behaviour: one log line and NotImplementedTriggerResult.
    ErrorMessage(NOT_IMPLEMENTED);
    return NotImplementedTriggerResult;
}

bool QurenInterface::SaveLastOutput(const std::string&, int, const std::string&)
{
    ErrorMessage(NOT_IMPLEMENTED);
    return false;
}

bool QurenInterface::StartAcquisition()
{
    // The scope lives until return, around both the connection check and the device call.
    ConnectionCheckScope scope(ConnectionCheck);
    // CheckConnectionStatus decides, not the Status flag read directly; the failure is reported
    // only in the log.
    if (!CheckConnectionStatus())
    {
        ErrorMessage("Quren is not connected");
        return false;
    }
    // Already acquiring counts as success and makes no device call, so repeated starts do nothing
    // more.
    if (isAcquiring())
        return true;
    const bool started = StartQurenAcquisition();
    // The flag follows the hook's result; the base hook logs and returns false, which leaves
    // acquisition off.
    Status.Acquiring = started;
    return started;
}

bool QurenInterface::StopAcquisition()
{
    ConnectionCheckScope scope(ConnectionCheck);
    if (!CheckConnectionStatus())
    {
        ErrorMessage("Quren is not connected");
        return false;
    }
    // Already stopped counts as success with no device call.
    if (!isAcquiring())
        return true;
    const bool stopped = StopQurenAcquisition();
    // A failed stop leaves Acquiring true, so a later StopAcquisition calls the hook again.
    if (stopped)
        Status.Acquiring = false;
    return stopped;
}

bool QurenInterface::SaveSettings()
{
    ErrorMessage(NOT_IMPLEMENTED);
    return false;
}

bool QurenInterface::ResetActivePreset()
{
    ErrorMessage(NOT_IMPLEMENTED);
    return false;
}

// Device hook behind StartAcquisition, reached only when connected and not yet acquiring.
bool QurenInterface::StartQurenAcquisition()
{
    ErrorMessage(NOT_IMPLEMENTED);
    return false;
}

// Device hook behind StopAcquisition, reached only when connected and acquiring.
bool QurenInterface::StopQurenAcquisition()
{
    ErrorMessage(NOT_IMPLEMENTED);
    return false;
}

bool QurenInterface::LogOut()
{
    ErrorMessage(NOT_IMPLEMENTED);
    return false;
}

// Device-side counterpart of TriggerFrame, with the same not-implemented result.
int QurenInterface::TriggerDeviceFrame(bool, bool, const std::string&)
{
    ErrorMessage(NOT_IMPLEMENTED);
    return NotImplementedTriggerResult;
}

bool QurenInterface::SaveLastDeviceOutput(const std::string&, int)
{
    ErrorMessage(NOT_IMPLEMENTED);
    return false;
}

std::string QurenInterface::GetName() const
{
    return Name;
}

void QurenInterface::SetName(const std::string& name)
{
    Name = name;
}

void QurenInterface::ErrorMessage(const std::string& message) const
{
    // One timestamped console line with the device name; nothing is stored, so unlike a feature's
    // last error no text is left to query afterwards.
    ConsoleOutputLogger::Instance()->WriteLineWithTimestamp("[rgbi1001]Error in " + GetName() + ": " + message);
}

// Resolves a caller's time-out in place and always returns true: values up to Default become
// LastStored, LastStored becomes the stored Timeout, or Infinity if the store holds Default or
// LastStored, and anything else passes unchanged. The result is therefore never Default or
// LastStored; for example Default with Infinity stored ends as Infinity.
bool QurenInterface::EvaluateTimeout(QurenTimeout& timeout)
{
    // Compared as int, so every value up to and including Default takes the stored path.
    if (static_cast<int>(timeout) <= QurenTimeout::Default)
        timeout = QurenTimeout::LastStored;
    // Written as a negated equality; any value other than LastStored is returned as given.
    if (!(timeout == QurenTimeout::LastStored))
        return true;
    // The store only, no command and no trace; the Timeout feature's own setter stores only a
    // number or Infinity.
    const QurenTimeout stored = Timeout.GetStoredValue();
    // A special value in the store would otherwise come back unresolved, so both become Infinity.
    if (stored == QurenTimeout::Default || stored == QurenTimeout::LastStored)
        timeout = QurenTimeout::Infinity;
    else
        timeout = stored;
    return true;
}

bool QurenInterface::isConnected_internal()
{
    // Untraced read of the same flag isConnected returns.
    return Status.Connected;
}

// --- the local time-out and identity ---------------------------------------------------

QurenTimeout QurenInterface::GetStoredTimeout(QurenFeature<QurenTimeout>& feature)
{
    // Clearing the error marks the read successful; there is no command and no failure case.
    feature.SetErrorMessage(std::string());
    return feature.GetStoredValue();
}

bool QurenInterface::SetStoredTimeout(const QurenTimeout& value, QurenFeature<QurenTimeout>& feature)
{
    // Only a number or Infinity is kept, so the store never holds Default or LastStored, which
    // EvaluateTimeout relies on.
    if (!value.isNum() && !(value == QurenTimeout::Infinity))
    {
        feature.SetErrorMessage("Specific timeout cannot be stored");
        // Rejected values leave the stored one as it was.
        return false;
    }
    feature.SetStoredValue(value);
    feature.SetErrorMessage(std::string());
    return true;
}

std::string QurenInterface::GetStoredHardwareIdentification(QurenFeature<std::string>& feature)
{
    // A local read like the time-out: clears the error and returns the store.
    feature.SetErrorMessage(std::string());
    return feature.GetStoredValue();
}

bool QurenInterface::SetStoredHardwareIdentification(const std::string& value, QurenFeature<std::string>& feature)
{
    // The first identification stays; an empty one leaves room for another.
    if (!feature.GetStoredValue().empty())
    {
        // A second identification is refused and the first kept; storing an empty one while empty
        // succeeds and leaves it empty.
        feature.SetErrorMessage("HardwareIdentification can not be stored");
        return false;
    }
    // From here on every feature command sends this value under params.
    feature.SetStoredValue(value);
    feature.SetErrorMessage(std::string());
    return true;
}

// --- the feature requests -------------------------------------------------------------

#define TAV_REQUEST_OPERATION(Request, Type)                                                                           \
    std::string QurenInterface::Request(const std::string& name, const std::string& id, const std::string& mode,      \
                                        Type& value, QurenFeature<Type>& feature, const uint32_t& timeout)            \
    {                                                                                                                  \
        return RequestFeature<Type>(name, id, mode, value, feature, timeout,                                           \
                                    [](QurenFeature<Type>& f, const Type& v) { f.SetStoredValue(v); });                \
    }

// Each Request member stores through a captureless lambda converted to the function pointer
// RequestFeature takes; the lambda has this member's access to the private SetStoredValue, which
// the free helper lacks. RequestSize, RequestDoubleList, RequestString, RequestCapturingModes and
// RequestProfileContent each serve more than one feature.
TAV_REQUEST_OPERATION(RequestString, std::string)
TAV_REQUEST_OPERATION(RequestSize, QurenSize_<int>)
TAV_REQUEST_OPERATION(RequestCapturingMode, QurenCapturingMode)
TAV_REQUEST_OPERATION(RequestCapturingSettings, QurenCapturingSettings)
TAV_REQUEST_OPERATION(RequestProcessingSettings, QurenProcessingSettings)
TAV_REQUEST_OPERATION(RequestOutputSettings, FrameOutputSettings)
TAV_REQUEST_OPERATION(RequestCoordinatesSettings, QurenCoordinatesSettings)
TAV_REQUEST_OPERATION(RequestCalibrationSettings, QurenCalibrationSettings)
TAV_REQUEST_OPERATION(RequestColorSettings, QurenColorSettings)
TAV_REQUEST_OPERATION(RequestColorCameraCalibrationSettings, QurenAdditionalCameraCalibration)
TAV_REQUEST_OPERATION(RequestDrevalith, QurenDrevalith)
TAV_REQUEST_OPERATION(RequestDrevalithCameraMode, QurenDrevalithCameraMode)
TAV_REQUEST_OPERATION(RequestDrevalithScannerMode, QurenDrevalithScannerMode)
TAV_REQUEST_OPERATION(RequestTemperaturesReader, QurenTemperaturesReader)
TAV_REQUEST_OPERATION(RequestTriggerMode, QurenTriggerMode)
TAV_REQUEST_OPERATION(RequestProfileContent, QurenProfileContent)
TAV_REQUEST_OPERATION(RequestScanningVolume, QurenScanningVolume)
TAV_REQUEST_OPERATION(RequestReprojectionMap, QurenReprojectionMap)
TAV_REQUEST_OPERATION(RequestProfiles, std::vector<QurenProfileDescriptor>)
TAV_REQUEST_OPERATION(RequestCapturingModes, std::vector<QurenCapturingMode>)
TAV_REQUEST_OPERATION(RequestDoubleList, std::vector<double>)
TAV_REQUEST_OPERATION(RequestSupportedColorIso, std::vector<int>)
TAV_REQUEST_OPERATION(RequestSupportedColorWhiteBalancePresets, std::vector<std::string>)

#undef TAV_REQUEST_OPERATION

std::string QurenInterface::RequestTimeout(const std::string& name, const std::string& id, const std::string& mode,
                                           QurenTimeout& value, QurenFeature<QurenTimeout>& feature, const uint32_t&)
{
    // The request is built as for every feature but never sent: the time-out
    // is the library's own.
    Json::Value request;
    // Same three fields as RequestFeature; the object goes out of scope unused.
    request["request"]["commandName"] = name;
    request["request"]["params"]["HardwareIdentification"] = id;
    request["request"]["mode"] = mode;
    // Same rule as SetStoredTimeout; the text becomes the feature's last error and the store is
    // untouched.
    if (!value.isNum() && !(value == QurenTimeout::Infinity))
        return "Specific value cannot be retrieved";
    // In both modes the passed value is stored and also remains the value returned to the caller.
    feature.SetStoredValue(value);
    return std::string();
}

// --- the feature operations -----------------------------------------------------------

#define TAV_FEATURE_OPERATIONS(Feature, Type, Request)                                                                 \
    Type QurenInterface::Get##Feature(QurenFeature<Type>& feature)                                                     \
    {                                                                                                                  \
        Type value = Type();                                                                                           \
        const std::string error = Request(#Feature, HardwareIdentification.GetStoredValue(), "get", value, feature,    \
                                          FEATURE_COMMAND_TIMEOUT);                                                    \
        feature.SetErrorMessage(error);                                                                                \
        return value;                                                                                                  \
    }                                                                                                                  \
    bool QurenInterface::Set##Feature(const Type& newValue, QurenFeature<Type>& feature)                               \
    {                                                                                                                  \
        Type value = newValue;                                                                                         \
        const std::string error = Request(#Feature, HardwareIdentification.GetStoredValue(), "set", value, feature,    \
                                          FEATURE_COMMAND_TIMEOUT);                                                    \
        feature.SetErrorMessage(error);                                                                                \
        return error.empty();                                                                                          \
    }

// Each Get starts from a default-constructed value and returns it even when the command fails,
// with the text in the feature's last error; each Set works on a copy because the request may
// overwrite it with the reply, and succeeds only on empty text. The command name is the stringized
// first argument, so ImportProfile and ExportProfile send different commands through one request.
TAV_FEATURE_OPERATIONS(Resolution, QurenSize_<int>, RequestSize)
TAV_FEATURE_OPERATIONS(CapturingMode, QurenCapturingMode, RequestCapturingMode)
TAV_FEATURE_OPERATIONS(CapturingSettings, QurenCapturingSettings, RequestCapturingSettings)
TAV_FEATURE_OPERATIONS(TriggerMode, QurenTriggerMode, RequestTriggerMode)
TAV_FEATURE_OPERATIONS(Timeout, QurenTimeout, RequestTimeout)
TAV_FEATURE_OPERATIONS(ProcessingSettings, QurenProcessingSettings, RequestProcessingSettings)
TAV_FEATURE_OPERATIONS(OutputSettings, FrameOutputSettings, RequestOutputSettings)
TAV_FEATURE_OPERATIONS(CoordinatesSettings, QurenCoordinatesSettings, RequestCoordinatesSettings)
TAV_FEATURE_OPERATIONS(CalibrationSettings, QurenCalibrationSettings, RequestCalibrationSettings)
TAV_FEATURE_OPERATIONS(TemperaturesReader, QurenTemperaturesReader, RequestTemperaturesReader)
TAV_FEATURE_OPERATIONS(Drevalith, QurenDrevalith, RequestDrevalith)
TAV_FEATURE_OPERATIONS(DrevalithCameraMode, QurenDrevalithCameraMode, RequestDrevalithCameraMode)
TAV_FEATURE_OPERATIONS(DrevalithScannerMode, QurenDrevalithScannerMode, RequestDrevalithScannerMode)
TAV_FEATURE_OPERATIONS(ImportProfile, QurenProfileContent, RequestProfileContent)
TAV_FEATURE_OPERATIONS(ExportProfile, QurenProfileContent, RequestProfileContent)
TAV_FEATURE_OPERATIONS(CameraBinning, QurenSize_<int>, RequestSize)
TAV_FEATURE_OPERATIONS(ScanningVolume, QurenScanningVolume, RequestScanningVolume)
TAV_FEATURE_OPERATIONS(ReprojectionMap, QurenReprojectionMap, RequestReprojectionMap)
TAV_FEATURE_OPERATIONS(ColorSettings, QurenColorSettings, RequestColorSettings)
TAV_FEATURE_OPERATIONS(ColorCameraCalibrationSettings, QurenAdditionalCameraCalibration,
                       RequestColorCameraCalibrationSettings)
TAV_FEATURE_OPERATIONS(SupportedCapturingModes, std::vector<QurenCapturingMode>, RequestCapturingModes)
TAV_FEATURE_OPERATIONS(SupportedSinglePatternExposures, std::vector<double>, RequestDoubleList)
TAV_FEATURE_OPERATIONS(Profiles, std::vector<QurenProfileDescriptor>, RequestProfiles)
TAV_FEATURE_OPERATIONS(SupportedColorIso, std::vector<int>, RequestSupportedColorIso)
TAV_FEATURE_OPERATIONS(SupportedColorExposure, std::vector<double>, RequestDoubleList)
TAV_FEATURE_OPERATIONS(SupportedColorCapturingModes, std::vector<QurenCapturingMode>, RequestCapturingModes)
TAV_FEATURE_OPERATIONS(SupportedColorWhiteBalancePresets, std::vector<std::string>,
                       RequestSupportedColorWhiteBalancePresets)
TAV_FEATURE_OPERATIONS(HardwareIdentification, std::string, RequestString)
TAV_FEATURE_OPERATIONS(ActiveProfile, std::string, RequestString)
TAV_FEATURE_OPERATIONS(CreateProfile, std::string, RequestString)
TAV_FEATURE_OPERATIONS(DeleteProfile, std::string, RequestString)
TAV_FEATURE_OPERATIONS(UpdateProfile, std::string, RequestString)
TAV_FEATURE_OPERATIONS(StartupProfile, std::string, RequestString)

#undef TAV_FEATURE_OPERATIONS

} // namespace tav::api
