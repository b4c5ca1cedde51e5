/*
 * Collects the signature texts that trace scopes point to, one named literal for each traced
 * operation: the factory's functions, the device object's, the interface and scanner status
 * queries, and a GetValue/SetValue pair for each feature value type, made by a macro. One set of
 * spelling rules holds throughout. Types are written out with class or struct, __cdecl follows the
 * return type and empty lists read (void). Commas have no blank after them, and two closing '>'
 * have a blank between them. Overloads share an operation name and differ by a suffix naming their
 * parameters.
 */
#pragma once

// The signature texts of the traced operations: each names its operation with
// its full declaration in one fixed spelling, whatever compiler builds the
// library, so that traces of different builds compare. A scope keeps only the
// pointer, so each is a literal with static storage.

namespace tav::diag::api::signatures {

// Because the arrays are inline, each has one address in every translation unit, so a pointer
// stored by a scope is the same wherever the name was used.
inline constexpr char QurenFactory_AttachFileCamera[] =
    "class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > __cdecl tav::api::QurenFactory::AttachFileCamera(const class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > &,const class std::vector<class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> >,class std::allocator<class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > > > &,bool)";
// A reference parameter is written as its type, a blank, and '&'.
inline constexpr char QurenFactory_CanConnect[] =
    "bool __cdecl tav::api::QurenFactory::CanConnect(const class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > &)";
inline constexpr char QurenFactory_CancelMaintenance[] =
    "bool __cdecl tav::api::QurenFactory::CancelMaintenance(void)";
// Create has three overloads, told apart by suffix: _Text takes the string reference, _DeviceType
// a QurenDeviceType value, _Void nothing.
inline constexpr char QurenFactory_Create_Text[] =
    "class tav::api::PQuren __cdecl tav::api::QurenFactory::Create(const class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > &)";
inline constexpr char QurenFactory_Create_DeviceType[] =
    "class tav::api::PQuren __cdecl tav::api::QurenFactory::Create(class tav::api::QurenDeviceType)";
inline constexpr char QurenFactory_Create_Void[] =
    "class tav::api::PQuren __cdecl tav::api::QurenFactory::Create(void)";
// CreateAndConnect has two overloads: this one takes text, device type and text; the next takes
// text and a QurenTimeout by value.
inline constexpr char QurenFactory_CreateAndConnect_TextDeviceTypeText[] =
    "class tav::api::PQuren __cdecl tav::api::QurenFactory::CreateAndConnect(const class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > &,class tav::api::QurenDeviceType,const class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > &)";
inline constexpr char QurenFactory_CreateAndConnect_TextTimeout[] =
    "class tav::api::PQuren __cdecl tav::api::QurenFactory::CreateAndConnect(const class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > &,class tav::api::QurenTimeout)";
inline constexpr char QurenFactory_CreateAndConnectFirstAttached[] =
    "class tav::api::PQuren __cdecl tav::api::QurenFactory::CreateAndConnectFirstAttached(void)";
inline constexpr char QurenFactory_DetachFileCamera[] =
    "bool __cdecl tav::api::QurenFactory::DetachFileCamera(const class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > &)";
// A returned std::string leads the text in the same expanded form used for parameters.
inline constexpr char QurenFactory_GetAPIVersion[] =
    "class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > __cdecl tav::api::QurenFactory::GetAPIVersion(void)";
// Struct types keep their own keyword: QurenDeviceInformation reads "struct" both as the element
// type and inside its allocator.
inline constexpr char QurenFactory_GetDeviceList[] =
    "class std::vector<struct tav::api::QurenDeviceInformation,class std::allocator<struct tav::api::QurenDeviceInformation> > __cdecl tav::api::QurenFactory::GetDeviceList(bool)";
inline constexpr char QurenFactory_GetQurenControlVersion[] =
    "class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > __cdecl tav::api::QurenFactory::GetQurenControlVersion(void)";
inline constexpr char QurenFactory_MinimizeQurenControl[] =
    "bool __cdecl tav::api::QurenFactory::MinimizeQurenControl(void)";
inline constexpr char QurenFactory_Reboot[] =
    "bool __cdecl tav::api::QurenFactory::Reboot(const class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > &)";
// A pointer parameter is written with a blank before '*'.
inline constexpr char QurenFactory_SetSynchronizationContext[] =
    "bool __cdecl tav::api::QurenFactory::SetSynchronizationContext(class tav::api::QurenSynchronizationContext *)";
// QurenMaintenanceResults is returned by value and spelled with struct.
inline constexpr char QurenFactory_StartMaintenance[] =
    "struct tav::api::QurenMaintenanceResults __cdecl tav::api::QurenFactory::StartMaintenance(const class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > &)";
inline constexpr char QurenFactory_isQurenControlRunning[] =
    "bool __cdecl tav::api::QurenFactory::isQurenControlRunning(void)";
inline constexpr char Quren_CanConnect[] =
    "bool __cdecl tav::api::Quren::CanConnect(void)";
inline constexpr char Quren_ClearBuffer[] =
    "int __cdecl tav::api::Quren::ClearBuffer(void)";
inline constexpr char Quren_Connect[] =
    "bool __cdecl tav::api::Quren::Connect(void)";
inline constexpr char Quren_ConnectIPv4[] =
    "bool __cdecl tav::api::Quren::ConnectIPv4(const class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > &)";
inline constexpr char Quren_DisableAsyncGetFrame[] =
    "bool __cdecl tav::api::Quren::DisableAsyncGetFrame(void)";
// Only parameter types appear, never names, so Disconnect's two flags read "(bool,bool)".
inline constexpr char Quren_Disconnect[] =
    "bool __cdecl tav::api::Quren::Disconnect(bool,bool)";
// The callback's function type keeps its own __cdecl inside the std::function argument, and the
// rvalue reference is written as a blank and "&&".
inline constexpr char Quren_EnableAsyncGetFrame[] =
    "bool __cdecl tav::api::Quren::EnableAsyncGetFrame(class std::function<void __cdecl(class std::shared_ptr<class tav::api::Frame>)> &&)";
// GetFrame has four overloads, and the suffix lists their parameters. Two return the frame; the
// two ending in Frame return bool and fill a shared_ptr reference instead.
inline constexpr char Quren_GetFrame_Timeout[] =
    "class std::shared_ptr<class tav::api::Frame> __cdecl tav::api::Quren::GetFrame(class tav::api::QurenTimeout)";
inline constexpr char Quren_GetFrame_TimeoutTimeFlag[] =
    "class std::shared_ptr<class tav::api::Frame> __cdecl tav::api::Quren::GetFrame(class tav::api::QurenTimeout,double &,bool)";
inline constexpr char Quren_GetFrame_TimeoutTimeFlagFrame[] =
    "bool __cdecl tav::api::Quren::GetFrame(class tav::api::QurenTimeout,double &,bool,class std::shared_ptr<class tav::api::Frame> &)";
inline constexpr char Quren_GetFrame_TimeoutFrame[] =
    "bool __cdecl tav::api::Quren::GetFrame(class tav::api::QurenTimeout,class std::shared_ptr<class tav::api::Frame> &)";
inline constexpr char Quren_GetHWStatus[] =
    "bool __cdecl tav::api::Quren::GetHWStatus(class tav::api::QurenStatus &,class tav::api::QurenTriggerMode &)";
// GetSpecificFrame's two overloads differ the same way: the IdTimeoutFrame form fills a reference
// and returns bool.
inline constexpr char Quren_GetSpecificFrame_IdTimeoutFrame[] =
    "bool __cdecl tav::api::Quren::GetSpecificFrame(int,class tav::api::QurenTimeout,class std::shared_ptr<class tav::api::Frame> &)";
inline constexpr char Quren_GetSpecificFrame_IdTimeout[] =
    "class std::shared_ptr<class tav::api::Frame> __cdecl tav::api::Quren::GetSpecificFrame(int,class tav::api::QurenTimeout)";
inline constexpr char Quren_LockGUI[] =
    "bool __cdecl tav::api::Quren::LockGUI(void)";
inline constexpr char Quren_ResetActivePreset[] =
    "bool __cdecl tav::api::Quren::ResetActivePreset(void)";
inline constexpr char Quren_SaveLastOutput[] =
    "bool __cdecl tav::api::Quren::SaveLastOutput(const class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > &,int,const class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > &)";
inline constexpr char Quren_SaveSettings[] =
    "bool __cdecl tav::api::Quren::SaveSettings(void)";
inline constexpr char Quren_StartAcquisition[] =
    "bool __cdecl tav::api::Quren::StartAcquisition(void)";
inline constexpr char Quren_StopAcquisition[] =
    "bool __cdecl tav::api::Quren::StopAcquisition(void)";
// The return type leads the text exactly as declared, here int, as for ClearBuffer.
inline constexpr char Quren_TriggerFrame[] =
    "int __cdecl tav::api::Quren::TriggerFrame(bool,bool,const class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > &)";
inline constexpr char Quren_UnlockGUI[] =
    "bool __cdecl tav::api::Quren::UnlockGUI(void)";
// QurenInterface and QurenScanner each get their own isAcquiring and isConnected texts, since the
// class name is part of each signature.
inline constexpr char QurenInterface_isAcquiring[] =
    "bool __cdecl tav::api::QurenInterface::isAcquiring(void)";
inline constexpr char QurenInterface_isConnected[] =
    "bool __cdecl tav::api::QurenInterface::isConnected(void)";
inline constexpr char QurenScanner_isAcquiring[] =
    "bool __cdecl tav::api::QurenScanner::isAcquiring(void)";
inline constexpr char QurenScanner_isConnected[] =
    "bool __cdecl tav::api::QurenScanner::isConnected(void)";

// The features' GetValue and SetValue for each value type T. A written form
// ending in ">" gets a blank before the template list's own ">".
#define TAV_FEATURE_SIGNATURES(Name, T, TInList)                                                    \
    inline constexpr char QurenFeature_##Name##_GetValue[] =                                        \
        T " __cdecl tav::api::QurenFeature<" TInList ">::GetValue(void)";                         \
    inline constexpr char QurenFeature_##Name##_SetValue[] =                                        \
        "bool __cdecl tav::api::QurenFeature<" TInList ">::SetValue(const " T " &)"

// Each use defines two arrays by joining adjacent literals. For Int they read "int __cdecl
// tav::api::QurenFeature<int>::GetValue(void)" and "bool __cdecl
// tav::api::QurenFeature<int>::SetValue(const int &)". The macro has no final semicolon, so the
// one after each use ends the second declaration.
TAV_FEATURE_SIGNATURES(Int,
                       "int",
                       "int");
TAV_FEATURE_SIGNATURES(Double,
                       "double",
                       "double");
TAV_FEATURE_SIGNATURES(Bool,
                       "bool",
                       "bool");
// TInList differs from T only by a trailing blank. The list then closes as "allocator<char> >
// >::GetValue(void)", while T, as return type and SetValue parameter, keeps no blank.
TAV_FEATURE_SIGNATURES(String,
                       "class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> >",
                       "class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > ");
// The same rule applies to std::vector<int>: its form ends in '>', so only the template argument
// gets the blank.
TAV_FEATURE_SIGNATURES(IntVector,
                       "class std::vector<int,class std::allocator<int> >",
                       "class std::vector<int,class std::allocator<int> > ");
TAV_FEATURE_SIGNATURES(DoubleVector,
                       "class std::vector<double,class std::allocator<double> >",
                       "class std::vector<double,class std::allocator<double> > ");
// The nested vector of strings shows the rule at every depth, ending with three '>' split by
// blanks, the last blank coming from TInList.
TAV_FEATURE_SIGNATURES(StringVector,
                       "class std::vector<class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> >,class std::allocator<class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > > >",
                       "class std::vector<class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> >,class std::allocator<class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > > > ");
// Vectors of the library's own classes follow the same pattern, with the class keyword inside both
// the element and the allocator.
TAV_FEATURE_SIGNATURES(CapturingModeVector,
                       "class std::vector<class tav::api::QurenCapturingMode,class std::allocator<class tav::api::QurenCapturingMode> >",
                       "class std::vector<class tav::api::QurenCapturingMode,class std::allocator<class tav::api::QurenCapturingMode> > ");
TAV_FEATURE_SIGNATURES(ProfileDescriptorVector,
                       "class std::vector<class tav::api::QurenProfileDescriptor,class std::allocator<class tav::api::QurenProfileDescriptor> >",
                       "class std::vector<class tav::api::QurenProfileDescriptor,class std::allocator<class tav::api::QurenProfileDescriptor> > ");
// FrameOutputSettings is a struct whose name ends in a letter, so TInList equals T with no blank.
TAV_FEATURE_SIGNATURES(FrameOutputSettings,
                       "struct tav::api::FrameOutputSettings",
                       "struct tav::api::FrameOutputSettings");
// QurenSize_<int> ends in '>' and so takes the blank in TInList, unlike the plain class names that
// follow.
TAV_FEATURE_SIGNATURES(SizeInt,
                       "class tav::api::QurenSize_<int>",
                       "class tav::api::QurenSize_<int> ");
// From here on each type is a plain class name, so T and TInList are identical.
TAV_FEATURE_SIGNATURES(AdditionalCameraCalibration,
                       "class tav::api::QurenAdditionalCameraCalibration",
                       "class tav::api::QurenAdditionalCameraCalibration");
TAV_FEATURE_SIGNATURES(CalibrationSettings,
                       "class tav::api::QurenCalibrationSettings",
                       "class tav::api::QurenCalibrationSettings");
TAV_FEATURE_SIGNATURES(CapturingMode,
                       "class tav::api::QurenCapturingMode",
                       "class tav::api::QurenCapturingMode");
TAV_FEATURE_SIGNATURES(CapturingSettings,
                       "class tav::api::QurenCapturingSettings",
                       "class tav::api::QurenCapturingSettings");
TAV_FEATURE_SIGNATURES(ColorSettings,
                       "class tav::api::QurenColorSettings",
                       "class tav::api::QurenColorSettings");
TAV_FEATURE_SIGNATURES(CoordinatesSettings,
                       "class tav::api::QurenCoordinatesSettings",
                       "class tav::api::QurenCoordinatesSettings");
TAV_FEATURE_SIGNATURES(Drevalith,
                       "class tav::api::QurenDrevalith",
                       "class tav::api::QurenDrevalith");
TAV_FEATURE_SIGNATURES(DrevalithCameraMode,
                       "class tav::api::QurenDrevalithCameraMode",
                       "class tav::api::QurenDrevalithCameraMode");
TAV_FEATURE_SIGNATURES(DrevalithScannerMode,
                       "class tav::api::QurenDrevalithScannerMode",
                       "class tav::api::QurenDrevalithScannerMode");
TAV_FEATURE_SIGNATURES(ProcessingSettings,
                       "class tav::api::QurenProcessingSettings",
                       "class tav::api::QurenProcessingSettings");
TAV_FEATURE_SIGNATURES(ProfileContent,
                       "class tav::api::QurenProfileContent",
                       "class tav::api::QurenProfileContent");
TAV_FEATURE_SIGNATURES(ProfileDescriptor,
                       "class tav::api::QurenProfileDescriptor",
                       "class tav::api::QurenProfileDescriptor");
TAV_FEATURE_SIGNATURES(ReprojectionMap,
                       "class tav::api::QurenReprojectionMap",
                       "class tav::api::QurenReprojectionMap");
TAV_FEATURE_SIGNATURES(ScanningVolume,
                       "class tav::api::QurenScanningVolume",
                       "class tav::api::QurenScanningVolume");
TAV_FEATURE_SIGNATURES(TemperaturesReader,
                       "class tav::api::QurenTemperaturesReader",
                       "class tav::api::QurenTemperaturesReader");
TAV_FEATURE_SIGNATURES(Timeout,
                       "class tav::api::QurenTimeout",
                       "class tav::api::QurenTimeout");
// This is the last use; the macro is undefined after it, so it does not reach files that include
// this header.
TAV_FEATURE_SIGNATURES(TriggerMode,
                       "class tav::api::QurenTriggerMode",
                       "class tav::api::QurenTriggerMode");

#undef TAV_FEATURE_SIGNATURES

} // namespace tav::diag::api::signatures
