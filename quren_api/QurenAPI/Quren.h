#pragma once

// The device objects of the scanner API, their handle, and the factory that
// sets up the library, creates device objects and connects them through the
// control service.

#include <quren_api/QurenAPI/QurenInterface.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tav::api {

class ApiFrameConsumerIPC;
class Quren;
class QurenFactoryTools;
class QurenSynchronizationContext;

// A shared handle of a device object; the object lives while a handle or a
// shared pointer refers to it. operator-> does not check: calling through an
// empty handle is the caller's fault.
class QUREN_API_EXPORT PQuren
{
public:
    PQuren();
    PQuren(std::nullptr_t);
    PQuren(const PQuren& other);
    PQuren(const std::shared_ptr<Quren>& device);
    ~PQuren();

    PQuren& operator=(const PQuren& other);
    PQuren& operator=(const std::shared_ptr<Quren>& device);

    operator std::shared_ptr<Quren>() const;
    operator std::weak_ptr<Quren>() const;
    explicit operator bool() const;
    Quren* operator->() const;

    // Drops this reference; the object dies when it was the last one.
    void Reset();

private:
    std::shared_ptr<Quren> Device;
};

// The raw device list, with the fields the plain entries drop.
class QUREN_API_EXPORT FactoryRaw
{
public:
    FactoryRaw() = default;
    FactoryRaw(const FactoryRaw&) = default;
    FactoryRaw(FactoryRaw&&) = default;
    // There is nothing to copy.
    FactoryRaw& operator=(const FactoryRaw&) { return *this; }
    FactoryRaw& operator=(FactoryRaw&&) { return *this; }
    ~FactoryRaw() = default;

    // The service's list as received; empty on failure. Works before any
    // factory exists. The request carries no parameters, so the flag has no
    // effect.
    static std::vector<QurenDeviceInformationExtended> GetDeviceList(bool refresh);
};

// Name, type, identification, status, firmware, variant, features, the file
// camera flag and the two addresses; the other six fields are dropped.
QUREN_API_EXPORT QurenDeviceInformation ToDeviceInformation(const QurenDeviceInformationExtended& entry);

// The client's entry to the library. Every factory of the process shares one
// implementation: one device-object list, one set of locks. Constructing one
// (re)configures crash reporting, the log folders and the text logger; the
// first one also sets up tracing, the built-in dispatcher and the connection
// to the control service.
class QUREN_API_EXPORT QurenFactory
{
public:
    QurenFactory();
    QurenFactory(const QurenFactory& other);
    QurenFactory(QurenFactory&& other);
    QurenFactory& operator=(const QurenFactory& other);
    QurenFactory& operator=(QurenFactory&& other);
    ~QurenFactory();

    // False when a device object of this process is connected to the
    // identification; the service is not asked.
    bool CanConnect(const std::string& hardwareIdentification);

    // A new, unconnected scanner object.
    PQuren Create();
    PQuren Create(QurenDeviceType type);
    PQuren Create(int type);
    // A type text ("Quren3DScan"), or "[" type "]-(" identification ")"; the
    // object already connected to that identification when there is one.
    PQuren Create(const std::string& text);
    // From a device-list entry; the object keeps a copy of it.
    PQuren Create(const QurenDeviceInformation& information);

    // Finds the identification in the device list (exactly, else before a
    // "(") and connects, retrying every 500 ms until the time-out has passed.
    PQuren CreateAndConnect(const std::string& hardwareIdentification, QurenTimeout timeout);
    // The same without retries; an identification the list does not hold is
    // connected by address as a device of the given type.
    PQuren CreateAndConnect(const std::string& hardwareIdentification, QurenDeviceType type,
                            const std::string& ipv4);
    // The first attached device of the list that accepts.
    PQuren CreateAndConnectFirstAttached();

    // True only when another thread holds the factory's internal lock; removes
    // nothing.
    bool RemoveQuren(const std::string& hardwareIdentification);

    // The service's device list; the flag asks it to rediscover devices first.
    // Empty on failure.
    std::vector<QurenDeviceInformation> GetDeviceList(bool refresh);
    // Presents the files as a camera; the identification to connect with, or
    // an empty text on failure.
    std::string AttachFileCamera(const std::string& hardwareIdentification, const std::vector<std::string>& files,
                                 bool multiByteString);
    // True when the service answered without an error text.
    bool DetachFileCamera(const std::string& hardwareIdentification);

    // Whether the control service answers its probe. Asked every time, but
    // the probes of the whole process start at least the probe spacing
    // ("QUREN_ISQURENCONTROLRUNNING_LIMITSPEED", else the configuration's
    // "api/isqurencontrolrunning_limitspeed_ms", else 50 ms) after the end of
    // the one before: a caller may sleep.
    bool isQurenControlRunning();
    // Whether console output was switched on.
    bool isInDebugMode();
    // The access code ("TAV_API_CONSOLE_ACCESS_CODE", or the built-in one)
    // switches on debug mode and console output for the rest of the process;
    // any other text changes nothing, silently.
    void StartConsoleOutput(const std::string& accessCode);
    // The library's version, "major.minor.patch".
    std::string GetAPIVersion();
    // The service's version text as it gives it; empty on failure.
    std::string GetQurenControlVersion();
    // Runs the device's maintenance in the service (up to 90 s); on failure
    // QurenMaintenanceResults::Error("Communication channels not working").
    QurenMaintenanceResults StartMaintenance(const std::string& hardwareIdentification);
    // The service's answer; false on failure.
    bool CancelMaintenance();
    bool Reboot(const std::string& hardwareIdentification);
    bool MinimizeQurenControl();
    // Installs the context on which the library runs its callbacks; the one
    // it replaces gets Release. Refused (false) for null and while any device
    // object made by a factory lives. The library never deletes a context.
    bool SetSynchronizationContext(QurenSynchronizationContext* context);

private:
    friend class Quren;

    // The connect command; the response's connected flag, false when the
    // command failed.
    bool ConnectQuren(const std::string& type, const std::string& hardwareIdentification, const std::string& ipv4,
                      const std::string& mode, CommandConnectResponse& response);
    bool ConnectQuren(const std::string& type, const std::string& hardwareIdentification,
                      CommandConnectResponse& response);
    // One attempt to connect a device-list entry; empty handle on failure.
    PQuren ConnectEntry(const QurenDeviceInformation& entry);

    std::shared_ptr<QurenFactoryTools> Tools;
};

// One scanner or file camera served by the control service. Unconnected at
// construction; the factory writes its type, entry and identity and connects
// it. Calls on one object are not serialised.
class QUREN_API_EXPORT Quren : public QurenInterface
{
public:
    Quren();
    ~Quren() override;

    // The newest frame published after the last one handed out, waiting up
    // to the time-out (Default and LastStored: the Timeout feature's value);
    // empty when none came or the device is found disconnected. duration:
    // the milliseconds the call took; report: whether "not connected" is
    // reported. No frame is found while an asynchronous callback is set.
    std::shared_ptr<Frame> GetFrame(QurenTimeout timeout, double& duration, bool report) override;
    std::shared_ptr<Frame> GetFrame(QurenTimeout timeout) override;
    // The frame the service published under frameId (a trigger's result);
    // empty at once when it can no longer come: an id already handed out
    // (by either getter), a negative one, or one the service has dropped.
    std::shared_ptr<Frame> GetSpecificFrame(int frameId, QurenTimeout timeout) override;
    // Frames are handed to the callback on the synchronization context's
    // thread, in frame order, until DisableAsyncGetFrame; the getters find
    // nothing meanwhile. A new connection drops the callback.
    bool EnableAsyncGetFrame(std::function<void(std::shared_ptr<Frame>)>&& callback) override;
    bool DisableAsyncGetFrame() override;
    // Skips every frame published so far; the getters then wait for newer
    // ones. Always 0.
    int ClearBuffer();

    // Switch the service's acquisition mode. A failed start clears the
    // acquisition flag; a failed stop keeps it.
    bool StartAcquisition() override;
    bool StopAcquisition() override;
    // The id of the triggered frame; -6 not connected, -7 not acquiring, -1
    // when the command failed. With either wait the command may take as long
    // as the service needs (a hardware trigger may wait long); a service that
    // dies meanwhile ends the wait.
    int TriggerFrame(bool waitForAccept, bool waitForGrabbingEnd, const std::string& customMessage) override;

    // The service writes the device's last output to filePath (a path on
    // the service's machine); the options text goes through untouched. Only
    // while connected and acquiring.
    bool SaveLastOutput(const std::string& filePath, int frameId, const std::string& options) override;
    // The service stores the device's settings; only while connected.
    bool SaveSettings() override;
    // Only while connected.
    bool ResetActivePreset() override;
    // Lock and unlock the service's user interface for this device; sent
    // whether connected or not.
    bool LockGUI();
    bool UnlockGUI();

    // Connects the device named by the HardwareIdentification value; true
    // when connected, also when it was already.
    virtual bool Connect();
    // True also when the command fails: the object is disconnected either way.
    virtual bool Disconnect(bool logOut, bool stopAcquisition);

    // False when another device object of the process is connected to this
    // identity.
    bool CanConnect();
    // The entry's type when there is an entry, else the type it was made with.
    QurenDeviceType GetType();
    // A copy of the entry, or a default record.
    QurenDeviceInformation Info();

protected:
    bool LogOut() override;
    bool CheckConnectionStatus() override;
    // Frame waits for derived devices: decode into the Frame the caller's
    // pointer holds (it must hold one); true when a frame was decoded. No
    // status sync inside the wait.
    virtual bool GetFrame(QurenTimeout timeout, double& duration, bool report, std::shared_ptr<Frame>& frame);
    virtual bool GetFrame(QurenTimeout timeout, std::shared_ptr<Frame>& frame);
    virtual bool GetSpecificFrame(int frameId, QurenTimeout timeout, std::shared_ptr<Frame>& frame);

    // Hooks for derived devices: they switch the flag or return -1 / false,
    // and send nothing.
    bool StartQurenAcquisition() override;
    bool StopQurenAcquisition() override;
    int TriggerDeviceFrame(bool waitForAccept, bool waitForGrabbingEnd, const std::string& customMessage) override;
    bool SaveLastDeviceOutput(const std::string& filePath, int frameId) override;

    // The resolution follows the capturing mode and cannot be written.
    bool SetResolution(const QurenSize_<int>& value, QurenFeature<QurenSize_<int>>& feature) override;
    QurenSize_<int> GetResolution(QurenFeature<QurenSize_<int>>& feature) override;
    // A number of milliseconds or Infinity is stored; the special values are
    // refused. No command.
    bool SetTimeout(const QurenTimeout& value, QurenFeature<QurenTimeout>& feature) override;
    QurenTimeout GetTimeout(QurenFeature<QurenTimeout>& feature) override;

    // Hooks of derived devices.
    virtual bool ConnectQuren();
    virtual bool DisconnectQuren(bool logOut);
    virtual bool ConnectIPv4(const std::string& ipv4);

    bool GetHWStatus(QurenStatus& status, QurenTriggerMode& mode);
    // Asks the service at most once per second; whether connected.
    bool SyncHWStatus();
    bool SyncHWStatusCall();
    // Refreshes DeviceInformation from the device list; false when the
    // identity is not listed.
    bool UpdateDeviceInfo();
    // Withdraws what the connected device cannot do; never re-enables.
    void UpdateFeatures();

    std::unique_ptr<ApiFrameConsumerIPC> FrameConsumer;
    std::unique_ptr<QurenDeviceInformation> DeviceInformation;
    QurenDeviceType DeviceType;
    // Milliseconds of the steady clock; -1 before the first sync.
    int64_t LastStatusSync;
    // 0 connecting, 1 connected, 2 disconnecting, 3 not connected.
    int32_t ConnectionState;

private:
    friend class QurenFactory;

    bool ConnectWith(const std::string& ipv4, bool byAddress);
    // One attempt of the frame consumer; a frame that cannot be read counts
    // as not found. False without a consumer.
    bool AttemptLatestFrame(std::shared_ptr<Frame>& frame);
    bool AttemptSpecificFrame(int frameId, std::shared_ptr<Frame>& frame);
    // False without a consumer.
    bool FrameStillAvailable(int frameId);
    // Polls for the newest frame every 5 ms until found or the resolved
    // time-out has passed; with syncStatus the status is synchronised on
    // each round and a device found disconnected ends the wait (disconnected
    // set).
    bool WaitForLatestFrame(QurenTimeout timeout, std::shared_ptr<Frame>& frame, bool syncStatus, bool& disconnected);

    Quren(const Quren&) = delete;
    Quren& operator=(const Quren&) = delete;
};

// The structured-light scanner: the class the factory makes. Every feature is
// offered; a connection narrows them by firmware, type and feature list.
class QUREN_API_EXPORT QurenScanner : public Quren
{
public:
    QurenScanner();
    ~QurenScanner() override;

    // Refresh the status with the service when a sync is due.
    bool isConnected() override;
    bool isAcquiring() override;

protected:
    bool ConnectQuren() override;
    bool DisconnectQuren(bool logOut) override;
};

} // namespace tav::api
