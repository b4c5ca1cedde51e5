#pragma once

// The command wrappers through which the factory and the device objects reach
// the control service (connect, acquisition, trigger, device list, file
// cameras, maintenance, user-interface requests), and the decoding of their
// answers. A wrapper builds {"request": {"commandName", "params"}} from a name
// and text parameters, runs the typed call for its answer type, writes one
// "[log] Method wrapper for command ..." line when the command fails, and
// returns whether it succeeded. A member of a kind the JSON library cannot
// convert raises Json::LogicError out of the wrapper; the factory and device
// objects catch it at their boundary. Any thread, several at once.

#include <quren_api/QurenAPI/QurenDeviceInformation.h>
#include <quren_api/QurenAPI/QurenEnumerations.h>

#include <json/value.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tav::api {

// Key and text value; every parameter travels as a JSON string.
using CommandParameters = std::vector<std::pair<std::string, std::string>>;

bool CallCommandReturningInt(const std::string& name, const CommandParameters& parameters, int& value,
                             const uint32_t& timeout);
bool CallCommandReturningConnection(const std::string& name, const CommandParameters& parameters,
                                    CommandConnectResponse& value, const uint32_t& timeout);
bool CallCommandReturningMaintenance(const std::string& name, const CommandParameters& parameters,
                                     QurenMaintenanceResults& value, const uint32_t& timeout);
bool CallCommandReturningString(const std::string& name, std::string& value, const uint32_t& timeout);
bool CallCommandWithParamsReturningString(const std::string& name, const CommandParameters& parameters,
                                          std::string& value, const uint32_t& timeout);
bool CallCommandReturningDeviceList(const std::string& name, std::vector<QurenDeviceInformationExtended>& value,
                                    const uint32_t& timeout);
bool CallCommandWithParamsReturningDeviceList(const std::string& name, const CommandParameters& parameters,
                                              std::vector<QurenDeviceInformationExtended>& value,
                                              const uint32_t& timeout);
bool CallCommandReturningHWStatus(const std::string& name, const std::string& hardwareIdentification,
                                  QurenStatus& status, QurenTriggerMode& triggerMode, const uint32_t& timeout);
bool CallCommandReturningBool(const std::string& name, bool& value, const uint32_t& timeout);
bool CallCommandWithParamsReturningBool(const std::string& name, const CommandParameters& parameters, bool& value,
                                        const uint32_t& timeout);

// The typed calls and answer readers of the device commands' own answer
// types. None adds a member to the request.
std::string ExecuteCommand(Json::Value request, CommandConnectResponse& value, const uint32_t& timeout);
std::string ExecuteCommand(Json::Value request, QurenMaintenanceResults& value, const uint32_t& timeout);
std::string ExecuteCommand(Json::Value request, std::vector<QurenDeviceInformationExtended>& value,
                           const uint32_t& timeout);
std::string ExecuteCommand(Json::Value request, QurenStatus& status, QurenTriggerMode& triggerMode,
                           const uint32_t& timeout);
// The connected flag is false after any failure; the producer name is taken
// only when "value" is true.
std::string ReadFromAnswer(const std::string& answer, CommandConnectResponse& value);
std::string ReadFromAnswer(const std::string& answer, QurenMaintenanceResults& value);
// Appends one entry per element of "value".
std::string ReadFromAnswer(const std::string& answer, std::vector<QurenDeviceInformationExtended>& value);
// The trigger mode is decoded only when the status was.
std::string ReadFromAnswer(const std::string& answer, QurenStatus& status, QurenTriggerMode& triggerMode);

// One element of the device list. A "Type" that names no device type gives
// Quren3DScan; "ipv4" and "ipv6" take the first element of their list and
// leave the field as it was when there is none. Returns the empty error text.
std::string ReadDeviceListEntry(const Json::Value& entry, QurenDeviceInformationExtended& record);

// Whether the control service runs, from its ping block; sends no command.
bool IsControlServiceRunning();

} // namespace tav::api
