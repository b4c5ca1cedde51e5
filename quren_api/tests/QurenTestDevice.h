#pragma once

// A device object for the tests of the device base: the pure operations
// answer trivially, the connected flag is the test's, and the protected
// members the tests look at are reachable. Features are switched on through
// the library's feature accessor (a derived class is no friend of them).

#include <quren_api/QurenAPI/Quren.h>
#include <quren_api/QurenAPI/detail/QurenFeatureAccess.h>

#include <functional>
#include <memory>

namespace quren_test {

class QurenTestDevice : public tav::api::QurenInterface
{
public:
    std::shared_ptr<tav::api::Frame> GetFrame(tav::api::QurenTimeout, double&, bool) override { return nullptr; }
    std::shared_ptr<tav::api::Frame> GetFrame(tav::api::QurenTimeout) override { return nullptr; }
    std::shared_ptr<tav::api::Frame> GetSpecificFrame(int, tav::api::QurenTimeout) override { return nullptr; }
    bool EnableAsyncGetFrame(std::function<void(std::shared_ptr<tav::api::Frame>)>&&) override { return false; }
    bool DisableAsyncGetFrame() override { return false; }

    // Runs the test's hook (if any), then answers the connected flag.
    bool CheckConnectionStatus() override
    {
        if (onCheck)
            onCheck(*this);
        return Status.Connected;
    }

    void SetConnected(bool connected) { Status.Connected = connected; }
    bool Acquiring() const { return Status.Acquiring; }
    tav::api::QurenConnectionCheck& Check() { return ConnectionCheck; }

    using tav::api::QurenInterface::EvaluateTimeout;
    using tav::api::QurenInterface::GetTimeout;
    using tav::api::QurenInterface::SetTimeout;

    std::function<void(QurenTestDevice&)> onCheck;
};

// Every feature of the device readable and settable, running its device
// operation whatever the connection (default control off).
inline void EnableAllFeatures(tav::api::QurenInterface& device)
{
    using Access = tav::api::detail::QurenFeatureAccess;
    for (tav::api::QurenFeatureInterface* feature :
         std::initializer_list<tav::api::QurenFeatureInterface*>{
             &device.Resolution, &device.CapturingMode, &device.CapturingSettings, &device.TriggerMode,
             &device.Timeout, &device.ProcessingSettings, &device.OutputSettings, &device.SupportedCapturingModes,
             &device.SupportedSinglePatternExposures, &device.HardwareIdentification, &device.CoordinatesSettings,
             &device.CalibrationSettings, &device.ColorCameraCalibrationSettings, &device.TemperaturesReader,
             &device.ActiveProfile, &device.Profiles, &device.ImportProfile, &device.ExportProfile,
             &device.CreateProfile, &device.DeleteProfile, &device.UpdateProfile, &device.StartupProfile,
             &device.Drevalith, &device.DrevalithCameraMode, &device.DrevalithScannerMode, &device.CameraBinning,
             &device.ScanningVolume, &device.ReprojectionMap, &device.ColorSettings, &device.SupportedColorIso,
             &device.SupportedColorExposure, &device.SupportedColorCapturingModes,
             &device.SupportedColorWhiteBalancePresets})
    {
        Access::Enable(*feature, true, true);
        Access::DisableDefaultControl(*feature);
    }
}

} // namespace quren_test
