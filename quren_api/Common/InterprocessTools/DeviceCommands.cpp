/*
 * Device-level command wrappers over the generic command layer: each public CallCommand function
 * builds the request with MakeRequest and hands it to Call, which picks the ExecuteCommand
 * overload matching the output type, and Report folds the returned error text into a bool, logging
 * on failure. The ExecuteCommand overloads defined here send through SendCommand, return "error"
 * when the answer text is empty, and otherwise decode it with the matching ReadFromAnswer, which
 * runs DecodeAnswer over the envelope. Int, bool and string outputs resolve to the overloads in
 * InterprocessCommands instead. No state is kept between calls.
 */
#include <quren_api/Common/InterprocessTools/DeviceCommands.h>

#include <quren_api/Common/InterprocessTools/InterprocessCommands.h>
#include <quren_api/TavInterprocess2/src/ApiClientIPC.h>
#include <quren_api/diagnostics/ConsoleOutputLogger.h>

namespace tav::api {

namespace {

// Only "commandName" is set; no "params" member exists until something writes one, so a
// parameterless command sends none.
Json::Value MakeRequest(const std::string& name)
{
    Json::Value request;
    request["request"]["commandName"] = name;
    return request;
}

// Parameters are written in order, so a repeated key keeps its last text; an empty list leaves the
// request exactly as the one-argument form builds it.
Json::Value MakeRequest(const std::string& name, const CommandParameters& parameters)
{
    Json::Value request = MakeRequest(name);
    for (const auto& [key, text] : parameters)
        request["request"]["params"][key] = text;
    return request;
}

// Empty error text means success; otherwise one log line names the command and the service's or
// transport's error text, and false is returned.
bool Report(const std::string& name, const std::string& error)
{
    if (error.empty())
        return true;
    *ConsoleOutputLogger::Instance() << "[log] Method wrapper for command " << name << " error: " << error
                                     << std::endl;
    return false;
}

// Overload resolution on T decides the call: for int and std::string it reaches overloads that
// first write the value itself into the request (under "params"/"int" and "params"/"string"), so
// the output argument also travels as input.
template <typename T>
bool Call(const std::string& name, Json::Value request, T& value, const uint32_t& timeout)
{
    return Report(name, ExecuteCommand(std::move(request), value, timeout));
}

// The first element of a list of texts, if there is one; anything that is not
// a list (or an object) has no elements.
void ReadFirstAddress(const Json::Value& list, std::string& field)
{
    for (const Json::Value& element : list)
    {
        // asString accepts strings, numbers, booleans and null; a first element that is an array
        // or object raises Json::LogicError out of the caller.
        field = element.asString();
        return;
    }
}

} // namespace

std::string ReadDeviceListEntry(const Json::Value& entry, QurenDeviceInformationExtended& record)
{
    // entry is const, so each missing member reads as null: text fields become empty, flags false
    // and numbers 0, and nothing is added to entry.
    record.Name = entry["Name"].asString();
    record.Type = entry["Type"].asString();
    if (static_cast<QurenDeviceType::Value>(record.Type) == QurenDeviceType::NoValue)
        record.Type = QurenDeviceType(QurenDeviceType::Quren3DScan);
    record.HWIdentification = entry["HWIdentification"].asString();
    record.Status.Attached = entry["Status"]["Attached"].asBool();
    record.Status.Ready = entry["Status"]["Ready"].asBool();
    record.FirmwareVersion = entry["FirmwareVersion"].asString();
    record.Variant = entry["Variant"].asString();
    record.IsFileCamera = entry["IsFileCamera"].asBool();
    ReadFirstAddress(entry["ipv4"], record.IPv4);
    ReadFirstAddress(entry["ipv6"], record.IPv6);
    // Port and ControllerVersionInt go through asInt: a fractional number is truncated, and text
    // or a number outside the int range raises Json::LogicError.
    record.Port = entry["Port"].asInt();
    record.Hostname = entry["Hostname"].asString();
    record.SensorApiVersion = entry["SensorApiVersion"].asString();
    record.ControllerVersionString = entry["ControllerVersionString"].asString();
    record.ControllerVersionInt = entry["ControllerVersionInt"].asInt();
    record.DeltaFrameAvailable = entry["DeltaFrameAvailable"].asBool();
    record.Features = entry["Features"].asString();
    return std::string();
}

std::string ReadFromAnswer(const std::string& answer, CommandConnectResponse& value)
{
    // Cleared before decoding, so a failed envelope check leaves it false while FrameDataProducer
    // keeps whatever it held.
    value.Connected = false;
    return DecodeAnswer(answer, [&](const Json::Value& a) {
        value.Connected = a["value"].asBool();
        if (value.Connected)
            value.FrameDataProducer = a["frame_data_producer"].asString();
    });
}

// Unlike the connect reader, nothing is reset first: on a failed check every field keeps its prior
// content.
std::string ReadFromAnswer(const std::string& answer, QurenMaintenanceResults& value)
{
    return DecodeAnswer(answer, [&](const Json::Value& a) {
        const Json::Value& v = a["value"];
        value.Status = QurenMaintenanceStatus(v["Status"].asInt());
        value.LabelCode = v["LabelCode"].asInt();
        value.Label = v["Label"].asString();
        value.Message = v["Message"].asString();
        value.TexturePath = v["TexturePath"].asString();
    });
}

// The vector is never cleared, so entries from an earlier call stay in front; each new entry
// starts default-constructed, which is what ReadDeviceListEntry leaves for absent addresses.
std::string ReadFromAnswer(const std::string& answer, std::vector<QurenDeviceInformationExtended>& value)
{
    return DecodeAnswer(answer, [&](const Json::Value& a) {
        for (const Json::Value& element : a["value"])
        {
            QurenDeviceInformationExtended entry;
            ReadDeviceListEntry(element, entry);
            value.push_back(entry);
        }
    });
}

// The answer text is parsed once per output; when the first check fails, neither output is touched
// and that error text is returned.
std::string ReadFromAnswer(const std::string& answer, QurenStatus& status, QurenTriggerMode& triggerMode)
{
    const std::string error = DecodeAnswer(answer, [&](const Json::Value& a) {
        const Json::Value& v = a["value"];
        status.Attached = v["Attached"].asBool();
        status.Connected = v["Connected"].asBool();
        status.Acquiring = v["Acquiring"].asBool();
    });
    if (!error.empty())
        return error;
    return DecodeAnswer(answer, [&](const Json::Value& a) { triggerMode = a["value"]["TriggerMode"].asInt(); });
}

// Connected is cleared before sending as well, so a transport failure, reported as the fixed text
// "error", also leaves it false.
std::string ExecuteCommand(Json::Value request, CommandConnectResponse& value, const uint32_t& timeout)
{
    const std::string answer = SendCommand(request, timeout);
    value.Connected = false;
    if (answer.empty())
        return "error";
    return ReadFromAnswer(answer, value);
}

// An empty answer means the client call failed; the value is left as it was and "error" is
// returned.
std::string ExecuteCommand(Json::Value request, QurenMaintenanceResults& value, const uint32_t& timeout)
{
    const std::string answer = SendCommand(request, timeout);
    if (answer.empty())
        return "error";
    return ReadFromAnswer(answer, value);
}

std::string ExecuteCommand(Json::Value request, std::vector<QurenDeviceInformationExtended>& value,
                           const uint32_t& timeout)
{
    const std::string answer = SendCommand(request, timeout);
    if (answer.empty())
        return "error";
    return ReadFromAnswer(answer, value);
}

std::string ExecuteCommand(Json::Value request, QurenStatus& status, QurenTriggerMode& triggerMode,
                           const uint32_t& timeout)
{
    const std::string answer = SendCommand(request, timeout);
    if (answer.empty())
        return "error";
    return ReadFromAnswer(answer, status, triggerMode);
}

bool CallCommandReturningInt(const std::string& name, const CommandParameters& parameters, int& value,
                             const uint32_t& timeout)
{
    return Call(name, MakeRequest(name, parameters), value, timeout);
}

bool CallCommandReturningConnection(const std::string& name, const CommandParameters& parameters,
                                    CommandConnectResponse& value, const uint32_t& timeout)
{
    return Call(name, MakeRequest(name, parameters), value, timeout);
}

bool CallCommandReturningMaintenance(const std::string& name, const CommandParameters& parameters,
                                     QurenMaintenanceResults& value, const uint32_t& timeout)
{
    return Call(name, MakeRequest(name, parameters), value, timeout);
}

bool CallCommandReturningString(const std::string& name, std::string& value, const uint32_t& timeout)
{
    return Call(name, MakeRequest(name), value, timeout);
}

bool CallCommandWithParamsReturningString(const std::string& name, const CommandParameters& parameters,
                                          std::string& value, const uint32_t& timeout)
{
    return Call(name, MakeRequest(name, parameters), value, timeout);
}

bool CallCommandReturningDeviceList(const std::string& name, std::vector<QurenDeviceInformationExtended>& value,
                                    const uint32_t& timeout)
{
    return Call(name, MakeRequest(name), value, timeout);
}

bool CallCommandWithParamsReturningDeviceList(const std::string& name, const CommandParameters& parameters,
                                              std::vector<QurenDeviceInformationExtended>& value,
                                              const uint32_t& timeout)
{
    return Call(name, MakeRequest(name, parameters), value, timeout);
}

// The hardware identification is written as its own parameter, and Report is called directly
// because Call carries only one output value.
bool CallCommandReturningHWStatus(const std::string& name, const std::string& hardwareIdentification,
                                  QurenStatus& status, QurenTriggerMode& triggerMode, const uint32_t& timeout)
{
    Json::Value request = MakeRequest(name);
    request["request"]["params"]["HardwareIdentification"] = hardwareIdentification;
    return Report(name, ExecuteCommand(std::move(request), status, triggerMode, timeout));
}

bool CallCommandReturningBool(const std::string& name, bool& value, const uint32_t& timeout)
{
    return Call(name, MakeRequest(name), value, timeout);
}

bool CallCommandWithParamsReturningBool(const std::string& name, const CommandParameters& parameters, bool& value,
                                        const uint32_t& timeout)
{
    return Call(name, MakeRequest(name, parameters), value, timeout);
}

// With no global client there is nothing to ask, so the result is false without any call.
bool IsControlServiceRunning()
{
    IApiClientIPC* client = ApiClientIPC::GlobalInstance();
    return client != nullptr && client->IsServerRunning();
}

} // namespace tav::api
