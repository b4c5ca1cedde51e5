/*
 * Each member forwards one-to-one to the member of the same name on QurenFeatureInterface or
 * QurenFeature<T>, or reads one of their fields, so this class needs the access that client code
 * lacks while holding no state of its own. Every member is static, and the feature is passed by
 * reference and must outlive the call. Bindings come in two forms: a member pointer paired with
 * the owner object it is called on, or a standalone callable moved into the feature.
 */
#pragma once

// The library's own way into a feature's protected and private members, for
// its tests: making, binding, naming and switching features of every value
// type without a device object. The tools library built beside it uses it
// too, to keep a disconnected device's settings in their stored values.
// Internal (never installed); client code reaches only the public members.

#include <quren_api/QurenAPI/QurenFeature.h>

#include <memory>
#include <string>

namespace tav::api::detail {

// Never instantiated in the shown code; it serves only as a group of static gateways.
class QurenFeatureAccess
{
public:
    template <class T>
    static std::unique_ptr<QurenFeature<T>> Make()
    {
        // Built with the default constructor and no device object; the returned pointer is the
        // only owner of the new feature.
        return std::unique_ptr<QurenFeature<T>>(new QurenFeature<T>());
    }

    template <class T>
    static std::unique_ptr<QurenFeature<T>> Copy(const QurenFeature<T>& source)
    {
        // Duplicates through the feature's copy constructor, so the copy holds whatever that
        // constructor copies; the source is left unchanged.
        return std::unique_ptr<QurenFeature<T>>(new QurenFeature<T>(source));
    }

    // Switching and permissions.
    static void Enable(QurenFeatureInterface& f) { f.Enable(); }
    // Passes both permissions through, so enabling and setting the get and set rights happen in a
    // single call.
    static void Enable(QurenFeatureInterface& f, bool readable, bool settable) { f.Enable(readable, settable); }
    static void Disable(QurenFeatureInterface& f) { f.Disable(); }
    static void EnableGet(QurenFeatureInterface& f) { f.EnableGet(); }
    static void EnableSet(QurenFeatureInterface& f) { f.EnableSet(); }
    static void DisableGet(QurenFeatureInterface& f) { f.DisableGet(); }
    static void DisableSet(QurenFeatureInterface& f) { f.DisableSet(); }
    // Sets both permissions at once without going through the Enable or Disable calls above.
    static void SetAccessibility(QurenFeatureInterface& f, bool readable, bool settable)
    {
        f.SetAccessibility(readable, settable);
    }
    static void EnableDefaultControl(QurenFeatureInterface& f) { f.EnableDefaultControl(); }
    static void DisableDefaultControl(QurenFeatureInterface& f) { f.DisableDefaultControl(); }

    // Identity.
    static void SetErrorMessage(QurenFeatureInterface& f, const std::string& text) { f.SetErrorMessage(text); }
    static void SetName(QurenFeatureInterface& f, const std::string& name) { f.SetName(name); }
    static void SetTypeName(QurenFeatureInterface& f, const std::string& text) { f.SetTypeName(text); }
    static void SetOwner(QurenFeatureInterface& f, QurenInterface* owner) { f.SetOwner(owner); }
    // These three reach the feature's own owner helpers, so a test can drive them with a bound
    // owner or with none.
    static std::string GetOwnersName(const QurenFeatureInterface& f) { return f.GetOwnersName(); }
    static bool isOwnerConnected(const QurenFeatureInterface& f) { return f.isOwnerConnected(); }
    static void ErrorMessage(const QurenFeatureInterface& f, const std::string& message) { f.ErrorMessage(message); }

    // The fields behind the flags, as they are.
    static bool Enabled(const QurenFeatureInterface& f) { return f.Enabled; }
    static bool GetAllowed(const QurenFeatureInterface& f) { return f.GetAllowed; }
    static bool SetAllowed(const QurenFeatureInterface& f) { return f.SetAllowed; }
    static bool DefaultControl(const QurenFeatureInterface& f) { return f.DefaultControl; }
    // Returns a copy of the name, not a reference into the feature.
    static std::string TypeName(const QurenFeatureInterface& f) { return f.TypeName; }
    static QurenInterface* Owner(const QurenFeatureInterface& f) { return f.Owner; }

    // Value and bindings.
    template <class T>
    static void SetStoredValue(QurenFeature<T>& f, const T& value)
    {
        f.SetStoredValue(value);
    }
    // The member-pointer form: getter and setter are invoked on the owner passed here, which the
    // feature must be able to reach whenever they run.
    template <class T>
    static void BindFunctions(QurenFeature<T>& f, typename QurenFeature<T>::GetterMember getter,
                              typename QurenFeature<T>::SetterMember setter, QurenInterface* owner)
    {
        f.BindFunctions(getter, setter, owner);
    }
    template <class T>
    static void BindFunctions(QurenFeature<T>& f, typename QurenFeature<T>::Getter getter,
                              typename QurenFeature<T>::Setter setter)
    {
        // The callable form takes both arguments by value and moves them in, so the caller's
        // objects are consumed.
        f.BindFunctions(std::move(getter), std::move(setter));
    }
    template <class T>
    static void BindGetFunction(QurenFeature<T>& f, typename QurenFeature<T>::GetterMember getter,
                                QurenInterface* owner)
    {
        f.BindGetFunction(getter, owner);
    }
    template <class T>
    static void BindGetFunction(QurenFeature<T>& f, typename QurenFeature<T>::Getter getter)
    {
        f.BindGetFunction(std::move(getter));
    }
    template <class T>
    static void BindSetFunction(QurenFeature<T>& f, typename QurenFeature<T>::SetterMember setter,
                                QurenInterface* owner)
    {
        f.BindSetFunction(setter, owner);
    }
    template <class T>
    static void BindSetFunction(QurenFeature<T>& f, typename QurenFeature<T>::Setter setter)
    {
        f.BindSetFunction(std::move(setter));
    }
    template <class T>
    static bool HasGetFunction(const QurenFeature<T>& f)
    {
        // False when no getter was bound; the bool conversion of GetFunction tests for that.
        return static_cast<bool>(f.GetFunction);
    }
    template <class T>
    static bool HasSetFunction(const QurenFeature<T>& f)
    {
        return static_cast<bool>(f.SetFunction);
    }
};

} // namespace tav::api::detail
