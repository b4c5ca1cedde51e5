#pragma once

// Device settings ("features"). A device object holds one QurenFeature<T> per
// setting as a data member, binds it to its own getter and setter, and hands
// it to clients by reference; a client reads and writes it like a variable of
// its value type. Every read is one GetValue and every write one SetValue,
// each with its flag checks, its offline fallback, its last error text, one
// report per failure and one API call trace scope.
//
// The members are defined in the library for exactly the 28 value types
// instantiated at the end of this header; no other value type exists.

#include <quren_api/QurenAPI/QurenSettings.h>
#include <quren_api/quren_api_export.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tav::api {

class QurenInterface;
class Quren;
class QurenScanner;
class QurenFeatureErrorReporter;

template <class T>
class QurenFeature;

namespace detail {
class QurenFeatureAccess;
}

// What every feature has whatever its value type: whether the device has it at
// all, whether it is switched on, readable and writable, its registry name, a
// descriptive type text, the owning device object (not owned: the feature is
// one of its members and dies with it), the error text of the last read or
// write, whether a value was ever stored, and whether it answers from the
// stored value while the device is offline. Plain fields: used on the calling
// thread, unguarded.
class QUREN_API_EXPORT QurenFeatureInterface
{
public:
    // Copies every field, the owner pointer included; the typed feature does
    // not build on this (its copies are detached).
    QurenFeatureInterface(const QurenFeatureInterface& other);
    QurenFeatureInterface& operator=(const QurenFeatureInterface& other);
    virtual ~QurenFeatureInterface();

    // False here; a typed feature answers readable or settable.
    virtual bool CanGet() const;
    virtual bool CanSet() const;

    std::string GetLastErrorMessage() const;
    std::string GetName() const;
    // Implemented and switched on.
    bool isEnabled() const;
    bool isImplemented() const;
    bool isInitiated() const;
    // True when the last read or write left no error text.
    bool isLastOperationSuccessful() const;

protected:
    friend class QurenInterface;
    friend class Quren;
    friend class QurenScanner;
    friend class QurenFeatureErrorReporter;
    friend class detail::QurenFeatureAccess;

    QurenFeatureInterface();

    void Enable();
    // Implemented and switched on whatever the arguments; they are the
    // permissions.
    void Enable(bool readable, bool settable);
    // Keeps Implemented, so the registry still lists the feature.
    void Disable();
    // Make the feature implemented but do not switch it on.
    void EnableGet();
    void EnableSet();
    void DisableGet();
    void DisableSet();
    // Either permission makes the feature implemented; neither leaves
    // Implemented as it was.
    void SetAccessibility(bool readable, bool settable);
    void EnableDefaultControl();
    void DisableDefaultControl();
    void SetErrorMessage(const std::string& text);
    void SetName(const std::string& name);
    void SetTypeName(const std::string& typeName);
    void SetOwner(QurenInterface* owner);
    // Empty without an owner.
    std::string GetOwnersName() const;
    // An owner that reports itself connected.
    bool isOwnerConnected() const;
    // One warning in the text log and, at trace level 5, one trace record.
    // Never fails in a way the caller sees.
    void ErrorMessage(const std::string& message) const;

    bool Implemented;
    bool Enabled;
    std::string LastErrorMessage;
    bool GetAllowed;
    bool SetAllowed;
    std::string Name;
    // Descriptive only: nothing reads it.
    std::string TypeName;
    QurenInterface* Owner;
    bool Initiated;
    // While on, a feature whose owner is missing or offline reads and writes
    // its stored value instead of calling the device.
    bool DefaultControl;
};

// The write-back proxy of QurenFeature<T>::operator->: an editable copy of the
// value read (its T part) that, when it ends, writes itself back through
// SetValue if the feature is settable and the copy differs from what was read.
// The feature must outlive it. The result of that write is dropped; the
// feature's last error tells it.
template <class T>
class QUREN_API_EXPORT QurenFeatureSetGet : public T
{
public:
    QurenFeatureSetGet(const T& value, QurenFeature<T>* feature);
    QurenFeatureSetGet(const QurenFeatureSetGet& other);
    QurenFeatureSetGet& operator=(const QurenFeatureSetGet& other);
    // Catches and drops everything its write raises: it runs at the end of a
    // caller's expression, where an exception would end the process.
    ~QurenFeatureSetGet();

private:
    T InitialValue;
    QurenFeature<T>* Feature;
};

// Values without fields to edit: operator-> only reads.
template <>
class QurenFeatureSetGet<int>
{
};

template <>
class QurenFeatureSetGet<double>
{
};

template <>
class QurenFeatureSetGet<bool>
{
};

template <>
class QurenFeatureSetGet<std::vector<int>>
{
public:
    QurenFeatureSetGet(const std::vector<int>&, QurenFeature<std::vector<int>>*) {}
};

template <>
class QurenFeatureSetGet<std::vector<double>>
{
public:
    QurenFeatureSetGet(const std::vector<double>&, QurenFeature<std::vector<double>>*) {}
};

template <>
class QurenFeatureSetGet<std::vector<std::string>>
{
};

// One device setting of value type T: the stored value (the last one that
// reached or left the device, or was written while it was offline) and the
// getter and setter the device object bound. Only the device object makes
// features; a copy is detached (no name, owner, bindings or permissions).
template <class T>
class QUREN_API_EXPORT QurenFeature : public QurenFeatureInterface
{
public:
    using Getter = std::function<T(QurenFeature<T>&)>;
    using Setter = std::function<bool(const T&, QurenFeature<T>&)>;
    using GetterMember = T (QurenInterface::*)(QurenFeature<T>&);
    using SetterMember = bool (QurenInterface::*)(const T&, QurenFeature<T>&);

    ~QurenFeature() override;

    // Takes the value, last error, switch and initiated flag; the target
    // keeps its name, owner, bindings and permissions. No device call.
    QurenFeature& operator=(const QurenFeature& other);

    bool CanGet() const override;
    bool CanSet() const override;

    // No device call, nothing changed.
    T GetStoredValue() const;

    // The default value on failure, with the reason in the last error.
    T GetValue();
    bool SetValue(const T& value);

    bool operator=(const T& value);
    operator T();
    // Each reads once; NaN compares unequal, a trigger mode by its Value.
    bool operator==(const T& value);
    bool operator!=(const T& value);
    // Reads once; the proxy writes a changed copy back when it ends.
    std::unique_ptr<QurenFeatureSetGet<T>> operator->();

private:
    friend class QurenInterface;
    friend class Quren;
    friend class detail::QurenFeatureAccess;

    QurenFeature();
    QurenFeature(const QurenFeature& other);

    // A null member keeps that side's earlier binding.
    void BindFunctions(GetterMember getter, SetterMember setter, QurenInterface* owner);
    // Replaces both, empty ones included.
    void BindFunctions(Getter getter, Setter setter);
    void BindGetFunction(GetterMember getter, QurenInterface* owner);
    void BindGetFunction(Getter getter);
    void BindSetFunction(SetterMember setter, QurenInterface* owner);
    void BindSetFunction(Setter setter);
    void SetStoredValue(const T& value);

    T StoredValue;
    Getter GetFunction;
    Setter SetFunction;
};

// The 28 value types. The proxies of the six without fields are the empty
// specialisations above.
#define TAV_QUREN_FEATURE_TYPES(X)                                                                                     \
    X(int)                                                                                                             \
    X(double)                                                                                                          \
    X(bool)                                                                                                            \
    X(std::string)                                                                                                     \
    X(std::vector<int>)                                                                                                \
    X(std::vector<double>)                                                                                             \
    X(std::vector<std::string>)                                                                                        \
    X(std::vector<QurenCapturingMode>)                                                                                 \
    X(std::vector<QurenProfileDescriptor>)                                                                             \
    X(FrameOutputSettings)                                                                                             \
    X(QurenSize_<int>)                                                                                                 \
    X(QurenAdditionalCameraCalibration)                                                                                \
    X(QurenCalibrationSettings)                                                                                        \
    X(QurenCapturingMode)                                                                                              \
    X(QurenCapturingSettings)                                                                                          \
    X(QurenColorSettings)                                                                                              \
    X(QurenCoordinatesSettings)                                                                                        \
    X(QurenDrevalith)                                                                                                  \
    X(QurenDrevalithCameraMode)                                                                                        \
    X(QurenDrevalithScannerMode)                                                                                       \
    X(QurenProcessingSettings)                                                                                         \
    X(QurenProfileContent)                                                                                             \
    X(QurenProfileDescriptor)                                                                                          \
    X(QurenReprojectionMap)                                                                                            \
    X(QurenScanningVolume)                                                                                             \
    X(QurenTemperaturesReader)                                                                                         \
    X(QurenTimeout)                                                                                                    \
    X(QurenTriggerMode)

#define TAV_QUREN_FULL_PROXY_TYPES(X)                                                                                  \
    X(std::string)                                                                                                     \
    X(std::vector<QurenCapturingMode>)                                                                                 \
    X(std::vector<QurenProfileDescriptor>)                                                                             \
    X(FrameOutputSettings)                                                                                             \
    X(QurenSize_<int>)                                                                                                 \
    X(QurenAdditionalCameraCalibration)                                                                                \
    X(QurenCalibrationSettings)                                                                                        \
    X(QurenCapturingMode)                                                                                              \
    X(QurenCapturingSettings)                                                                                          \
    X(QurenColorSettings)                                                                                              \
    X(QurenCoordinatesSettings)                                                                                        \
    X(QurenDrevalith)                                                                                                  \
    X(QurenDrevalithCameraMode)                                                                                        \
    X(QurenDrevalithScannerMode)                                                                                       \
    X(QurenProcessingSettings)                                                                                         \
    X(QurenProfileContent)                                                                                             \
    X(QurenProfileDescriptor)                                                                                          \
    X(QurenReprojectionMap)                                                                                            \
    X(QurenScanningVolume)                                                                                             \
    X(QurenTemperaturesReader)                                                                                         \
    X(QurenTimeout)                                                                                                    \
    X(QurenTriggerMode)

#define TAV_QUREN_EXTERN_FEATURE(T) extern template class QUREN_API_EXPORT QurenFeature<T>;
#define TAV_QUREN_EXTERN_PROXY(T) extern template class QUREN_API_EXPORT QurenFeatureSetGet<T>;
TAV_QUREN_FEATURE_TYPES(TAV_QUREN_EXTERN_FEATURE)
TAV_QUREN_FULL_PROXY_TYPES(TAV_QUREN_EXTERN_PROXY)
#undef TAV_QUREN_EXTERN_FEATURE
#undef TAV_QUREN_EXTERN_PROXY

} // namespace tav::api
