#pragma once

#include <quren_api/QurenAPI/QurenEnumerations.h>
#include <quren_api/quren_api_export.h>

#include <cstdint>
#include <string>

namespace tav::api {

// Device-list entries, device states and service answers. Plain values: one
// object per thread at a time.

// State of a device in the device list.
class QUREN_API_EXPORT QurenConnectionStatus
{
public:
    QurenConnectionStatus();
    QurenConnectionStatus(const QurenConnectionStatus& other);
    // Always true.
    bool operator=(const QurenConnectionStatus& other);
    ~QurenConnectionStatus();

    bool Attached;
    bool Ready;
};

// State of a device object.
class QUREN_API_EXPORT QurenStatus
{
public:
    QurenStatus();
    QurenStatus(const QurenStatus& other);
    // Always true.
    bool operator=(const QurenStatus& other);
    ~QurenStatus();

    bool Attached;
    bool Connected;
    bool Acquiring;
};

// One entry of the device list. Its text form, "[" + type text + "]-(" +
// hardware identification + ")", is the name by which the factory creates a
// device object.
class QUREN_API_EXPORT QurenDeviceInformation
{
public:
    QurenDeviceInformation();
    QurenDeviceInformation(const QurenDeviceInformation& other);
    QurenDeviceInformation(QurenDeviceInformation&& other);
    QurenDeviceInformation& operator=(const QurenDeviceInformation& other);
    QurenDeviceInformation& operator=(QurenDeviceInformation&& other);
    ~QurenDeviceInformation();

    std::string GetTypeHWIdentification() const;
    // The same text as GetTypeHWIdentification.
    operator std::string() const;
    // True when name is one of the ";"-separated names in Features; empty
    // pieces are dropped, so the empty name is never found.
    bool CheckFeature(const std::string& name) const;
    // The Attached flag of Status.
    bool ConnectedToQurenControl() const;

    std::string Name;
    QurenDeviceType Type;
    std::string HWIdentification;
    QurenConnectionStatus Status;
    std::string FirmwareVersion;
    std::string Variant;
    // Names of the device's optional features, separated by ";".
    std::string Features;
    bool IsFileCamera;
    std::string IPv4;
    std::string IPv6;
};

// One entry of the raw device list, with the fields the plain entry drops.
struct QUREN_API_EXPORT QurenDeviceInformationExtended
{
    QurenDeviceInformationExtended();

    std::string Name;
    QurenDeviceType Type;
    std::string HWIdentification;
    QurenConnectionStatus Status;
    std::string FirmwareVersion;
    std::string IPv4;
    std::string IPv6;
    int32_t Port;
    std::string Hostname;
    std::string Variant;
    std::string SensorApiVersion;
    std::string ControllerVersionString;
    int32_t ControllerVersionInt;
    bool DeltaFrameAvailable;
    bool IsFileCamera;
    std::string Features;
};

// The answer of the connect command.
struct QUREN_API_EXPORT CommandConnectResponse
{
    CommandConnectResponse();

    // The service connected the device.
    bool Connected;
    // Name of the frame-data producer whose channel carries the device's
    // frames; set only when Connected.
    std::string FrameDataProducer;
};

// The answer of a maintenance run.
struct QUREN_API_EXPORT QurenMaintenanceResults
{
    // An error (100) with label code 0 and empty texts.
    QurenMaintenanceResults();
    QurenMaintenanceResults(QurenMaintenanceStatus status, int32_t labelCode, const std::string& label,
                            const std::string& message, const std::string& texturePath);
    QurenMaintenanceResults(const QurenMaintenanceResults& other);
    QurenMaintenanceResults(QurenMaintenanceResults&& other);
    QurenMaintenanceResults& operator=(const QurenMaintenanceResults& other);
    QurenMaintenanceResults& operator=(QurenMaintenanceResults&& other);
    ~QurenMaintenanceResults();

    // Status 100, label code 19, label "Unknown error!", the message and no
    // texture path.
    static QurenMaintenanceResults Error(const std::string& message);

    QurenMaintenanceStatus Status;
    int32_t LabelCode;
    std::string Label;
    std::string Message;
    std::string TexturePath;
};

} // namespace tav::api
