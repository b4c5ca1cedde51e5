// QurenDevice: capture, frames, scans, the camera pose and the settings.

#include <tavtools/FrameConversion.h>
#include <tavtools/MarkerCapture.h>
#include <tavtools/QurenDevice.h>
#include <tavtools/detail/QurenDeviceImpl.h>

#include <kitbase/Log.h>
#include <quren_api/QurenAPI/detail/QurenFeatureAccess.h>

#include <glm/gtc/matrix_transform.hpp>

#include <string>

namespace tav_tools {

namespace {

using tav::api::QurenTimeout;

const char* const SOURCE = "QurenDevice";
const char* const TRANSFORM_SOURCE = "QurenDevice - GetCameraTransform";
// Both frame fetches wait up to 5000 ms. They run under m_mutex, so every other caller of the same
// wrapper can be blocked for that long too.
constexpr int FRAME_WAIT_MS = 5000;

// The coordinates of the view matrix that GetCameraTransform computes.
utils::SpaceDefinition LookAtSpace()
{
    // Up is +Y and forward is -Z, in millimetres: the camera convention of glm::lookAtRH, which
    // GetCameraTransform uses to build its matrix.
    return utils::MakeStandardSpace("glm::lookAt", utils::Axis::PositiveY, utils::Axis::NegativeZ,
                                    utils::SpaceCategory::Camera, utils::LengthUnit::Millimeter);
}

// The name is not compared. A space that matches LookAtSpace in units, category, axes and
// handedness counts as the same even under another name.
bool SameSpace(const utils::SpaceDefinition& a, const utils::SpaceDefinition& b)
{
    return a.units == b.units && a.category == b.category && a.up == b.up && a.forward == b.forward &&
           a.handedness == b.handedness;
}

// Copies the three components as they are, with no unit or axis change. Box does the reverse for
// reading.
tav::api::Point3<double> Corner(const glm::dvec3& v)
{
    tav::api::Point3<double> p;
    p.x = v.x;
    p.y = v.y;
    p.z = v.z;
    return p;
}

geom::TAabb<3, double> Box(const tav::api::AxisVolume<double>& volume)
{
    geom::TAabb<3, double> box;
    box.min = glm::dvec3(volume.min.x, volume.min.y, volume.min.z);
    box.max = glm::dvec3(volume.max.x, volume.max.y, volume.max.z);
    return box;
}

// The settings that need no connection answer a disconnected device from the
// values its features kept. The scanner's features always ask the service,
// connected or not, and the service would take commands for a device this
// process has let go, so the wrapper keeps such a device away from them.
template <class T>
T ReadSetting(tav::api::QurenFeature<T>& feature, bool connected)
{
    // Connected reads ask the service. Otherwise the feature's kept value is used, or a
    // default-constructed T when the feature cannot be read.
    if (connected)
        return feature.GetValue();
    return feature.CanGet() ? feature.GetStoredValue() : T();
}

// edit changes fields of the value in place: a connected device's value goes
// through the feature's write-back proxy (written when it changed), a
// disconnected device's kept value is changed alone.
template <class T, class Edit>
void EditSetting(tav::api::QurenFeature<T>& feature, bool connected, Edit edit)
{
    if (connected)
    {
        edit(static_cast<T&>(*feature.operator->()));
        return;
    }
    // A disconnected feature that cannot be set ignores the edit silently. The public setters
    // built on this return nothing, so callers cannot tell.
    if (!feature.CanSet())
        return;
    // Changing a copy and storing it back keeps every other field of the kept value as it was.
    // Only the fields that edit touches differ.
    T value = feature.GetStoredValue();
    edit(value);
    tav::api::detail::QurenFeatureAccess::SetStoredValue(feature, value);
}

// The whole value: written to a connected device, else kept.
template <class T>
void WriteSetting(tav::api::QurenFeature<T>& feature, bool connected, const T& value)
{
    if (connected)
        feature.SetValue(value);
    else if (feature.CanSet())
        tav::api::detail::QurenFeatureAccess::SetStoredValue(feature, value);
}

// Decides whether texture settings live in the per-operation-mode groups or in the capturing
// settings.
bool IsDrevalith(tav::api::Quren& device)
{
    return static_cast<tav::api::QurenDeviceType::Value>(device.GetType()) == tav::api::QurenDeviceType::Drevalith3D;
}

} // namespace

// ---------------------------------------------------------------------------
// Impl

bool QurenDevice::Impl::FetchFrame(bool manual)
{
    // A manual fetch happens at most once per Capture. A kept frame answers every later query
    // until the next Capture resets it.
    if (manual)
    {
        if (lastFrame)
            return true;
        // No kept frame and no pending id means nothing was triggered. Callers report this as
        // "capture the scene first".
        if (!pendingFrameId)
            return false;
        const int frameId = *pendingFrameId;
        // The id is cleared before the fetch, so a fetch that yields no frame is not retried. A
        // second query then sees neither a frame nor an id. Without a device, true is returned
        // with no frame, and FrameValid later rejects it.
        pendingFrameId.reset();
        if (device)
            lastFrame = device->GetSpecificFrame(frameId, QurenTimeout(FRAME_WAIT_MS));
        return true;
    }
    // Free-run fetch needs an acquiring device. It overwrites lastFrame, which replaces a frame
    // kept for the software-triggered queries.
    if (!device || !device->isAcquiring())
        return false;
    lastFrame = device->GetFrame(QurenTimeout(FRAME_WAIT_MS));
    return true;
}

bool QurenDevice::Impl::FrameValid() const
{
    // A frame counts only if the service reported success, it holds data and its point cloud has
    // at least one element.
    return lastFrame && lastFrame->Successful && !lastFrame->Empty() && lastFrame->PointCloud.ElementCount != 0;
}

bool QurenDevice::Impl::CheckConnected(const std::string& failure, const char* source) const
{
    if (Connected())
        return true;
    ulog::Fail(failure, source);
    return false;
}

// ---------------------------------------------------------------------------
// Capture and frames

bool QurenDevice::Capture()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Impl& impl = *m_impl;
    // The lock is held already: the internal reconnection, not the public one.
    if ((!impl.device || !impl.device->isAcquiring()) && !impl.Reconnect())
        return false;
    const int frameId = impl.device->TriggerFrame(true, true, "");
    if (frameId >= 0)
    {
        // The new id is stored and the kept frame dropped. The next query then fetches this frame
        // instead of answering with the previous one.
        impl.pendingFrameId = frameId;
        impl.lastFrame.reset();
        return true;
    }
    // A failed trigger leaves any earlier kept frame in place. Queries keep answering with that
    // older frame.
    impl.pendingFrameId.reset();
    ulog::Warn("Frame capture was unsuccessful.", SOURCE);
    return false;
}

bool QurenDevice::CaptureScan(tesk::Scan& scan, std::function<bool(const glm::vec3&)> filter)
{
    // Capture and GetScan each take m_mutex on their own. Another caller can trigger or fetch in
    // the gap between them.
    if (!Capture())
    {
        ulog::Warn("Quren streamer unable to capture scene.", SOURCE);
        return false;
    }
    return GetScan(scan, std::move(filter));
}

bool QurenDevice::GetScan(tesk::Scan& scan, std::function<bool(const glm::vec3&)> filter)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Impl& impl = *m_impl;
    // This query and the other frame queries share FetchFrame(true), so after one Capture they all
    // see the same frame.
    if (!impl.FetchFrame(true))
    {
        ulog::Warn("Can not acquire scan. Capture the scene first.", "GetScan");
        return false;
    }
    if (!impl.FrameValid())
    {
        ulog::Warn("Can not acquire scan. Quren frame data invalid.", "GetScan");
        return false;
    }
    // The service's buffer is cleared after every successful fetch, so frames queued meanwhile are
    // not read later.
    if (impl.device)
        impl.device->ClearBuffer();
    if (!TavFrameToScan(*impl.lastFrame, impl.calibration, scan, filter))
        return false;
    // The cached mode wins over the device. Only for None or Other is the device's current
    // coordinate space read. If that space has no definition, the scan's space is left untouched
    // and true is still returned.
    if (impl.mode == Mode::Camera)
        scan.SetSpace(utils::QUREN_CAMERA_SPACE);
    else if (impl.mode == Mode::Marker)
        scan.SetSpace(utils::QUREN_MARKER_SPACE);
    else if (impl.device)
    {
        const std::optional<utils::SpaceDefinition> space =
            ToSpaceDefinition(impl.device->CoordinatesSettings->CoordinateSpace);
        if (space)
            scan.SetSpace(space);
    }
    return true;
}

int QurenDevice::GetLastManuallyCapturedFrameId()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The id reads as -1 as soon as any frame query has fetched the frame, because FetchFrame
    // clears it.
    return m_impl->pendingFrameId ? *m_impl->pendingFrameId : -1;
}

std::shared_ptr<tav::api::Frame> QurenDevice::GetLastManuallyCapturedPFrame()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Impl& impl = *m_impl;
    if (!impl.FetchFrame(true))
    {
        ulog::Warn("Can not acquire frame. Capture the scene first.", "GetFrame");
        return nullptr;
    }
    if (!impl.FrameValid())
    {
        ulog::Warn("Can not acquire frame. Quren frame data invalid.", "GetFrame");
        return nullptr;
    }
    if (impl.device)
        impl.device->ClearBuffer();
    // The same shared frame stays kept, so the caller and later queries share one object until the
    // next Capture.
    return impl.lastFrame;
}

std::shared_ptr<tav::api::Frame> QurenDevice::GetLastPFrame()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Impl& impl = *m_impl;
    // A true result from FetchFrame(false) implies a device, which is why ClearBuffer below is
    // called without a null check.
    if (!impl.FetchFrame(false))
    {
        ulog::Warn("Can not acquire frame. Capture the scene first.", "GetFrame");
        return nullptr;
    }
    if (!impl.FrameValid())
    {
        ulog::Warn("Can not acquire frame. Quren frame data invalid.", "GetFrame");
        return nullptr;
    }
    impl.device->ClearBuffer();
    return impl.lastFrame;
}

tav::api::QurenCalibrationSettings QurenDevice::GetCalibrationSettings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A disconnected device answers from its kept calibration through ReadSetting. Without any
    // device, the answer is a default-constructed value.
    if (!m_impl->device)
        return tav::api::QurenCalibrationSettings();
    return ReadSetting(m_impl->device->CalibrationSettings, m_impl->Connected());
}

std::optional<glm::mat4> QurenDevice::GetCameraTransform(const utils::SpaceDefinition& space)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Impl& impl = *m_impl;
    if (!impl.FetchFrame(true))
    {
        ulog::Fail("Can not acquire camera transform. Capture the scene first.", TRANSFORM_SOURCE);
        return std::nullopt;
    }
    if (!impl.FrameValid())
    {
        ulog::Fail("Can not acquire camera transform. Quren frame data invalid.", TRANSFORM_SOURCE);
        return std::nullopt;
    }
    if (impl.device)
        impl.device->ClearBuffer();
    const tav::api::FrameInfo& info = impl.lastFrame->Info;
    // Sensor pose values are narrowed to float here, so very large positions lose precision.
    const glm::vec3 p(static_cast<float>(info.SensorPosition.x), static_cast<float>(info.SensorPosition.y),
                      static_cast<float>(info.SensorPosition.z));
    const glm::vec3 y(static_cast<float>(info.SensorYAxis.x), static_cast<float>(info.SensorYAxis.y),
                      static_cast<float>(info.SensorYAxis.z));
    const glm::vec3 z(static_cast<float>(info.SensorZAxis.x), static_cast<float>(info.SensorZAxis.y),
                      static_cast<float>(info.SensorZAxis.z));
    // The eye is the sensor position and the target is one sensor-Z step ahead. The up direction
    // is the negated sensor Y axis.
    const glm::mat4 view = glm::lookAtRH(p, z + p, -y);
    const utils::SpaceDefinition lookAt = LookAtSpace();
    if (SameSpace(space, lookAt))
        return view;
    // A point given in space is converted into the lookAt coordinates, moved by the view, and
    // converted back. This keeps the result expressed in the caller's space.
    const glm::mat4 conversion(space.GetConversionTo(lookAt));
    return glm::inverse(conversion) * view * conversion;
}

std::optional<QurenDevice::PointCloudDimensions> QurenDevice::GetPointCloudDimensions()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Impl& impl = *m_impl;
    if (!impl.FetchFrame(true))
    {
        ulog::Warn("Can not acquire point cloud dimensions. Capture the scene first.", "GetPointCloudDimensions");
        return std::nullopt;
    }
    if (!impl.FrameValid())
    {
        ulog::Warn("Can not acquire point cloud dimensions. Quren frame data invalid.", "GetPointCloudDimensions");
        return std::nullopt;
    }
    if (impl.device)
        impl.device->ClearBuffer();
    PointCloudDimensions dimensions;
    // The point cloud's width and height are widened into the int64 fields.
    dimensions.Width = impl.lastFrame->PointCloud.Size.Width;
    dimensions.Height = impl.lastFrame->PointCloud.Size.Height;
    return dimensions;
}

// ---------------------------------------------------------------------------
// Settings that need a connection

glm::uvec2 QurenDevice::GetResolution() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_impl->CheckConnected("Attempting to get id when no device is connected.",
                                "tav_tools::QurenDevice::GetResolution"))
        return glm::uvec2(0, 0);
    // Read from the device on each call, not from a cached value.
    const tav::api::QurenSize_<int> size = m_impl->device->Resolution.GetValue();
    return glm::uvec2(static_cast<unsigned>(size.Width), static_cast<unsigned>(size.Height));
}

bool QurenDevice::SetMode(Mode mode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Impl& impl = *m_impl;
    if (!impl.CheckConnected("Can not use SetMode. Device is not connected.", SOURCE))
        return false;
    // The mode is cached before any write. Other and None leave the device's coordinate space as
    // it was, so GetScan then follows whatever the device reports.
    impl.mode = mode;
    if (mode == Mode::Camera)
        impl.device->CoordinatesSettings->CoordinateSpace = tav::api::QurenCoordinateSpace::CameraSpace;
    else if (mode == Mode::Marker)
        impl.device->CoordinatesSettings->CoordinateSpace = tav::api::QurenCoordinateSpace::MarkerSpace;
    return true;
}

bool QurenDevice::GetCalibrationVolumeOnly() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_impl->CheckConnected("Can not use GetCalibrationVolumeOnly. Device is not connected.", SOURCE))
        return false;
    // Reads the feature's current value through its proxy, so each call asks the connected device.
    return m_impl->device->ProcessingSettings->CalibrationVolumeOnly;
}

bool QurenDevice::SetCalibrationVolumeOnly(bool only)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_impl->CheckConnected("Can not use SetCalibrationVolumeOnly. Device is not connected.", SOURCE))
        return false;
    m_impl->device->ProcessingSettings->CalibrationVolumeOnly = only;
    return true;
}

bool QurenDevice::GetRecognizeMarkers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_impl->CheckConnected("Can not use GetRecognizeMarkers. Device is not connected.", SOURCE))
        return false;
    return m_impl->device->CoordinatesSettings->RecognizeMarkers;
}

bool QurenDevice::SetRecognizeMarkers(bool recognize)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_impl->CheckConnected("Can not use SetRecognizeMarkers. Device is not connected.", SOURCE))
        return false;
    m_impl->device->CoordinatesSettings->RecognizeMarkers = recognize;
    return true;
}

bool QurenDevice::AreNormalsEnabled() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_impl->CheckConnected("Can not use AreNormalsEnabled. Device is not connected.", SOURCE))
        return false;
    // Both conditions must hold. For example, a normal map that is sent with an estimation radius
    // of 0 reads as not enabled.
    const bool sent = m_impl->device->OutputSettings->SendNormalMap;
    return sent && m_impl->device->ProcessingSettings->NormalsEstimationRadius > 0;
}

bool QurenDevice::EnableNormals()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_impl->CheckConnected("Can not EnableNormals. Device is not connected.", SOURCE))
        return false;
    tav::api::Quren& device = *m_impl->device.operator->();
    // A radius of 0 becomes 2, while a radius of 3 is kept. After this call AreNormalsEnabled
    // reports true as long as both writes reach the device.
    if (device.ProcessingSettings->NormalsEstimationRadius < 1)
        device.ProcessingSettings->NormalsEstimationRadius = 2;
    device.OutputSettings->SendNormalMap = true;
    return true;
}

bool QurenDevice::SetOperationMode(const tav::api::QurenOperationMode& mode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_impl->CheckConnected("Can not use SetOperationMode. Device is not connected.", SOURCE))
        return false;
    // The operation mode is written through the Drevalith property, whatever the device type.
    m_impl->device->Drevalith->OperationMode = mode;
    return true;
}

bool QurenDevice::SetRoiCameraSpace(const geom::TAabb<3, double>& box)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_impl->CheckConnected("Can not use SetRoiCameraSpace. Device is not connected.", SOURCE))
        return false;
    // Both corners are assigned through one proxy held in settings.
    auto settings = m_impl->device->ProcessingSettings.operator->();
    settings->ROI3D.CameraSpace.min = Corner(box.min);
    settings->ROI3D.CameraSpace.max = Corner(box.max);
    return true;
}

bool QurenDevice::SetRoiPointCloudSpace(const geom::TAabb<3, double>& box)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_impl->CheckConnected("Can not use SetRoiPointCloudSpace. Device is not connected.", SOURCE))
        return false;
    auto settings = m_impl->device->ProcessingSettings.operator->();
    settings->ROI3D.PointCloudSpace.min = Corner(box.min);
    settings->ROI3D.PointCloudSpace.max = Corner(box.max);
    return true;
}

tav::api::QurenTextureSource QurenDevice::GetTextureSource() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_impl->CheckConnected("Can not use GetTextureSource. Device is not connected.", SOURCE))
        return tav::api::QurenTextureSource(0);
    tav::api::Quren& device = *m_impl->device.operator->();
    // Devices other than Drevalith have a single texture source in the capturing settings.
    if (!IsDrevalith(device))
        return device.CapturingSettings->TextureSource;
    if (!device.Drevalith.isImplemented() || !device.Drevalith.isEnabled())
    {
        ulog::Fail("Unexpected Quren API state. Device is drevalith but Drevalith device property is not implemented "
                   "or enabled.",
                   SOURCE);
        return tav::api::QurenTextureSource(0);
    }
    // A Drevalith keeps one texture source per operation mode. Only the Camera and Scanner modes
    // are handled, and any other mode logs a failure and returns source 0.
    const tav::api::QurenOperationMode mode = device.Drevalith->OperationMode;
    if (mode == tav::api::QurenOperationMode::Camera)
        return device.DrevalithCameraMode->TextureSource;
    if (mode == tav::api::QurenOperationMode::Scanner)
        return device.DrevalithScannerMode->TextureSource;
    ulog::Fail("Can not use GetTextureSource. Unsupported device operation mode " + static_cast<std::string>(mode),
               SOURCE);
    return tav::api::QurenTextureSource(0);
}

bool QurenDevice::SetTextureSource(const tav::api::QurenTextureSource& source)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_impl->CheckConnected("Can not use SetTextureSource. Device is not connected.", SOURCE))
        return false;
    tav::api::Quren& device = *m_impl->device.operator->();
    if (!IsDrevalith(device))
    {
        device.CapturingSettings->TextureSource = source;
        return true;
    }
    if (!device.Drevalith.isImplemented() || !device.Drevalith.isEnabled())
    {
        ulog::Fail("Unexpected Quren API state. Device is drevalith but Drevalith device property is not implemented "
                   "or enabled.",
                   SOURCE);
        return false;
    }
    // Only the group of the current operation mode is written. After switching the operation mode,
    // the getter reads the other group's value, which this call left unchanged.
    const tav::api::QurenOperationMode mode = device.Drevalith->OperationMode;
    if (mode == tav::api::QurenOperationMode::Camera)
    {
        device.DrevalithCameraMode->TextureSource = source;
        return true;
    }
    if (mode == tav::api::QurenOperationMode::Scanner)
    {
        device.DrevalithScannerMode->TextureSource = source;
        return true;
    }
    ulog::Fail("Can not use SetTextureSource. Unsupported device operation mode " + static_cast<std::string>(mode),
               SOURCE);
    return false;
}

// ---------------------------------------------------------------------------
// Settings on the device in the handle, connected or not

tav::api::QurenOperationMode QurenDevice::GetOperationMode() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_impl->device)
        return tav::api::QurenOperationMode();
    // With no connection and an unreadable feature, this is the OperationMode of a
    // default-constructed value.
    return ReadSetting(m_impl->device->Drevalith, m_impl->Connected()).OperationMode;
}

geom::TAabb<3, double> QurenDevice::GetRoiCameraSpace() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_impl->device)
        return geom::TAabb<3, double>();
    // The kept or read box is copied component-wise into the geometry type by Box.
    return Box(ReadSetting(m_impl->device->ProcessingSettings, m_impl->Connected()).ROI3D.CameraSpace);
}

geom::TAabb<3, double> QurenDevice::GetRoiPointCloudSpace() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_impl->device)
        return geom::TAabb<3, double>();
    return Box(ReadSetting(m_impl->device->ProcessingSettings, m_impl->Connected()).ROI3D.PointCloudSpace);
}

bool QurenDevice::GetInvertedMarkers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_impl->device)
        return false;
    return ReadSetting(m_impl->device->CoordinatesSettings, m_impl->Connected()).MarkersSettings.InvertedMarkers;
}

void QurenDevice::SetInvertedMarkers(bool inverted)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_impl->device)
        return;
    // Only InvertedMarkers changes; the other coordinate settings are kept as they were.
    EditSetting(m_impl->device->CoordinatesSettings, m_impl->Connected(),
                [inverted](tav::api::QurenCoordinatesSettings& value) {
                    value.MarkersSettings.InvertedMarkers = inverted;
                });
}

bool QurenDevice::IsHardwareTriggerEnabled()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_impl->device)
        return false;
    tav::api::Quren& device = *m_impl->device.operator->();
    // The file-camera check comes first, so a file camera reads false whatever its settings hold.
    if (device.Info().IsFileCamera)
        return false;
    const bool connected = m_impl->Connected();
    // The Drevalith property is preferred whenever it is implemented, and the capturing settings
    // are read only otherwise. SetHardwareTriggerEnabled chooses the same way.
    if (device.Drevalith.isImplemented())
        return ReadSetting(device.Drevalith, connected).HardwareTrigger;
    return ReadSetting(device.CapturingSettings, connected).HardwareTrigger;
}

void QurenDevice::SetHardwareTriggerEnabled(bool enabled)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_impl->device)
        return;
    tav::api::Quren& device = *m_impl->device.operator->();
    const bool connected = m_impl->Connected();
    // Unlike the getter, this makes no exception for a file camera. The edit is applied there too.
    if (device.Drevalith.isImplemented())
        EditSetting(device.Drevalith, connected,
                    [enabled](tav::api::QurenDrevalith& value) { value.HardwareTrigger = enabled; });
    else
        EditSetting(device.CapturingSettings, connected,
                    [enabled](tav::api::QurenCapturingSettings& value) { value.HardwareTrigger = enabled; });
}

void QurenDevice::SetFreerun(bool freerun)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_impl->device)
        return;
    tav::api::Quren& device = *m_impl->device.operator->();
    // Acquisition is stopped around the write, and the buffer is cleared so frames taken in the
    // old trigger mode are not fetched later. A device that was not acquiring is left stopped,
    // with only the mode changed.
    const bool acquiring = device.isAcquiring();
    if (acquiring)
        device.StopAcquisition();
    WriteSetting(device.TriggerMode, m_impl->Connected(),
                 tav::api::QurenTriggerMode(freerun ? tav::api::QurenTriggerMode::Freerun
                                                    : tav::api::QurenTriggerMode::Software));
    device.ClearBuffer();
    if (acquiring)
        device.StartAcquisition();
}

void QurenDevice::Pause()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // This also stops acquisition of a device that is not connected. Capture afterwards finds it
    // not acquiring and reconnects.
    if (m_impl->device)
        m_impl->device->StopAcquisition();
}

void QurenDevice::Resume()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_impl->device)
        return;
    // The buffer is cleared before acquisition restarts, so the first fetch after Resume does not
    // return frames queued before the pause.
    m_impl->device->ClearBuffer();
    m_impl->device->StartAcquisition();
}

bool QurenDevice::IsAcquisitionMode() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_impl->device && m_impl->device->isAcquiring();
}

std::optional<std::pair<float, float>> QurenDevice::GetDeviceDepthParams() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Delegates to the free function with the device handle, which may be empty, while holding the
    // wrapper's lock.
    return tav_tools::GetDeviceDepthParams(m_impl->device);
}

} // namespace tav_tools
