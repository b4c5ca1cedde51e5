#pragma once

#include <quren_api/QurenAPI/Frame.h>
#include <quren_api/QurenAPI/QurenDeviceInformation.h>
#include <quren_api/QurenAPI/QurenEnumerations.h>
#include <quren_api/QurenAPI/QurenFeature.h>
#include <quren_api/QurenAPI/QurenSettings.h>
#include <quren_api/quren_api_export.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tav::api {

// Per outermost device call: whether a call is in progress and whether the
// device's status was already synchronised with the control service in it.
struct QurenConnectionCheck
{
    bool InCall = false;
    bool Verified = false;
};

// The polymorphic base of every device object. It owns one feature per device
// setting (all registered, none implemented until a derived device switches
// them on), binds each to a pair of virtual operations that read or write the
// setting with one feature command of the control service, and fixes the
// virtual interface of the derived devices. Created only by derived devices,
// never copied by clients. Plain fields: calls on one object are not
// serialised.
class QUREN_API_EXPORT QurenInterface
{
public:
    // The settings, in this order; registered in another (see Features).
    QurenFeature<QurenSize_<int>> Resolution;
    QurenFeature<QurenCapturingMode> CapturingMode;
    QurenFeature<QurenCapturingSettings> CapturingSettings;
    QurenFeature<QurenTriggerMode> TriggerMode;
    QurenFeature<QurenTimeout> Timeout;
    QurenFeature<QurenProcessingSettings> ProcessingSettings;
    QurenFeature<FrameOutputSettings> OutputSettings;
    QurenFeature<std::vector<QurenCapturingMode>> SupportedCapturingModes;
    QurenFeature<std::vector<double>> SupportedSinglePatternExposures;
    QurenFeature<std::string> HardwareIdentification;
    QurenFeature<QurenCoordinatesSettings> CoordinatesSettings;
    QurenFeature<QurenCalibrationSettings> CalibrationSettings;
    QurenFeature<QurenAdditionalCameraCalibration> ColorCameraCalibrationSettings;
    QurenFeature<QurenTemperaturesReader> TemperaturesReader;
    QurenFeature<std::string> ActiveProfile;
    QurenFeature<std::vector<QurenProfileDescriptor>> Profiles;
    QurenFeature<QurenProfileContent> ImportProfile;
    QurenFeature<QurenProfileContent> ExportProfile;
    QurenFeature<std::string> CreateProfile;
    QurenFeature<std::string> DeleteProfile;
    QurenFeature<std::string> UpdateProfile;
    QurenFeature<std::string> StartupProfile;
    QurenFeature<QurenDrevalith> Drevalith;
    QurenFeature<QurenDrevalithCameraMode> DrevalithCameraMode;
    QurenFeature<QurenDrevalithScannerMode> DrevalithScannerMode;
    QurenFeature<QurenSize_<int>> CameraBinning;
    QurenFeature<QurenScanningVolume> ScanningVolume;
    QurenFeature<QurenReprojectionMap> ReprojectionMap;
    QurenFeature<QurenColorSettings> ColorSettings;
    QurenFeature<std::vector<int>> SupportedColorIso;
    QurenFeature<std::vector<double>> SupportedColorExposure;
    QurenFeature<std::vector<QurenCapturingMode>> SupportedColorCapturingModes;
    QurenFeature<std::vector<std::string>> SupportedColorWhiteBalancePresets;

    // The registry of the features, in registration order. Holds plain
    // pointers to the device's own members; a copy points to the same
    // features. Support means implemented: a feature switched off later stays
    // supported. Names compare exactly; duplicates are kept.
    class QUREN_API_EXPORT FeatureDatabase
    {
    public:
        bool isFeatureSupported(const std::string& name) const;
        // False at the first unsupported name; true for an empty list.
        bool areFeaturesSupported(const std::vector<std::string>& names) const;
        std::vector<std::string> GetSupportedFeatures() const;

    private:
        friend class QurenInterface;

        void Add(QurenFeatureInterface& feature);
        // The first implemented feature of that name, or null.
        QurenFeatureInterface* GetFeatureInterface(const std::string& name) const;

        // Carried along; the lookups ask each feature for its own name.
        std::vector<std::string> FeatureNames;
        std::vector<QurenFeatureInterface*> FeaturePointers;
    };

    FeatureDatabase Features;

protected:
    QurenStatus Status;
    std::string Name;
    // Sent as the connect command's "Mode"; empty in this system.
    std::string ConnectionMode;
    int32_t NotImplementedTriggerResult;
    QurenConnectionCheck ConnectionCheck;

public:
    QurenInterface();
    virtual ~QurenInterface();

    // Traced reads of Status.Connected and Status.Acquiring.
    virtual bool isConnected();
    virtual bool isAcquiring();

    virtual std::shared_ptr<Frame> GetFrame(QurenTimeout timeout, double& time, bool flag) = 0;
    virtual std::shared_ptr<Frame> GetFrame(QurenTimeout timeout) = 0;
    virtual std::shared_ptr<Frame> GetSpecificFrame(int id, QurenTimeout timeout) = 0;
    virtual bool EnableAsyncGetFrame(std::function<void(std::shared_ptr<Frame>)>&& callback) = 0;
    virtual bool DisableAsyncGetFrame() = 0;
    // TriggerFrame(flag, false, "").
    virtual int TriggerImage(bool flag);
    // The base reports "Function is not implemented" and returns -1001.
    virtual int TriggerFrame(bool flag, bool wait, const std::string& text);
    virtual bool SaveLastOutput(const std::string& path, int kind, const std::string& text);
    virtual bool StartAcquisition();
    virtual bool StopAcquisition();
    virtual bool SaveSettings();
    virtual bool ResetActivePreset();

    std::string GetName() const;
    void SetName(const std::string& name);

protected:
    // Device hooks; the base reports "Function is not implemented".
    virtual bool StartQurenAcquisition();
    virtual bool StopQurenAcquisition();
    virtual bool LogOut();
    virtual int TriggerDeviceFrame(bool flag, bool wait, const std::string& text);
    virtual bool SaveLastDeviceOutput(const std::string& path, int kind);
    // Synchronises the status with the control service; whether connected.
    virtual bool CheckConnectionStatus() = 0;

    // The feature operations, in registration order: each getter reads the
    // setting with one "get" feature command and leaves the command's error
    // text in the feature; each setter writes it with one "set" command and
    // returns whether the text is empty. A derived device's override is what
    // the feature calls.
    virtual bool SetResolution(const QurenSize_<int>& value, QurenFeature<QurenSize_<int>>& feature);
    virtual QurenSize_<int> GetResolution(QurenFeature<QurenSize_<int>>& feature);
    virtual bool SetCapturingMode(const QurenCapturingMode& value, QurenFeature<QurenCapturingMode>& feature);
    virtual QurenCapturingMode GetCapturingMode(QurenFeature<QurenCapturingMode>& feature);
    virtual bool SetCapturingSettings(const QurenCapturingSettings& value,
                                      QurenFeature<QurenCapturingSettings>& feature);
    virtual QurenCapturingSettings GetCapturingSettings(QurenFeature<QurenCapturingSettings>& feature);
    virtual bool SetTriggerMode(const QurenTriggerMode& value, QurenFeature<QurenTriggerMode>& feature);
    virtual QurenTriggerMode GetTriggerMode(QurenFeature<QurenTriggerMode>& feature);
    virtual bool SetTimeout(const QurenTimeout& value, QurenFeature<QurenTimeout>& feature);
    virtual QurenTimeout GetTimeout(QurenFeature<QurenTimeout>& feature);
    virtual bool SetProcessingSettings(const QurenProcessingSettings& value,
                                       QurenFeature<QurenProcessingSettings>& feature);
    virtual QurenProcessingSettings GetProcessingSettings(QurenFeature<QurenProcessingSettings>& feature);
    virtual bool SetOutputSettings(const FrameOutputSettings& value, QurenFeature<FrameOutputSettings>& feature);
    virtual FrameOutputSettings GetOutputSettings(QurenFeature<FrameOutputSettings>& feature);
    virtual bool SetCoordinatesSettings(const QurenCoordinatesSettings& value,
                                        QurenFeature<QurenCoordinatesSettings>& feature);
    virtual QurenCoordinatesSettings GetCoordinatesSettings(QurenFeature<QurenCoordinatesSettings>& feature);
    virtual bool SetCalibrationSettings(const QurenCalibrationSettings& value,
                                        QurenFeature<QurenCalibrationSettings>& feature);
    virtual QurenCalibrationSettings GetCalibrationSettings(QurenFeature<QurenCalibrationSettings>& feature);
    virtual bool SetTemperaturesReader(const QurenTemperaturesReader& value,
                                       QurenFeature<QurenTemperaturesReader>& feature);
    virtual QurenTemperaturesReader GetTemperaturesReader(QurenFeature<QurenTemperaturesReader>& feature);
    virtual bool SetDrevalith(const QurenDrevalith& value, QurenFeature<QurenDrevalith>& feature);
    virtual QurenDrevalith GetDrevalith(QurenFeature<QurenDrevalith>& feature);
    virtual bool SetDrevalithCameraMode(const QurenDrevalithCameraMode& value,
                                        QurenFeature<QurenDrevalithCameraMode>& feature);
    virtual QurenDrevalithCameraMode GetDrevalithCameraMode(QurenFeature<QurenDrevalithCameraMode>& feature);
    virtual bool SetDrevalithScannerMode(const QurenDrevalithScannerMode& value,
                                         QurenFeature<QurenDrevalithScannerMode>& feature);
    virtual QurenDrevalithScannerMode GetDrevalithScannerMode(QurenFeature<QurenDrevalithScannerMode>& feature);
    virtual bool SetImportProfile(const QurenProfileContent& value, QurenFeature<QurenProfileContent>& feature);
    virtual QurenProfileContent GetImportProfile(QurenFeature<QurenProfileContent>& feature);
    virtual bool SetExportProfile(const QurenProfileContent& value, QurenFeature<QurenProfileContent>& feature);
    virtual QurenProfileContent GetExportProfile(QurenFeature<QurenProfileContent>& feature);
    virtual bool SetCameraBinning(const QurenSize_<int>& value, QurenFeature<QurenSize_<int>>& feature);
    virtual QurenSize_<int> GetCameraBinning(QurenFeature<QurenSize_<int>>& feature);
    virtual bool SetScanningVolume(const QurenScanningVolume& value, QurenFeature<QurenScanningVolume>& feature);
    virtual QurenScanningVolume GetScanningVolume(QurenFeature<QurenScanningVolume>& feature);
    virtual bool SetReprojectionMap(const QurenReprojectionMap& value, QurenFeature<QurenReprojectionMap>& feature);
    virtual QurenReprojectionMap GetReprojectionMap(QurenFeature<QurenReprojectionMap>& feature);
    virtual bool SetColorSettings(const QurenColorSettings& value, QurenFeature<QurenColorSettings>& feature);
    virtual QurenColorSettings GetColorSettings(QurenFeature<QurenColorSettings>& feature);
    virtual bool SetColorCameraCalibrationSettings(const QurenAdditionalCameraCalibration& value,
                                                   QurenFeature<QurenAdditionalCameraCalibration>& feature);
    virtual QurenAdditionalCameraCalibration GetColorCameraCalibrationSettings(
        QurenFeature<QurenAdditionalCameraCalibration>& feature);
    virtual bool SetSupportedCapturingModes(const std::vector<QurenCapturingMode>& value,
                                            QurenFeature<std::vector<QurenCapturingMode>>& feature);
    virtual std::vector<QurenCapturingMode> GetSupportedCapturingModes(
        QurenFeature<std::vector<QurenCapturingMode>>& feature);
    virtual bool SetSupportedSinglePatternExposures(const std::vector<double>& value,
                                                    QurenFeature<std::vector<double>>& feature);
    virtual std::vector<double> GetSupportedSinglePatternExposures(QurenFeature<std::vector<double>>& feature);
    virtual bool SetProfiles(const std::vector<QurenProfileDescriptor>& value,
                             QurenFeature<std::vector<QurenProfileDescriptor>>& feature);
    virtual std::vector<QurenProfileDescriptor> GetProfiles(QurenFeature<std::vector<QurenProfileDescriptor>>& feature);
    virtual bool SetSupportedColorIso(const std::vector<int>& value, QurenFeature<std::vector<int>>& feature);
    virtual std::vector<int> GetSupportedColorIso(QurenFeature<std::vector<int>>& feature);
    virtual bool SetSupportedColorExposure(const std::vector<double>& value,
                                           QurenFeature<std::vector<double>>& feature);
    virtual std::vector<double> GetSupportedColorExposure(QurenFeature<std::vector<double>>& feature);
    virtual bool SetSupportedColorCapturingModes(const std::vector<QurenCapturingMode>& value,
                                                 QurenFeature<std::vector<QurenCapturingMode>>& feature);
    virtual std::vector<QurenCapturingMode> GetSupportedColorCapturingModes(
        QurenFeature<std::vector<QurenCapturingMode>>& feature);
    virtual bool SetSupportedColorWhiteBalancePresets(const std::vector<std::string>& value,
                                                      QurenFeature<std::vector<std::string>>& feature);
    virtual std::vector<std::string> GetSupportedColorWhiteBalancePresets(
        QurenFeature<std::vector<std::string>>& feature);
    virtual bool SetHardwareIdentification(const std::string& value, QurenFeature<std::string>& feature);
    virtual std::string GetHardwareIdentification(QurenFeature<std::string>& feature);
    virtual bool SetActiveProfile(const std::string& value, QurenFeature<std::string>& feature);
    virtual std::string GetActiveProfile(QurenFeature<std::string>& feature);
    virtual bool SetCreateProfile(const std::string& value, QurenFeature<std::string>& feature);
    virtual std::string GetCreateProfile(QurenFeature<std::string>& feature);
    virtual bool SetDeleteProfile(const std::string& value, QurenFeature<std::string>& feature);
    virtual std::string GetDeleteProfile(QurenFeature<std::string>& feature);
    virtual bool SetUpdateProfile(const std::string& value, QurenFeature<std::string>& feature);
    virtual std::string GetUpdateProfile(QurenFeature<std::string>& feature);
    virtual bool SetStartupProfile(const std::string& value, QurenFeature<std::string>& feature);
    virtual std::string GetStartupProfile(QurenFeature<std::string>& feature);

    // One console line "[rgbi1001]Error in " + name + ": " + message.
    void ErrorMessage(const std::string& message) const;
    // Resolves Default and LastStored against the stored Timeout (a stored
    // special value gives Infinity); other values pass. Always true.
    bool EvaluateTimeout(QurenTimeout& timeout);
    // The object's own connected flag: no command, no lock, no trace.
    bool isConnected_internal();

    // The feature requests: one feature command named name for the device id,
    // mode "get" or "set", carrying the value's members and decoding the
    // answer into value; on success the value becomes the feature's stored
    // value. The command's error text, empty on success. A member of the
    // answer of the wrong kind throws (the feature's GetValue or SetValue
    // catches it).
    std::string RequestString(const std::string& name, const std::string& id, const std::string& mode,
                              std::string& value, QurenFeature<std::string>& feature, const uint32_t& timeout);
    std::string RequestSize(const std::string& name, const std::string& id, const std::string& mode,
                            QurenSize_<int>& value, QurenFeature<QurenSize_<int>>& feature, const uint32_t& timeout);
    std::string RequestCapturingMode(const std::string& name, const std::string& id, const std::string& mode,
                                     QurenCapturingMode& value, QurenFeature<QurenCapturingMode>& feature,
                                     const uint32_t& timeout);
    std::string RequestCapturingSettings(const std::string& name, const std::string& id, const std::string& mode,
                                         QurenCapturingSettings& value, QurenFeature<QurenCapturingSettings>& feature,
                                         const uint32_t& timeout);
    std::string RequestProcessingSettings(const std::string& name, const std::string& id, const std::string& mode,
                                          QurenProcessingSettings& value,
                                          QurenFeature<QurenProcessingSettings>& feature, const uint32_t& timeout);
    std::string RequestOutputSettings(const std::string& name, const std::string& id, const std::string& mode,
                                      FrameOutputSettings& value, QurenFeature<FrameOutputSettings>& feature,
                                      const uint32_t& timeout);
    std::string RequestCoordinatesSettings(const std::string& name, const std::string& id, const std::string& mode,
                                           QurenCoordinatesSettings& value,
                                           QurenFeature<QurenCoordinatesSettings>& feature, const uint32_t& timeout);
    std::string RequestCalibrationSettings(const std::string& name, const std::string& id, const std::string& mode,
                                           QurenCalibrationSettings& value,
                                           QurenFeature<QurenCalibrationSettings>& feature, const uint32_t& timeout);
    std::string RequestColorSettings(const std::string& name, const std::string& id, const std::string& mode,
                                     QurenColorSettings& value, QurenFeature<QurenColorSettings>& feature,
                                     const uint32_t& timeout);
    std::string RequestColorCameraCalibrationSettings(const std::string& name, const std::string& id,
                                                      const std::string& mode,
                                                      QurenAdditionalCameraCalibration& value,
                                                      QurenFeature<QurenAdditionalCameraCalibration>& feature,
                                                      const uint32_t& timeout);
    std::string RequestDrevalith(const std::string& name, const std::string& id, const std::string& mode,
                                 QurenDrevalith& value, QurenFeature<QurenDrevalith>& feature, const uint32_t& timeout);
    std::string RequestDrevalithCameraMode(const std::string& name, const std::string& id, const std::string& mode,
                                           QurenDrevalithCameraMode& value,
                                           QurenFeature<QurenDrevalithCameraMode>& feature, const uint32_t& timeout);
    std::string RequestDrevalithScannerMode(const std::string& name, const std::string& id, const std::string& mode,
                                            QurenDrevalithScannerMode& value,
                                            QurenFeature<QurenDrevalithScannerMode>& feature, const uint32_t& timeout);
    std::string RequestTemperaturesReader(const std::string& name, const std::string& id, const std::string& mode,
                                          QurenTemperaturesReader& value,
                                          QurenFeature<QurenTemperaturesReader>& feature, const uint32_t& timeout);
    std::string RequestTriggerMode(const std::string& name, const std::string& id, const std::string& mode,
                                   QurenTriggerMode& value, QurenFeature<QurenTriggerMode>& feature,
                                   const uint32_t& timeout);
    // No command: a number of milliseconds or Infinity is stored, the special
    // values give "Specific value cannot be retrieved".
    std::string RequestTimeout(const std::string& name, const std::string& id, const std::string& mode,
                               QurenTimeout& value, QurenFeature<QurenTimeout>& feature, const uint32_t& timeout);
    std::string RequestProfileContent(const std::string& name, const std::string& id, const std::string& mode,
                                      QurenProfileContent& value, QurenFeature<QurenProfileContent>& feature,
                                      const uint32_t& timeout);
    std::string RequestScanningVolume(const std::string& name, const std::string& id, const std::string& mode,
                                      QurenScanningVolume& value, QurenFeature<QurenScanningVolume>& feature,
                                      const uint32_t& timeout);
    std::string RequestReprojectionMap(const std::string& name, const std::string& id, const std::string& mode,
                                       QurenReprojectionMap& value, QurenFeature<QurenReprojectionMap>& feature,
                                       const uint32_t& timeout);
    std::string RequestProfiles(const std::string& name, const std::string& id, const std::string& mode,
                                std::vector<QurenProfileDescriptor>& value,
                                QurenFeature<std::vector<QurenProfileDescriptor>>& feature, const uint32_t& timeout);
    std::string RequestCapturingModes(const std::string& name, const std::string& id, const std::string& mode,
                                      std::vector<QurenCapturingMode>& value,
                                      QurenFeature<std::vector<QurenCapturingMode>>& feature, const uint32_t& timeout);
    std::string RequestDoubleList(const std::string& name, const std::string& id, const std::string& mode,
                                  std::vector<double>& value, QurenFeature<std::vector<double>>& feature,
                                  const uint32_t& timeout);
    std::string RequestSupportedColorIso(const std::string& name, const std::string& id, const std::string& mode,
                                         std::vector<int>& value, QurenFeature<std::vector<int>>& feature,
                                         const uint32_t& timeout);
    std::string RequestSupportedColorWhiteBalancePresets(const std::string& name, const std::string& id,
                                                         const std::string& mode, std::vector<std::string>& value,
                                                         QurenFeature<std::vector<std::string>>& feature,
                                                         const uint32_t& timeout);

private:
    friend class QurenFeatureInterface;

    // An empty object: default features, empty registry and name, nothing
    // bound.
    QurenInterface(const QurenInterface&);
    QurenInterface& operator=(const QurenInterface&);

    // The device's own time-out and identity live only in this library: these
    // replace the command pairs of the Timeout and HardwareIdentification
    // features.
    QurenTimeout GetStoredTimeout(QurenFeature<QurenTimeout>& feature);
    bool SetStoredTimeout(const QurenTimeout& value, QurenFeature<QurenTimeout>& feature);
    std::string GetStoredHardwareIdentification(QurenFeature<std::string>& feature);
    bool SetStoredHardwareIdentification(const std::string& value, QurenFeature<std::string>& feature);
};

} // namespace tav::api
