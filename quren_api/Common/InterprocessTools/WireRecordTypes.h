/*
 * Gathers every record type that crosses the process boundary into one compile-time list,
 * AllRecords. The list holds no values and has no run-time cost. Code that handles all records
 * expands this one pack instead of naming each type. A record that is left off this list is not
 * seen by anything that walks it.
 */
#pragma once

// The list of every wire record, for registration and for tests that walk
// all of them.

#include <quren_api/Common/InterprocessTools/FrameTransferRecords.h>

namespace tav::api::wire {

// An empty tag whose only content is its parameter pack. A consumer gets the types back by
// deducing TypeList<T...> in a template, so nothing of this type is ever built or stored.
template <class... T> struct TypeList
{
};

using AllRecords = TypeList<
    QurenCodingStrategyInternal, QurenCodingQualityInternal, QurenTextureSourceInternal,
    QurenHardwareTriggerSignalInternal, QurenOperationModeInternal, QurenSamplingTopologyInternal,
    QurenOutputTopologyInternal, QurenSurfaceSmoothnessInternal, QurenTemperaturesReaderInternal,
    QurenTriggerModeInternal, QurenCoordinateSpaceInternal, QurenActiveProfileInternal, QurenProfileInternal,
    HardwareIdentificationInternal, FeatureErrorCodeInternal, QurenTimeoutInternal, QurenSizeInternal,
    QurenSizeInternal_64f, QurenStatusInternal, QurenCapturingModeInternal,
    QurenSupportedCapturingModesInternal, QurenSupportedSinglePatternExposureInternal,
    QurenCapturingSettingsInternal, QurenNormalAngleInternal, Quren3DROIInternal,
    QurenProcessingSettingsInternal, QurenCoordinateTransformationInternal,
    QurenCoordinatesMarkersSettingsInternal, QurenCoordinatesSettingsInternal,
    QurenCalibrationSettingsInternal, AdditionalCameraCalibrationInternal, FrameOutputSettingsInternal,
    QurenDrevalithInternal, QurenDrevalithCameraModeInternal, QurenDrevalithScannerModeInternal,
    QurenProfileDescriptorInternal, QurenProfilesDescriptorListInternal, QurenProfileContentInternal,
    QurenReprojectionMapInternal, QurenScanningVolumeInternal, IntensityImageInternal,
    QurenColorSettingsInternal, QurenAdditionalCameraCalibrationInternal,
    QurenSupportedColorCapturingModesInternal, QurenSupportedColorExposureInternal,
    QurenSupportedColorIsoInternal, QurenSupportedColorWBPresetsInternal, GetHWStatusCommandParams,
    SaveLastOutputCommandParams, SoftwareTriggerCommandParams, GetCalibrationCommandParams,
    InitializeDepthMapAlignerCommandParams, GetAlignedDepthMapCommandParams, LockGUICommandParams,
    UnlockGUICommandParams, LogOutCommandParams, ResetActivePresetCommandParams, SaveSettingsCommandParams,
    StartAcquisitionCommandParams, StopAcquisitionCommandParams, tav::Interprocess::BoostSerializableInfos,
    FrameInfoInternal, Mat2DCommunicationInfo, FrameCommunicationStruct>;

} // namespace tav::api::wire
