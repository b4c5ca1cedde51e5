/*
 * Wraps one Quren device connection behind two mutexes, with a background poll that reports a lost
 * connection. The public QurenDevice methods lock m_mutex and forward to an Impl that owns the
 * factory, device handle, id, requested type, mode, calibration and last frame. ConnectDevice
 * creates the factory, lets CreateDevice choose between hardware and file-camera creation, then
 * restarts acquisition with the chosen trigger mode. A separate m_watchMutex guards the poll
 * timer, and the destructor and Reset stop the poll through WithWatchStopped before the Impl goes
 * away. The static listing methods open their own factory and share no state with any instance.
 */
#include <tavtools/QurenDevice.h>
#include <tavtools/detail/QurenDeviceImpl.h>

#include <kitbase/Log.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <thread>
#include <utility>

namespace tav_tools {

namespace {

const char* const SOURCE = "QurenDevice";

// A file camera that the service does not list or connect would otherwise be
// retried for ever; this is the connect command's own time-out.
constexpr std::chrono::milliseconds FILE_CAMERA_CONNECT_BOUND(60000);
// One slice of the retries between two probes of the service.
constexpr int FILE_CAMERA_CONNECT_SLICE_MS = 1000;

bool PathExists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

bool IsDirectory(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// The file name up to its first dot; with several paths, the folder above the
// first one's folder.
std::string FileCameraName(const std::vector<std::string>& paths)
{
    // Example: one path /data/run1/cam/a.b.ply gives a. Two paths starting with
    // /data/run1/cam/a.ply give /data/run1, the whole path up to the parent folder. No paths give
    // an empty name.
    const std::string first = paths.empty() ? std::string() : paths.front();
    const size_t separator = first.find_last_of("/\\");
    const size_t start = separator == std::string::npos ? 0 : separator + 1;
    const size_t dot = first.find('.', start);
    std::string name = first.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (paths.size() >= 2)
    {
        const std::string folder = separator == std::string::npos ? std::string() : first.substr(0, separator);
        const size_t parent = folder.find_last_of("/\\");
        if (parent != std::string::npos)
            name = folder.substr(0, parent);
    }
    return name;
}

std::string RandomSuffix()
{
    std::random_device device;
    std::mt19937 generator(device());
    // Six characters drawn uniformly from character codes 65 to 122, from a generator seeded fresh
    // on each call.
    std::uniform_int_distribution<int> distribution(65, 122);
    std::string suffix;
    for (int i = 0; i < 6; ++i)
        suffix += static_cast<char>(distribution(generator));
    return suffix;
}

} // namespace

// ---------------------------------------------------------------------------
// Impl

QurenDevice::Impl::~Impl()
{
    // Stops acquisition first. Then, unless keepConnected leaves the device to the service, it
    // disconnects and, for a file camera, detaches by id. The other members are released
    // afterwards, the timer before the device and factory.
    if (device && device->isAcquiring())
        device->StopAcquisition();
    if (device && device->isConnected() && !keepConnected)
    {
        if (!Disconnect())
            std::cout << "TavTools error: TavTools unable to disconnect from Quren Control Application." << std::endl;
        if (type == Type::FileCamera && factory)
            factory->DetachFileCamera(id);
    }
    connectionLost = nullptr;
    timer.Stop();
    lastFrame.reset();
    device.Reset();
    factory.reset();
}

bool QurenDevice::Impl::InitFactory()
{
    // The factory is created once and kept. A candidate is only kept when the control service
    // answers, so a later call tries again.
    if (factory)
        return true;
    auto candidate = std::make_unique<tav::api::QurenFactory>();
    if (!candidate->isQurenControlRunning())
        return false;
    factory = std::move(candidate);
    return true;
}

bool QurenDevice::Impl::Connected() const
{
    return device && device->isConnected();
}

bool QurenDevice::Impl::ConnectDevice(const std::optional<Type>& requested, const std::vector<std::string>& ids,
                                      bool keepConnectedFlag, bool freerun)
{
    // type, keepConnected and mode are set before any check, so a failed attempt still leaves the
    // requested type for Reconnect.
    type = requested;
    keepConnected = keepConnectedFlag;
    mode = Mode::None;
    if (!InitFactory())
    {
        ulog::Fail("Quren Control Software is not running.", SOURCE);
        return false;
    }
    bool anyAttached = false;
    // The attached flag only matters when no type is requested; then at least one attached device
    // is required.
    for (const tav::api::QurenDeviceInformation& entry : factory->GetDeviceList(true))
        anyAttached = anyAttached || entry.Status.Attached;
    if (!type && !anyAttached)
    {
        ulog::Warn("No device attached to connect to.", SOURCE);
        return false;
    }
    if (!CreateDevice(requested, ids))
    {
        ulog::Warn("Quren device cannot be created.", SOURCE);
        return false;
    }
    if (!device->isConnected())
    {
        ulog::Warn("Cannot connect to device '" + device->GetName() + "'in Quren Control Software.", SOURCE);
        return false;
    }
    // Acquisition is stopped before the trigger mode changes and the buffer is cleared, so the
    // restart begins empty in the new mode. Mode and calibration are then cached from the device.
    if (device->isAcquiring())
        device->StopAcquisition();
    device->TriggerMode = tav::api::QurenTriggerMode(freerun ? tav::api::QurenTriggerMode::Freerun
                                                             : tav::api::QurenTriggerMode::Software);
    device->ClearBuffer();
    device->StartAcquisition();
    QueryMode();
    calibration = device->CalibrationSettings.GetValue();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return true;
}

bool QurenDevice::Impl::ConnectOrKeep(const std::optional<Type>& requested, const std::vector<std::string>& ids,
                                      bool keepConnectedFlag, bool freerun)
{
    // When already connected this succeeds with the requested type, ids and flags all ignored, so
    // switching devices needs a Disconnect first.
    if (Connected())
        return true;
    return ConnectDevice(requested, ids, keepConnectedFlag, freerun);
}

bool QurenDevice::Impl::CreateDevice(const std::optional<Type>& requested, const std::vector<std::string>& ids)
{
    const std::string first = ids.empty() ? std::string() : ids.front();
    // With no requested type, the choice goes to the factory's first attached device.
    if (!requested)
    {
        device = factory->CreateAndConnectFirstAttached();
        if (device)
            id = device->HardwareIdentification.GetValue();
        return static_cast<bool>(device);
    }
    switch (*requested)
    {
    case Type::Auto:
        // Auto picks by the first id: empty or a folder means file cameras, a name that is no
        // existing path means a hardware id, and an existing file means file cameras again. For
        // example, ABC123 with no such file connects hardware.
        if (first.empty() || IsDirectory(first))
            return AttachAndConnectFiles(ids);
        if (!PathExists(first))
            return ConnectHardware(first);
        return AttachAndConnectFiles(ids);
    case Type::Hardware:
        return ConnectHardware(first);
    case Type::FileCamera:
        return AttachAndConnectFiles(ids);
    }
    ulog::Crash("QurenDevice: Unhandled device type when trying to create a connection.", SOURCE);
    return false;
}

bool QurenDevice::Impl::ConnectHardware(const std::string& hardwareIdentification)
{
    // The checks run in order: listed, ready, then connectable, each failing with its own warning
    // before any connection attempt. The first list entry with a matching identification is used.
    const std::vector<tav::api::QurenDeviceInformation> list = factory->GetDeviceList(true);
    const tav::api::QurenDeviceInformation* entry = nullptr;
    for (const tav::api::QurenDeviceInformation& candidate : list)
    {
        if (candidate.HWIdentification == hardwareIdentification)
        {
            entry = &candidate;
            break;
        }
    }
    if (!entry)
    {
        ulog::Warn("Quren error: Device '" + hardwareIdentification + "' not detected by Quren Control.", SOURCE);
        return false;
    }
    if (!entry->Status.Ready)
    {
        ulog::Warn("Quren error: Device '" + hardwareIdentification + "' is not ready. Can not connect.", SOURCE);
        return false;
    }
    if (!factory->CanConnect(hardwareIdentification))
    {
        ulog::Warn("Quren error: Can not connect to device: " + hardwareIdentification + ".", SOURCE);
        return false;
    }
    try
    {
        // Exceptions from the connect become a logged false; a null device without an exception
        // also yields false.
        device = factory->CreateAndConnect(hardwareIdentification,
                                           tav::api::QurenTimeout(tav::api::QurenTimeout::ZeroTimeout));
        if (device)
            id = device->HardwareIdentification.GetValue();
    }
    catch (...)
    {
        ulog::Warn("Quren: Connection to device '" + hardwareIdentification + "' failed. ", SOURCE);
        return false;
    }
    return static_cast<bool>(device);
}

bool QurenDevice::Impl::AttachAndConnectFiles(const std::vector<std::string>& paths)
{
    // Every non-empty path is checked so that all missing ones are logged before giving up; empty
    // paths pass through as empty entries.
    bool missing = false;
    for (const std::string& path : paths)
    {
        if (!path.empty() && !PathExists(path))
        {
            ulog::Warn("Quren: can not connect to device: " + path + ".", SOURCE);
            missing = true;
        }
    }
    if (missing)
        return false;

    // A backslash is an ordinary file-name character here, so the paths keep
    // theirs: replacing it would name another file.
    std::vector<std::string> absolutePaths;
    for (const std::string& path : paths)
        absolutePaths.push_back(path.empty() ? std::string() : std::filesystem::absolute(path).string());

    std::string name = FileCameraName(absolutePaths);
    // Any camera still attached under the bare name is detached first, and the random suffix makes
    // a clash with earlier names unlikely.
    factory->DetachFileCamera(name);
    name += RandomSuffix();
    const std::string hardwareId = factory->AttachFileCamera(name, absolutePaths, false);
    if (hardwareId.empty())
    {
        ulog::Warn("File camera is not available.", SOURCE);
        return false;
    }

    // Retried in slices while the service runs, up to the bound: a camera the
    // service never lists or connects must not hold the caller for ever.
    const auto until = std::chrono::steady_clock::now() + FILE_CAMERA_CONNECT_BOUND;
    // The bound is only checked after an attempt returns, so the wait can exceed it by one
    // attempt.
    for (;;)
    {
        device = factory->CreateAndConnect(hardwareId, tav::api::QurenTimeout(FILE_CAMERA_CONNECT_SLICE_MS));
        if (device || std::chrono::steady_clock::now() >= until || !factory->isQurenControlRunning())
            break;
    }
    if (!device)
    {
        // A camera that never connected is detached by the hardware id the attach returned, not by
        // the suffixed name.
        if (factory->isQurenControlRunning())
            factory->DetachFileCamera(hardwareId);
        return false;
    }
    // For file cameras, id holds the device name rather than a hardware identification. Reconnect
    // passes it back as the single path, and the Impl destructor detaches by it.
    id = device->GetName();
    return true;
}

bool QurenDevice::Impl::Reconnect()
{
    // Only a device once requested with an explicit type can reconnect. A fresh connection uses
    // software trigger and does not keep the connection; an already connected device just reports
    // success.
    if (type && ConnectOrKeep(type, {id}, false, false))
    {
        ulog::Info("QurenDevice has been reconnected.", SOURCE);
        return true;
    }
    ulog::Warn("Quren streamer was not initialized.", SOURCE);
    return false;
}

bool QurenDevice::Impl::Disconnect()
{
    // Without a device there is nothing to release, so this counts as success after a warning.
    if (!device)
    {
        ulog::Warn("Trying to disconnect a device which is not connected.", SOURCE);
        return true;
    }
    // All three steps run even when an earlier one fails, and acquisition that is already stopped
    // counts as stopped. A file camera is detached by the device's hardware identification, and a
    // missing factory counts as a failed detach.
    const bool stopped = !device->isAcquiring() || device->StopAcquisition();
    const bool known = type.has_value();
    const bool disconnected = device->Disconnect(known, known);
    bool detached = true;
    if (known && *type == Type::FileCamera)
        detached = factory && factory->DetachFileCamera(device->HardwareIdentification.GetValue());
    if (!stopped || !disconnected || !detached)
    {
        ulog::Fail("Quren streamer could not disconnect.", SOURCE);
        return false;
    }
    return true;
}

QurenDevice::Mode QurenDevice::Impl::QueryMode()
{
    if (!Connected())
    {
        ulog::Fail("Can not obtain mode of Quren device. Device is not connected.", "tav_tools::QurenDevice::GetMode");
        mode = Mode::None;
        return mode;
    }
    // Any space other than camera or marker space maps to Other; the result is cached in mode as
    // well as returned.
    const tav::api::QurenCoordinateSpace space = device->CoordinatesSettings->CoordinateSpace;
    if (space == tav::api::QurenCoordinateSpace::CameraSpace)
        mode = Mode::Camera;
    else if (space == tav::api::QurenCoordinateSpace::MarkerSpace)
        mode = Mode::Marker;
    else
        mode = Mode::Other;
    return mode;
}

// ---------------------------------------------------------------------------
// QurenDevice

QurenDevice::QurenDevice() : m_impl(std::make_unique<Impl>()) {}

QurenDevice::~QurenDevice()
{
    // The Impl is destroyed, with its disconnect, while the poll is stopped and under both locks.
    WithWatchStopped([this]() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_impl.reset();
    });
}

void QurenDevice::WithWatchStopped(const std::function<void()>& action)
{
    // Repeats until no poll thread is found, because a new poll could start while one is being
    // finished outside the lock. The action only runs once a check under m_watchMutex finds none,
    // and it runs with that lock held.
    for (;;)
    {
        std::thread running;
        {
            std::lock_guard<std::mutex> lock(m_watchMutex);
            if (m_impl)
                running = m_impl->timer.Release();
            if (!running.joinable())
            {
                action();
                return;
            }
        }
        // Outside the watch lock: the poll's callback may want it.
        detail::CallbackTimer::Finish(std::move(running));
    }
}

// Unlike WithWatchStopped, this stops only the poll running now, without retrying.
void QurenDevice::StopWatch()
{
    std::thread running;
    {
        std::lock_guard<std::mutex> lock(m_watchMutex);
        running = m_impl->timer.Release();
    }
    detail::CallbackTimer::Finish(std::move(running));
}

bool QurenDevice::Connect(const Type& type, const std::string& id, bool keepConnected, bool freerun)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_impl->ConnectOrKeep(type, {id}, keepConnected, freerun);
}

bool QurenDevice::ConnectFirstAttached(bool keepConnected, bool freerun)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Unlike Connect and ConnectFileCameras, this always connects anew, even when a device is
    // already connected.
    return m_impl->ConnectDevice(std::nullopt, {}, keepConnected, freerun);
}

bool QurenDevice::ConnectFileCameras(const std::vector<std::string>& paths, bool keepConnected, bool freerun)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_impl->ConnectOrKeep(Type::FileCamera, paths, keepConnected, freerun);
}

bool QurenDevice::ConnectCameraSync(const std::optional<Type>& type, const std::string& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // ConnectDevice already starts free-run acquisition. Acquisition is then stopped, the buffer
    // cleared and acquisition restarted before waiting, with no timeout, for a first successful
    // frame.
    Impl& impl = *m_impl;
    if (!impl.InitFactory())
    {
        ulog::Fail("Quren Control Software is not running.", SOURCE);
        return false;
    }
    if (!impl.ConnectDevice(type, {id}, false, true))
    {
        ulog::Warn("Quren device cannot be created.", SOURCE);
        return false;
    }
    if (!impl.device->isConnected())
    {
        ulog::Warn("Cannot connect to device '" + impl.device->GetName() + "'in Quren Control Software.", SOURCE);
        return false;
    }
    if (impl.device->isAcquiring())
        impl.device->StopAcquisition();
    impl.device->TriggerMode = tav::api::QurenTriggerMode(tav::api::QurenTriggerMode::Freerun);
    impl.device->ClearBuffer();
    impl.device->StartAcquisition();
    ulog::Info(id + " : Getting init frame.", SOURCE);
    // Unsuccessful frames are skipped, and the loop only ends on a successful frame or on none at
    // all. The buffer is cleared afterwards so later reads start after this frame.
    do
    {
        impl.lastFrame = impl.device->GetFrame(tav::api::QurenTimeout(tav::api::QurenTimeout::Infinity));
        // No frame at all means the device went away while it was awaited.
        if (!impl.lastFrame)
        {
            ulog::Warn(id + " : no init frame.", SOURCE);
            return false;
        }
    } while (!impl.lastFrame->Successful);
    impl.device->ClearBuffer();
    ulog::Info(id + " : init frame obtained.", SOURCE);
    impl.calibration = impl.device->CalibrationSettings.GetValue();
    return true;
}

bool QurenDevice::Reconnect()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_impl->Reconnect();
}

bool QurenDevice::Disconnect()
{
    // The poll is stopped before m_mutex is taken, because the poll itself takes m_mutex through
    // IsConnected.
    StopWatch();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_impl->Disconnect();
}

void QurenDevice::SetKeepConnected(bool keepConnected)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_impl->keepConnected = keepConnected;
}

bool QurenDevice::IsConnected() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_impl->Connected();
}

void QurenDevice::Reset()
{
    WithWatchStopped([this]() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_impl.reset();
        // The old Impl is destroyed, disconnecting unless kept connected, before a fresh one with
        // no factory or device replaces it.
        m_impl = std::make_unique<Impl>();
    });
}

void QurenDevice::AddConnectionLostCallback(std::function<void()> callback)
{
    WithWatchStopped([this, &callback]() {
        // The callback is copied into the Impl before it is moved into the poll, so both hold it.
        // This order matters because callback is captured by reference.
        m_impl->connectionLost = callback;
        // The poll calls its own copy: a callback that destroys this wrapper
        // destroys the Impl's copy while it runs.
        m_impl->timer.Start(1, [this, lost = std::move(callback)]() {
            // The poll returns true while the device is connected, and false, after calling the
            // callback, once it is not.
            if (IsConnected())
                return true;
            if (lost)
                lost();
            return false;
        });
    });
}

std::string QurenDevice::GetId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_impl->id;
}

QurenDevice::Mode QurenDevice::GetMode() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_impl->QueryMode();
}

std::vector<std::string> QurenDevice::GetAttachedDevices()
{
    std::vector<std::string> ids;
    // Each static query opens its own factory and returns an empty list when the control service
    // is not running.
    tav::api::QurenFactory factory;
    if (!factory.isQurenControlRunning())
        return ids;
    for (const tav::api::QurenDeviceInformation& entry : factory.GetDeviceList(false))
        ids.push_back(entry.HWIdentification);
    return ids;
}

std::vector<std::string> QurenDevice::GetReadyDevices()
{
    std::vector<std::string> ids;
    tav::api::QurenFactory factory;
    if (!factory.isQurenControlRunning())
        return ids;
    // Only the first entry for each identification counts, so a repeated id is listed at most
    // once, according to the readiness of its first entry.
    std::set<std::string> seen;
    for (const tav::api::QurenDeviceInformation& entry : factory.GetDeviceList(false))
    {
        if (!seen.insert(entry.HWIdentification).second)
            continue;
        if (entry.Status.Ready)
            ids.push_back(entry.HWIdentification);
    }
    return ids;
}

QurenDevice::ConnectionStatus QurenDevice::GetDeviceConnectionStatus(const std::string& hardwareIdentification)
{
    tav::api::QurenFactory factory;
    if (!factory.isQurenControlRunning())
        return ConnectionStatus::ControlNotRunning;
    // The first matching entry decides, and readiness is tested before attachment.
    for (const tav::api::QurenDeviceInformation& entry : factory.GetDeviceList(false))
    {
        if (entry.HWIdentification != hardwareIdentification)
            continue;
        if (!entry.Status.Ready)
            return ConnectionStatus::NotReady;
        return entry.Status.Attached ? ConnectionStatus::ReadyAttached : ConnectionStatus::ReadyNotAttached;
    }
    return ConnectionStatus::NotDetected;
}

} // namespace tav_tools
