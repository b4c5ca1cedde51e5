#pragma once

// A thread-safe wrapper around one scanner device of the control service. It
// hides the factory and how a device is reached (by hardware identification,
// as the first attached device, or as raw scan files that the service plays
// back as a file camera), starts acquisition in the wanted trigger mode,
// detaches the file cameras it attached, and tells an application through a
// callback when its scanner goes away.
//
// Every instance operation holds the wrapper's mutex for its whole duration,
// so the waits inside one (connection retries, frame waits, the settle pause)
// block every other caller of the same wrapper.

#include <quren_api/QurenAPI/Frame.h>
#include <quren_api/QurenAPI/QurenEnumerations.h>
#include <quren_api/QurenAPI/QurenSettings.h>
#include <shapemath/GeometryTypes.h>
#include <tavtools/tavtools_export.h>
#include <tesk/core/Scan.h>
#include <tesk/core/SpaceDefinition.h>

#include <glm/glm.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tav_tools {

class TAVTOOLS_EXPORT QurenDevice
{
public:
    // How a connection is requested.
    enum class Type : int32_t
    {
        // A path to an existing file or folder, or the empty text, opens a
        // file camera; a text that names nothing on disk is a hardware
        // identification.
        Auto = 0,
        Hardware = 1,
        FileCamera = 2,
    };

    enum class ConnectionStatus : int32_t
    {
        ControlNotRunning = 0,
        // The service answers but does not list the identification.
        NotDetected = 1,
        NotReady = 2,
        ReadyNotAttached = 3,
        ReadyAttached = 4,
    };

    // The device's coordinate mode, cached; it picks the space of a scan.
    enum class Mode : int32_t
    {
        // Not connected, or not read since the connection attempt began.
        None = 0,
        Other = 1,
        Marker = 2,
        Camera = 3,
    };

    struct PointCloudDimensions
    {
        int64_t Width = 0;
        int64_t Height = 0;
    };

    QurenDevice();
    // Stops the watch, then disconnects unless told to keep the connection.
    virtual ~QurenDevice();
    QurenDevice(const QurenDevice&) = delete;
    QurenDevice& operator=(const QurenDevice&) = delete;

    // True when connected, also when a device already was (nothing changes then).
    // A file camera's paths that cannot be made absolute raise
    // std::filesystem::filesystem_error.
    bool Connect(const Type& type, const std::string& id, bool keepConnected, bool freerun);
    // Always connects anew: a connected device is replaced.
    bool ConnectFirstAttached(bool keepConnected, bool freerun);
    bool ConnectFileCameras(const std::vector<std::string>& paths, bool keepConnected, bool freerun);
    // Connects in free run and waits for a first good frame; an empty type
    // means the first attached device.
    bool ConnectCameraSync(const std::optional<Type>& type, const std::string& id);
    // Connects again as the last connection was requested.
    bool Reconnect();
    // False only when a step of the disconnection failed; true without a device.
    bool Disconnect();
    void SetKeepConnected(bool keepConnected);
    bool IsConnected() const;
    // Destroys the device state and starts afresh.
    void Reset();
    // Calls callback once, from a thread of its own, after the wrapper is found
    // unconnected (polled once a second, the first time at once). Replaces an
    // earlier callback. Disconnect, Reset and destruction stop the watch;
    // connecting does not start it.
    void AddConnectionLostCallback(std::function<void()> callback);
    std::string GetId() const;

    // The hardware identification of every device the service lists; empty
    // when it does not run.
    static std::vector<std::string> GetAttachedDevices();
    // Those whose first list entry is ready.
    static std::vector<std::string> GetReadyDevices();
    static ConnectionStatus GetDeviceConnectionStatus(const std::string& hardwareIdentification);

    // Capture and frames. A software-triggered frame is fetched once, by the
    // first query after Capture, and then kept: GetScan, GetCameraTransform,
    // GetPointCloudDimensions and GetLastManuallyCapturedPFrame after one
    // Capture all work on the same frame.

    // Triggers a frame, reconnecting first when the device is not acquiring.
    bool Capture();
    // Capture, then GetScan.
    bool CaptureScan(tesk::Scan& scan, std::function<bool(const glm::vec3&)> filter);
    // Converts the kept frame with the calibration read at connection and
    // gives the scan the space of the device's coordinate mode.
    bool GetScan(tesk::Scan& scan, std::function<bool(const glm::vec3&)> filter);
    // The id of the frame triggered and not yet fetched; -1 when none.
    int GetLastManuallyCapturedFrameId();
    std::shared_ptr<tav::api::Frame> GetLastManuallyCapturedPFrame();
    // The newest frame of an acquiring device.
    std::shared_ptr<tav::api::Frame> GetLastPFrame();
    // Read from the device now, not the copy cached at connection; a
    // disconnected device answers with the value it kept.
    tav::api::QurenCalibrationSettings GetCalibrationSettings() const;
    // The kept frame's sensor pose as a right-handed view matrix, expressed in
    // space.
    std::optional<glm::mat4> GetCameraTransform(const utils::SpaceDefinition& space);
    std::optional<PointCloudDimensions> GetPointCloudDimensions();

    // Settings. Those that check the connection log a failure and return the
    // type's default when not connected; the others work on a disconnected
    // device's kept values, and return the default without any device. A
    // setter is true once the field is assigned, whatever the device does
    // with the write.

    // 0 x 0 when not connected.
    glm::uvec2 GetResolution() const;
    // Near and far working distance from the scanning volume's cutting planes.
    std::optional<std::pair<float, float>> GetDeviceDepthParams() const;
    // The cached coordinate mode refreshed from the device; None when not
    // connected.
    Mode GetMode() const;
    // Camera and Marker set the device's coordinate space; the other modes
    // are only cached.
    bool SetMode(Mode mode);
    void SetFreerun(bool freerun);
    void Pause();
    void Resume();
    bool IsAcquisitionMode() const;
    // Always false for a file camera.
    bool IsHardwareTriggerEnabled();
    void SetHardwareTriggerEnabled(bool enabled);
    bool GetInvertedMarkers() const;
    void SetInvertedMarkers(bool inverted);
    bool GetRecognizeMarkers() const;
    bool SetRecognizeMarkers(bool recognize);
    bool GetCalibrationVolumeOnly() const;
    bool SetCalibrationVolumeOnly(bool only);
    bool AreNormalsEnabled() const;
    // Sends the normal map, with an estimation radius of 2 unless one of at
    // least 1 is set.
    bool EnableNormals();
    tav::api::QurenOperationMode GetOperationMode() const;
    bool SetOperationMode(const tav::api::QurenOperationMode& mode);
    geom::TAabb<3, double> GetRoiCameraSpace() const;
    bool SetRoiCameraSpace(const geom::TAabb<3, double>& box);
    geom::TAabb<3, double> GetRoiPointCloudSpace() const;
    bool SetRoiPointCloudSpace(const geom::TAabb<3, double>& box);
    tav::api::QurenTextureSource GetTextureSource() const;
    bool SetTextureSource(const tav::api::QurenTextureSource& source);

private:
    struct Impl;

    // Runs action under the watch lock once no watch thread is left; threads
    // found running are stopped and finished outside that lock.
    void WithWatchStopped(const std::function<void()>& action);
    void StopWatch();

    mutable std::mutex m_mutex;
    std::unique_ptr<Impl> m_impl;
    // Guards the watch's start and stop, the callback and the swap of the
    // Impl; the watch's poll never takes it. Taken before m_mutex, never after.
    std::mutex m_watchMutex;
};

} // namespace tav_tools
