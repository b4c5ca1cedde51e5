/*
 * Implements the device-list entries, device states and service answers, mostly as member-wise
 * defaults. The device entry builds its text name from the device type's table text and the
 * hardware identification, and checks features against its ";"-separated Features text. The
 * maintenance result adds a fixed generic error.
 */
#include <quren_api/QurenAPI/QurenDeviceInformation.h>

#include <quren_api/diagnostics/StringHelpers.h>

#include <algorithm>
#include <utility>

namespace tav::api {

// QurenConnectionStatus

QurenConnectionStatus::QurenConnectionStatus() : Attached(false), Ready(false) {}
// Defaulted, so a copy takes both flags just as the hand-written assignment below does.
QurenConnectionStatus::QurenConnectionStatus(const QurenConnectionStatus& other) = default;

bool QurenConnectionStatus::operator=(const QurenConnectionStatus& other)
{
    Attached = other.Attached;
    Ready = other.Ready;
    return true;
}

QurenConnectionStatus::~QurenConnectionStatus() = default;

// QurenStatus

QurenStatus::QurenStatus() : Attached(false), Connected(false), Acquiring(false) {}
QurenStatus::QurenStatus(const QurenStatus& other) = default;

bool QurenStatus::operator=(const QurenStatus& other)
{
    Attached = other.Attached;
    Connected = other.Connected;
    Acquiring = other.Acquiring;
    return true;
}

QurenStatus::~QurenStatus() = default;

// QurenDeviceInformation

QurenDeviceInformation::QurenDeviceInformation() : Type(QurenDeviceType::NoValue), IsFileCamera(false) {}
// Copy and move are member-wise over every field.
QurenDeviceInformation::QurenDeviceInformation(const QurenDeviceInformation& other) = default;
QurenDeviceInformation::QurenDeviceInformation(QurenDeviceInformation&& other) = default;
QurenDeviceInformation& QurenDeviceInformation::operator=(const QurenDeviceInformation& other) = default;
QurenDeviceInformation& QurenDeviceInformation::operator=(QurenDeviceInformation&& other) = default;
QurenDeviceInformation::~QurenDeviceInformation() = default;

// Example: Type 1 with HWIdentification "X1" gives "[Quren3DScan]-(X1)". A type 2 device is named
// "[Drevalith-3D]-(...)" and never uses "Quren3DCam", because the type text comes from the written
// row of its table.
std::string QurenDeviceInformation::GetTypeHWIdentification() const
{
    return "[" + static_cast<std::string>(Type) + "]-(" + HWIdentification + ")";
}

QurenDeviceInformation::operator std::string() const
{
    return GetTypeHWIdentification();
}

bool QurenDeviceInformation::CheckFeature(const std::string& name) const
{
    // Empty pieces (two separators in a row, a leading or trailing one) are
    // dropped, so the empty name is never found.
    const std::vector<std::string> names = SplitString(Features, ';');
    // std::find compares whole names, so "ab" does not match a listed "abc"; the Features text is
    // split again on each call.
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool QurenDeviceInformation::ConnectedToQurenControl() const
{
    // Only Attached is read; Ready plays no part.
    return Status.Attached;
}

// QurenDeviceInformationExtended

QurenDeviceInformationExtended::QurenDeviceInformationExtended()
    : Type(QurenDeviceType::NoValue),
      Port(0),
      ControllerVersionInt(-1),
      DeltaFrameAvailable(false),
      IsFileCamera(false)
{
}

// CommandConnectResponse

CommandConnectResponse::CommandConnectResponse() : Connected(false) {}

// QurenMaintenanceResults

QurenMaintenanceResults::QurenMaintenanceResults()
    : Status(QurenMaintenanceStatus::QurenMaintenanceError), LabelCode(0)
{
}

// Stores each argument as given, with no check that status and label code agree.
QurenMaintenanceResults::QurenMaintenanceResults(QurenMaintenanceStatus status, int32_t labelCode,
                                                 const std::string& label, const std::string& message,
                                                 const std::string& texturePath)
    : Status(status), LabelCode(labelCode), Label(label), Message(message), TexturePath(texturePath)
{
}

QurenMaintenanceResults::QurenMaintenanceResults(const QurenMaintenanceResults& other) = default;
QurenMaintenanceResults::QurenMaintenanceResults(QurenMaintenanceResults&& other) = default;
QurenMaintenanceResults& QurenMaintenanceResults::operator=(const QurenMaintenanceResults& other) = default;
QurenMaintenanceResults& QurenMaintenanceResults::operator=(QurenMaintenanceResults&& other) = default;
QurenMaintenanceResults::~QurenMaintenanceResults() = default;

QurenMaintenanceResults QurenMaintenanceResults::Error(const std::string& message)
{
    // Status, code and label are fixed here, so two Error results differ only in their message.
    return QurenMaintenanceResults(QurenMaintenanceStatus::QurenMaintenanceError, 19, "Unknown error!", message, "");
}

} // namespace tav::api
