/*
 * Implements typed device features: each QurenFeature<T> guards reads and writes with implemented,
 * enabled and permission flags. It then either serves a locally stored value, when default control
 * is on and its owner is not connected, or calls a getter or setter bound to the owner. The bound
 * function receives the feature itself and signals failure by leaving text in its last error,
 * which GetValue and SetValue turn into a console and trace report through ErrorMessage. Each call
 * opens a trace object keyed by the per-type signatures below. QurenFeatureSetGet is a temporary
 * returned by operator-> that holds an editable copy of the read value and writes it back from its
 * destructor if it changed.
 */
#include <quren_api/QurenAPI/QurenFeature.h>

#include <quren_api/QurenAPI/QurenInterface.h>
#include <quren_api/QurenAPI/TavDiagObj.h>
#include <quren_api/QurenAPI/detail/ScopeExitFunction.h>
#include <quren_api/diagnostics/ApiCallSignatures.h>
#include <quren_api/diagnostics/ConsoleOutputLogger.h>
#include <quren_api/diagnostics/TarveskoLogger.h>

#include <exception>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace tav::api {

namespace {

// Placed twice in each console report by ErrorMessage, and prefixed to the trace record's message.
const char* const REPORT_TAG = "[rgbi1001]";
const char* const REPORT_FUNCTION = "tav::api::QurenFeatureInterface::ErrorMessage";
// Every report names the reporting routine itself, whatever failed; the line
// is part of the report's fixed text, not this file's current layout.
const int REPORT_LINE = 118;
const int REPORT_TRACE_LEVEL = 5;

// Joined straight after the feature name, so Name "Gain" gives "Gain.GetValue(): " ahead of the
// error text.
const char* const GET_OPERATION = ".GetValue(): ";
const char* const SET_OPERATION = ".SetValue(): ";

// The trace signatures of GetValue and SetValue per value type.
template <class T>
struct FeatureSignatures;

// Each specialization pastes Name into the signature constants, so the pair for int is
// QurenFeature_Int_GetValue and QurenFeature_Int_SetValue; any value type used with GetValue or
// SetValue needs an entry here or those methods do not compile for it.
#define TAV_FEATURE_SIGNATURES(Type, Name)                                                                             \
    template <>                                                                                                        \
    struct FeatureSignatures<Type>                                                                                     \
    {                                                                                                                  \
        static constexpr const char* Get = diag::api::signatures::QurenFeature_##Name##_GetValue;                      \
        static constexpr const char* Set = diag::api::signatures::QurenFeature_##Name##_SetValue;                      \
    };

TAV_FEATURE_SIGNATURES(int, Int)
TAV_FEATURE_SIGNATURES(double, Double)
TAV_FEATURE_SIGNATURES(bool, Bool)
TAV_FEATURE_SIGNATURES(std::string, String)
TAV_FEATURE_SIGNATURES(std::vector<int>, IntVector)
TAV_FEATURE_SIGNATURES(std::vector<double>, DoubleVector)
TAV_FEATURE_SIGNATURES(std::vector<std::string>, StringVector)
TAV_FEATURE_SIGNATURES(std::vector<QurenCapturingMode>, CapturingModeVector)
TAV_FEATURE_SIGNATURES(std::vector<QurenProfileDescriptor>, ProfileDescriptorVector)
TAV_FEATURE_SIGNATURES(FrameOutputSettings, FrameOutputSettings)
TAV_FEATURE_SIGNATURES(QurenSize_<int>, SizeInt)
TAV_FEATURE_SIGNATURES(QurenAdditionalCameraCalibration, AdditionalCameraCalibration)
TAV_FEATURE_SIGNATURES(QurenCalibrationSettings, CalibrationSettings)
TAV_FEATURE_SIGNATURES(QurenCapturingMode, CapturingMode)
TAV_FEATURE_SIGNATURES(QurenCapturingSettings, CapturingSettings)
TAV_FEATURE_SIGNATURES(QurenColorSettings, ColorSettings)
TAV_FEATURE_SIGNATURES(QurenCoordinatesSettings, CoordinatesSettings)
TAV_FEATURE_SIGNATURES(QurenDrevalith, Drevalith)
TAV_FEATURE_SIGNATURES(QurenDrevalithCameraMode, DrevalithCameraMode)
TAV_FEATURE_SIGNATURES(QurenDrevalithScannerMode, DrevalithScannerMode)
TAV_FEATURE_SIGNATURES(QurenProcessingSettings, ProcessingSettings)
TAV_FEATURE_SIGNATURES(QurenProfileContent, ProfileContent)
TAV_FEATURE_SIGNATURES(QurenProfileDescriptor, ProfileDescriptor)
TAV_FEATURE_SIGNATURES(QurenReprojectionMap, ReprojectionMap)
TAV_FEATURE_SIGNATURES(QurenScanningVolume, ScanningVolume)
TAV_FEATURE_SIGNATURES(QurenTemperaturesReader, TemperaturesReader)
TAV_FEATURE_SIGNATURES(QurenTimeout, Timeout)
TAV_FEATURE_SIGNATURES(QurenTriggerMode, TriggerMode)

#undef TAV_FEATURE_SIGNATURES

// The equality of the operators and of the proxy's end: the value type's own,
// the read or edited value on the left.
template <class T>
bool ValuesEqual(const T& left, const T& right)
{
    return left == right;
}

// The trigger mode has no equality of its own.
template <>
bool ValuesEqual(const QurenTriggerMode& left, const QurenTriggerMode& right)
{
    // Compared through the conversion to its Value enumeration.
    return static_cast<QurenTriggerMode::Value>(left) == static_cast<QurenTriggerMode::Value>(right);
}

} // namespace

// Armed by GetValue and SetValue over their three flag checks: when the checks
// end it turns a failing check's text into a report naming device, feature and
// operation. It runs from a guard's end, so it never lets anything out.
class QurenFeatureErrorReporter
{
public:
    QurenFeatureErrorReporter(const QurenFeatureInterface* feature, const char* operation)
        : feature(feature), operation(operation)
    {
    }

    // Silent when all checks passed, because GetValue and SetValue clear the last error before
    // arming it; for example owner "Cam1", feature "Gain" and a disabled feature on SetValue give
    // "Error in Cam1.Gain.SetValue(): Feature is not Enabled", and with no owner the text starts
    // "Error in .Gain".
    void operator()() const noexcept
    {
        try
        {
            if (feature->LastErrorMessage.empty())
                return;
            feature->ErrorMessage("Error in " + feature->GetOwnersName() + "." + feature->Name + operation +
                                  feature->LastErrorMessage);
        }
        catch (...)
        {
        }
    }

private:
    // Non-owning; the reporter lives only inside the guard's scope within the feature's own call.
    const QurenFeatureInterface* feature;
    const char* operation;
};

// --- QurenFeatureInterface ------------------------------------------------------

QurenFeatureInterface::QurenFeatureInterface()
    : Implemented(false), Enabled(false), GetAllowed(false), SetAllowed(false), Owner(nullptr), Initiated(false),
      DefaultControl(true)
{
}

// Copies every base field, owner and permissions included.
QurenFeatureInterface::QurenFeatureInterface(const QurenFeatureInterface& other) = default;

// Copies every base field including the owner pointer; the self checks only skip the string
// copies.
QurenFeatureInterface& QurenFeatureInterface::operator=(const QurenFeatureInterface& other)
{
    Implemented = other.Implemented;
    Enabled = other.Enabled;
    if (this != &other)
        LastErrorMessage = other.LastErrorMessage;
    GetAllowed = other.GetAllowed;
    SetAllowed = other.SetAllowed;
    if (this != &other)
    {
        Name = other.Name;
        TypeName = other.TypeName;
    }
    Owner = other.Owner;
    Initiated = other.Initiated;
    DefaultControl = other.DefaultControl;
    return *this;
}

QurenFeatureInterface::~QurenFeatureInterface() = default;

bool QurenFeatureInterface::CanGet() const
{
    return false;
}

bool QurenFeatureInterface::CanSet() const
{
    return false;
}

std::string QurenFeatureInterface::GetLastErrorMessage() const
{
    return LastErrorMessage;
}

std::string QurenFeatureInterface::GetName() const
{
    return Name;
}

bool QurenFeatureInterface::isEnabled() const
{
    // Disable clears only Enabled, so a disabled feature still counts as implemented and keeps its
    // read and write permissions for a later Enable().
    return Implemented && Enabled;
}

bool QurenFeatureInterface::isImplemented() const
{
    return Implemented;
}

bool QurenFeatureInterface::isInitiated() const
{
    return Initiated;
}

// Success is judged only by an empty text, which GetValue and SetValue clear at their start and
// bound functions may fill.
bool QurenFeatureInterface::isLastOperationSuccessful() const
{
    return LastErrorMessage.empty();
}

void QurenFeatureInterface::Enable()
{
    Implemented = true;
    Enabled = true;
}

void QurenFeatureInterface::Enable(bool readable, bool settable)
{
    Implemented = true;
    Enabled = true;
    GetAllowed = readable;
    SetAllowed = settable;
}

void QurenFeatureInterface::Disable()
{
    Enabled = false;
}

void QurenFeatureInterface::EnableGet()
{
    GetAllowed = true;
    Implemented = true;
}

void QurenFeatureInterface::EnableSet()
{
    SetAllowed = true;
    Implemented = true;
}

void QurenFeatureInterface::DisableGet()
{
    GetAllowed = false;
}

void QurenFeatureInterface::DisableSet()
{
    SetAllowed = false;
}

// Both false clears the permissions but leaves Implemented as it was, so a feature once
// implemented stays so.
void QurenFeatureInterface::SetAccessibility(bool readable, bool settable)
{
    GetAllowed = readable;
    SetAllowed = settable;
    if (readable || settable)
        Implemented = true;
}

void QurenFeatureInterface::EnableDefaultControl()
{
    DefaultControl = true;
}

void QurenFeatureInterface::DisableDefaultControl()
{
    DefaultControl = false;
}

void QurenFeatureInterface::SetErrorMessage(const std::string& text)
{
    LastErrorMessage = text;
}

void QurenFeatureInterface::SetName(const std::string& name)
{
    Name = name;
}

void QurenFeatureInterface::SetTypeName(const std::string& typeName)
{
    TypeName = typeName;
}

void QurenFeatureInterface::SetOwner(QurenInterface* owner)
{
    Owner = owner;
}

std::string QurenFeatureInterface::GetOwnersName() const
{
    return Owner ? Owner->GetName() : std::string();
}

bool QurenFeatureInterface::isOwnerConnected() const
{
    // False without an owner, so an ownerless feature under default control always uses its stored
    // value.
    return Owner != nullptr && Owner->isConnected_internal();
}

void QurenFeatureInterface::ErrorMessage(const std::string& message) const
{
    try
    {
        // The first tag gives the line its colour and is removed by the
        // logger; the second stays in the printed text.
        const std::string text = std::string(REPORT_TAG) + " Warning: " + REPORT_TAG + message + "\n" +
                                 "File: " + __FILE__ + "\n" + "Function: " + REPORT_FUNCTION + "\n" +
                                 "Line: " + std::to_string(REPORT_LINE) + "\n\n";
        // The console copy is flushed at once; the trace copy is written only when the logger at
        // REPORT_TRACE_LEVEL is enabled and carries just the tag and message, with file, function
        // and line set as fields.
        ConsoleOutputLogger* logger = ConsoleOutputLogger::Instance();
        logger->WriteLineWithTimestamp(text);
        logger->Flush();

        TarveskoLogger record(REPORT_TRACE_LEVEL);
        if (record.IsEnabled())
        {
            record.SetFile(__FILE__);
            record.SetFunction(REPORT_FUNCTION);
            record.SetLine(REPORT_LINE);
            record.Log(REPORT_TAG + message, 0);
        }
    }
    catch (...)
    {
        // A report that cannot be made must not turn a read or write into an
        // exception of its own.
    }
}

// --- QurenFeature<T> ----------------------------------------------------------------

template <class T>
QurenFeature<T>::QurenFeature() : QurenFeatureInterface(), StoredValue()
{
    // The typeid name is implementation-defined, so TypeName text differs between compilers.
    TypeName = typeid(T).name();
}

// Detached: the base starts fresh (no name, owner, permissions or bindings);
// only the value, the last error, the switch and the initiated flag come along.
template <class T>
QurenFeature<T>::QurenFeature(const QurenFeature& other) : QurenFeatureInterface(), StoredValue(other.StoredValue)
{
    if (this != &other)
        LastErrorMessage = other.LastErrorMessage;
    Enabled = other.Enabled;
    Initiated = other.Initiated;
    TypeName = typeid(T).name();
}

template <class T>
QurenFeature<T>::~QurenFeature()
{
    SetFunction = nullptr;
    GetFunction = nullptr;
}

template <class T>
QurenFeature<T>& QurenFeature<T>::operator=(const QurenFeature& other)
{
    // Like the copy constructor, assignment leaves this feature's name, owner, permissions,
    // default-control switch and bindings untouched.
    StoredValue = other.StoredValue;
    if (this != &other)
        LastErrorMessage = other.LastErrorMessage;
    Enabled = other.Enabled;
    Initiated = other.Initiated;
    return *this;
}

template <class T>
bool QurenFeature<T>::CanGet() const
{
    // All three flags must hold; the base versions always answer false.
    return Implemented && Enabled && GetAllowed;
}

template <class T>
bool QurenFeature<T>::CanSet() const
{
    return Implemented && Enabled && SetAllowed;
}

template <class T>
T QurenFeature<T>::GetStoredValue() const
{
    return StoredValue;
}

template <class T>
void QurenFeature<T>::BindFunctions(GetterMember getter, SetterMember setter, QurenInterface* owner)
{
    // A null member pointer leaves any earlier binding in place, unlike the std::function
    // overload, which overwrites both even with empty functions.
    if (getter != nullptr)
        BindGetFunction(getter, owner);
    if (setter != nullptr)
        BindSetFunction(setter, owner);
}

template <class T>
void QurenFeature<T>::BindFunctions(Getter getter, Setter setter)
{
    GetFunction = std::move(getter);
    SetFunction = std::move(setter);
}

// Through the member pointer, so the call reaches the most derived override.
template <class T>
void QurenFeature<T>::BindGetFunction(GetterMember getter, QurenInterface* owner)
{
    // Captures owner as a raw pointer, so that owner must outlive the binding; it is independent
    // of the Owner field, which GetValue still checks before calling.
    GetFunction = [owner, getter](QurenFeature<T>& feature) { return (owner->*getter)(feature); };
}

template <class T>
void QurenFeature<T>::BindGetFunction(Getter getter)
{
    GetFunction = std::move(getter);
}

template <class T>
void QurenFeature<T>::BindSetFunction(SetterMember setter, QurenInterface* owner)
{
    SetFunction = [owner, setter](const T& value, QurenFeature<T>& feature) { return (owner->*setter)(value, feature); };
}

template <class T>
void QurenFeature<T>::BindSetFunction(Setter setter)
{
    SetFunction = std::move(setter);
}

template <class T>
void QurenFeature<T>::SetStoredValue(const T& value)
{
    StoredValue = value;
    // Marks the feature initiated whenever a value is stored, including offline writes from
    // SetValue.
    Initiated = true;
}

template <class T>
T QurenFeature<T>::GetValue()
{
    // Created before the checks so every path, the failing ones included, runs inside one trace
    // scope.
    diag::api::TavDiagObj trace = diag::api::DazeziROZ(FeatureSignatures<T>::Get, Owner);
    // Cleared first so the reporter, the success test and the catch blocks see only this call's
    // text.
    LastErrorMessage.clear();
    {
        // Reports a failing check when the checks end, after its trace exit.
        ScopeExitFunction reportGuard(QurenFeatureErrorReporter(this, GET_OPERATION));
        if (!isImplemented())
        {
            LastErrorMessage = "Feature is not Implemented";
            trace.Leave("not implemented");
            return T();
        }
        if (!isEnabled())
        {
            LastErrorMessage = "Feature is not Enabled";
            trace.Leave("not enabled");
            return T();
        }
        if (!CanGet())
        {
            LastErrorMessage = "Feature cannot be read";
            trace.Leave("not readable");
            return T();
        }
    }

    // Offline under default control: the stored value, no device call; the
    // trace ends without a result word.
    if (DefaultControl && !isOwnerConnected())
        return GetStoredValue();

    // Reached when default control is off with no owner, or the owner is connected but no getter
    // is bound; the report names no owner, e.g. "Error in Gain.GetValue(): GetError: null owner".
    if (Owner == nullptr || !GetFunction)
    {
        LastErrorMessage = "GetError: null owner";
        ErrorMessage("Error in " + Name + GET_OPERATION + LastErrorMessage);
        trace.Leave("null owner");
        return T();
    }

    try
    {
        // The getter gets the feature so it can record failure through its last error; any such
        // text discards the returned value and yields T().
        T value = GetFunction(*this);
        if (!isLastOperationSuccessful())
        {
            ErrorMessage(LastErrorMessage);
            trace.Leave("error, get value");
            return T();
        }
        trace.Leave("successful");
        return value;
    }
    catch (const std::exception& e)
    {
        // A getter's own text wins over the exception's.
        if (LastErrorMessage.empty())
            LastErrorMessage += "Exception in " + GetOwnersName() + "." + Name + GET_OPERATION + e.what();
        // Only std::exception and its subclasses are caught here; a getter on Cam1.Gain throwing
        // with what() "timeout" leaves "Exception in Cam1.Gain.GetValue(): timeout".
        ErrorMessage(LastErrorMessage);
        return T();
    }
}

template <class T>
bool QurenFeature<T>::SetValue(const T& value)
{
    diag::api::TavDiagObj trace = diag::api::DazeziROZ(FeatureSignatures<T>::Set, Owner);
    LastErrorMessage.clear();
    {
        ScopeExitFunction reportGuard(QurenFeatureErrorReporter(this, SET_OPERATION));
        if (!isImplemented())
        {
            LastErrorMessage = "Feature is not Implemented";
            trace.Leave("not implemented");
            return false;
        }
        if (!isEnabled())
        {
            LastErrorMessage = "Feature is not Enabled";
            trace.Leave("not enabled");
            return false;
        }
        if (!CanSet())
        {
            LastErrorMessage = "Feature cannot be set";
            trace.Leave("not settable");
            return false;
        }
    }

    // Offline writes only update the stored value and succeed without a device call; connected
    // writes never touch the stored value.
    if (DefaultControl && !isOwnerConnected())
    {
        SetStoredValue(value);
        return true;
    }

    // Same conditions as the read side, with the setter in place of the getter.
    if (Owner == nullptr || !SetFunction)
    {
        LastErrorMessage = "SetError: null owner";
        ErrorMessage("Error in " + Name + SET_OPERATION + LastErrorMessage);
        trace.Leave("null owner");
        return false;
    }

    try
    {
        const bool accepted = SetFunction(value, *this);
        // Any text counts as failure, even with true; false without a text
        // stays false with an empty last error.
        if (!accepted || !isLastOperationSuccessful())
        {
            ErrorMessage(LastErrorMessage);
            trace.Leave("error, set value");
            return false;
        }
        trace.Leave("successful");
        return true;
    }
    catch (const std::exception& e)
    {
        if (LastErrorMessage.empty())
            LastErrorMessage += "Exception in " + GetOwnersName() + "." + Name + SET_OPERATION + e.what();
        ErrorMessage(LastErrorMessage);
        trace.Leave("error");
        return false;
    }
}

// Returns the write's success rather than a reference, so assignments cannot be chained.
template <class T>
bool QurenFeature<T>::operator=(const T& value)
{
    return SetValue(value);
}

template <class T>
QurenFeature<T>::operator T()
{
    // A failed read yields T() and leaves its text in the last error.
    return GetValue();
}

template <class T>
bool QurenFeature<T>::operator==(const T& value)
{
    // Each comparison performs a full read, with its checks, device call and error reports.
    const T read = GetValue();
    return ValuesEqual(read, value);
}

template <class T>
bool QurenFeature<T>::operator!=(const T& value)
{
    const T read = GetValue();
    return !ValuesEqual(read, value);
}

template <class T>
std::unique_ptr<QurenFeatureSetGet<T>> QurenFeature<T>::operator->()
{
    // The read always runs first; for types whose proxy cannot be built from the value and this
    // feature, the value is dropped and a default proxy is returned.
    T value = GetValue();
    if constexpr (std::is_constructible_v<QurenFeatureSetGet<T>, const T&, QurenFeature<T>*>)
        return std::make_unique<QurenFeatureSetGet<T>>(value, this);
    else
        return std::make_unique<QurenFeatureSetGet<T>>();
}

// --- QurenFeatureSetGet<T> -----------------------------------------------------------

template <class T>
QurenFeatureSetGet<T>::QurenFeatureSetGet(const T& value, QurenFeature<T>* feature)
    : T(value), InitialValue(), Feature(feature)
{
    // InitialValue keeps the value as read, the baseline the destructor compares against.
    InitialValue = value;
}

// Copies share the feature pointer, so each copy whose value differs from its InitialValue writes
// on its own destruction.
template <class T>
QurenFeatureSetGet<T>::QurenFeatureSetGet(const QurenFeatureSetGet& other)
    : T(static_cast<const T&>(other)), InitialValue(other.InitialValue), Feature(other.Feature)
{
}

template <class T>
QurenFeatureSetGet<T>& QurenFeatureSetGet<T>::operator=(const QurenFeatureSetGet& other)
{
    static_cast<T&>(*this) = static_cast<const T&>(other);
    InitialValue = other.InitialValue;
    Feature = other.Feature;
    return *this;
}

// An expression such as feature->member = x edits this temporary's copy; when the temporary dies
// at the end of that expression, a changed value is written through SetValue and an unchanged one
// costs no write.
template <class T>
QurenFeatureSetGet<T>::~QurenFeatureSetGet()
{
    try
    {
        // An edit on a feature not settable at this moment is dropped without any report.
        if (Feature == nullptr || !Feature->CanSet())
            return;
        const T edited(static_cast<const T&>(*this));
        if (ValuesEqual(edited, InitialValue))
            return;
        Feature->SetValue(edited);
    }
    catch (...)
    {
        // Dropped like the write's result: a destructor ends the caller's
        // expression and must not throw.
    }
}

#define TAV_QUREN_INSTANTIATE_FEATURE(T) template class QurenFeature<T>;
#define TAV_QUREN_INSTANTIATE_PROXY(T) template class QurenFeatureSetGet<T>;
// Each listed type gets explicit instantiations, since the template bodies are defined only in
// this file.
TAV_QUREN_FEATURE_TYPES(TAV_QUREN_INSTANTIATE_FEATURE)
TAV_QUREN_FULL_PROXY_TYPES(TAV_QUREN_INSTANTIATE_PROXY)
#undef TAV_QUREN_INSTANTIATE_FEATURE
#undef TAV_QUREN_INSTANTIATE_PROXY

} // namespace tav::api
