#pragma once

// The state behind one QurenDevice and the operations that work on it with the
// wrapper's mutex already held.

#include <tavtools/QurenDevice.h>
#include <tavtools/detail/CallbackTimer.h>

#include <quren_api/QurenAPI/Quren.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tav_tools {

struct QurenDevice::Impl
{
    Impl() = default;
    // Stops acquisition and, unless keepConnected, disconnects.
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    std::string id;
    // Empty: the first attached device.
    std::optional<Type> type;
    std::unique_ptr<tav::api::QurenFactory> factory;
    tav::api::PQuren device;
    tav::api::QurenCalibrationSettings calibration;
    std::optional<int32_t> pendingFrameId;
    std::shared_ptr<tav::api::Frame> lastFrame;
    bool keepConnected = false;
    Mode mode = Mode::None;
    detail::CallbackTimer timer;
    std::function<void()> connectionLost;

    bool InitFactory();
    bool Connected() const;
    bool ConnectDevice(const std::optional<Type>& requested, const std::vector<std::string>& ids,
                       bool keepConnectedFlag, bool freerun);
    // Connect's logic: the already-connected shortcut, then the core.
    bool ConnectOrKeep(const std::optional<Type>& requested, const std::vector<std::string>& ids,
                       bool keepConnectedFlag, bool freerun);
    bool Reconnect();
    bool Disconnect();
    Mode QueryMode();
    // The frame to work on: the kept or triggered one (manual), or the newest.
    bool FetchFrame(bool manual);
    bool FrameValid() const;
    // Connected, else one failure line.
    bool CheckConnected(const std::string& failure, const char* source) const;

private:
    bool CreateDevice(const std::optional<Type>& requested, const std::vector<std::string>& ids);
    bool ConnectHardware(const std::string& hardwareIdentification);
    bool AttachAndConnectFiles(const std::vector<std::string>& paths);
};

} // namespace tav_tools
