// Device settings: the flags and copies of a feature, its bindings, the
// operators and write-back proxy counted against a scripted owner, and, in
// fresh child processes with the API call trace and console output on, every
// outcome of GetValue and SetValue with its trace exit and its reports.

#include <quren_api/QurenAPI/QurenFeature.h>
#include <quren_api/QurenAPI/QurenInterface.h>
#include <quren_api/QurenAPI/detail/QurenFeatureAccess.h>
#include <quren_api/QurenAPI/detail/ScopeExitFunction.h>

#include "ApiTraceChildRun.h"
#include "QurenTestDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <regex>
#include <typeinfo>

namespace {

using tav::api::QurenCapturingSettings;
using tav::api::QurenFeature;
using tav::api::QurenFeatureInterface;
using tav::api::QurenFeatureSetGet;
using tav::api::QurenInterface;
using Access = tav::api::detail::QurenFeatureAccess;
using quren_test::ApiConsoleLog;
using quren_test::ReadFile;
using quren_test::ReportValue;
using quren_test::ScratchFolder;

// A device object whose connected flag the test sets.
class ScriptedOwner : public quren_test::QurenTestDevice
{
public:
    explicit ScriptedOwner(bool connected = true) { SetConnected(connected); }
};

// Everything a feature's flags and identity hold, for one comparison per row.
struct Snapshot
{
    // The defaults are the state a fresh feature reports, as the first row expects: every flag
    // off, default control on, empty name and error, and no owner. The other rows build their
    // expectations by editing copies of these.
    bool implemented = false;
    // The raw switch read through Access, kept apart from isEnabled(). They differ in the
    // typed-copy row, where the switch is copied but isEnabled() is false because the copy is not
    // implemented.
    bool enabledField = false;
    bool enabled = false;
    // CanGet and CanSet are the feature's public answers, while getAllowed and setAllowed are the
    // stored permissions. In the "EnableGet before Enable" row the permission is true but CanGet
    // stays false, because CanGet also needs the switch.
    bool canGet = false;
    bool canSet = false;
    bool getAllowed = false;
    bool setAllowed = false;
    bool initiated = false;
    bool defaultControl = true;
    std::string name;
    std::string lastError;
    // Compared by address, so a copy only matches when it points at the very same owner object.
    const QurenInterface* owner = nullptr;

    // Every field takes part, so a row fails on any flag, on the name, on the error text or on the
    // owner.
    bool operator==(const Snapshot& o) const
    {
        return implemented == o.implemented && enabledField == o.enabledField && enabled == o.enabled &&
               canGet == o.canGet && canSet == o.canSet && getAllowed == o.getAllowed && setAllowed == o.setAllowed &&
               initiated == o.initiated && defaultControl == o.defaultControl && name == o.name &&
               lastError == o.lastError && owner == o.owner;
    }
};

// Lets gtest print both snapshots when a row fails. The bools print as 0 or 1.
std::ostream& operator<<(std::ostream& out, const Snapshot& s)
{
    return out << "{impl " << s.implemented << ", Enabled " << s.enabledField << ", isEnabled " << s.enabled
               << ", CanGet " << s.canGet << ", CanSet " << s.canSet << ", GetAllowed " << s.getAllowed
               << ", SetAllowed " << s.setAllowed << ", Initiated " << s.initiated << ", DefaultControl "
               << s.defaultControl << ", name '" << s.name << "', error '" << s.lastError << "', owner " << s.owner
               << "}";
}

// Reads the public queries and the Access peeks through a const reference, so taking a snapshot
// cannot change the feature.
Snapshot Take(const QurenFeatureInterface& f)
{
    Snapshot s;
    s.implemented = f.isImplemented();
    s.enabledField = Access::Enabled(f);
    s.enabled = f.isEnabled();
    s.canGet = f.CanGet();
    s.canSet = f.CanSet();
    s.getAllowed = Access::GetAllowed(f);
    s.setAllowed = Access::SetAllowed(f);
    s.initiated = f.isInitiated();
    s.defaultControl = Access::DefaultControl(f);
    s.name = f.GetName();
    s.lastError = f.GetLastErrorMessage();
    s.owner = Access::Owner(f);
    return s;
}

// A named, owned, enabled, bound feature with a value, an error text and no
// default control: the source of the copy rows.
std::unique_ptr<QurenFeature<int>> FullSource(QurenInterface* owner)
{
    // The feature is implemented, switched on and allowed both ways. Storing 42 marks it
    // initiated, and disabling default control clears that flag, so the source differs from a
    // fresh feature in every field a copy could carry.
    auto f = Access::Make<int>();
    Access::SetName(*f, "Resolution");
    Access::SetOwner(*f, owner);
    Access::Enable(*f, true, true);
    Access::DisableDefaultControl(*f);
    Access::SetStoredValue(*f, 42);
    Access::SetErrorMessage(*f, "old error");
    // These stubs are never called in the copy rows. They only make HasGetFunction and
    // HasSetFunction true, so the rows can see whether a copy keeps or drops the bindings.
    Access::BindFunctions<int>(*f, [](QurenFeature<int>&) { return 1; }, [](const int&, QurenFeature<int>&) { return true; });
    return f;
}

// Each row builds its own feature inside its lambda and returns a Snapshot, which the loop
// compares with the row's expected Snapshot.
TEST(QurenFeature, FlagsAndCopies)
{
    ScriptedOwner owner;
    Snapshot fresh;
    struct Row
    {
        const char* name;
        // Applies the operations; returns the snapshot of the feature to check.
        std::function<Snapshot()> run;
        Snapshot expected;
    };
    // Takes the snapshot by value, edits the copy and returns it, so the base stays as it was;
    // deriving full from enabledOnly leaves enabledOnly unchanged.
    auto with = [](Snapshot s, const std::function<void(Snapshot&)>& change) {
        change(s);
        return s;
    };
    // Enable(false, false) gives this state: implemented and switched on, with neither permission,
    // so CanGet and CanSet are both false.
    const Snapshot enabledOnly = with(fresh, [](Snapshot& s) { s.implemented = s.enabledField = s.enabled = true; });
    // Enable(true, true) gives this state: switched on, with both permissions and both answers
    // true.
    const Snapshot full = with(enabledOnly, [](Snapshot& s) { s.canGet = s.canSet = s.getAllowed = s.setAllowed = true; });
    const Row rows[] = {
        {"fresh", [] { return Take(*Access::Make<int>()); }, fresh},
        {"Enable(false, false)",
         [] {
             auto f = Access::Make<int>();
             Access::Enable(*f, false, false);
             return Take(*f);
         },
         enabledOnly},
        {"EnableGet before Enable",
         [] {
             auto f = Access::Make<int>();
             // EnableGet alone marks the feature implemented and grants the get permission, but it
             // does not switch it on, so CanGet stays false.
             Access::EnableGet(*f);
             return Take(*f);
         },
         with(fresh, [](Snapshot& s) { s.implemented = s.getAllowed = true; })},
        {"EnableGet then Enable",
         [] {
             auto f = Access::Make<int>();
             Access::EnableGet(*f);
             // The later Enable() does not withdraw the get permission granted before it. With the
             // switch now on, CanGet becomes true while CanSet stays false.
             Access::Enable(*f);
             return Take(*f);
         },
         with(enabledOnly, [](Snapshot& s) { s.getAllowed = s.canGet = true; })},
        {"SetAccessibility(false, false) on an implemented feature",
         [] {
             auto f = Access::Make<int>();
             Access::Enable(*f, true, true);
             // On an implemented, enabled feature this withdraws both permissions and keeps
             // Implemented and the switch, which gives the enabledOnly state.
             Access::SetAccessibility(*f, false, false);
             return Take(*f);
         },
         enabledOnly},
        {"SetAccessibility(false, false) on an unimplemented feature",
         [] {
             auto f = Access::Make<int>();
             // On a fresh feature, with nothing granted, the call leaves every field as it was.
             Access::SetAccessibility(*f, false, false);
             return Take(*f);
         },
         fresh},
        {"SetAccessibility(false, true) implements but does not switch on",
         [] {
             auto f = Access::Make<int>();
             // Granting only the set permission marks the feature implemented but leaves the
             // switch off, so CanSet stays false.
             Access::SetAccessibility(*f, false, true);
             return Take(*f);
         },
         with(fresh, [](Snapshot& s) { s.implemented = s.setAllowed = true; })},
        {"Disable keeps Implemented and the permissions",
         [] {
             auto f = Access::Make<int>();
             Access::Enable(*f, true, true);
             // Turns off only the switch. CanGet and CanSet drop to false with it, while
             // Implemented and both permissions remain.
             Access::Disable(*f);
             return Take(*f);
         },
         with(full, [](Snapshot& s) { s.enabledField = s.enabled = s.canGet = s.canSet = false; })},
        {"DisableGet and DisableSet touch only their permission",
         [] {
             auto f = Access::Make<int>();
             Access::Enable(*f, true, true);
             // Each call clears its own permission only. What remains is an implemented,
             // switched-on feature that can neither be read nor set.
             Access::DisableGet(*f);
             Access::DisableSet(*f);
             return Take(*f);
         },
         enabledOnly},
        {"default control off",
         [] {
             auto f = Access::Make<int>();
             // Only the defaultControl field changes. Every other flag keeps its fresh value.
             Access::DisableDefaultControl(*f);
             return Take(*f);
         },
         with(fresh, [](Snapshot& s) { s.defaultControl = false; })},
        {"SetStoredValue marks initiated and keeps the error and flags",
         [] {
             auto f = Access::Make<int>();
             // The error text is set first so the row can show that storing a value does not clear
             // it.
             Access::SetErrorMessage(*f, "kept");
             Access::SetStoredValue(*f, 7);
             EXPECT_EQ(f->GetStoredValue(), 7);
             return Take(*f);
         },
         with(fresh, [](Snapshot& s) {
             s.initiated = true;
             s.lastError = "kept";
         })},
        {"base copy carries the owner and every flag",
         [&owner] {
             // The source is rebuilt for each row, so an earlier row's changes cannot leak into
             // this one.
             auto source = FullSource(&owner);
             // Constructs only the QurenFeatureInterface base from the typed source, so the copy
             // has no value and no bindings.
             const QurenFeatureInterface copy(*source);
             EXPECT_FALSE(copy.CanGet()); // the base's own answer, whatever the flags
             Snapshot s = Take(copy);
             // The base's own CanGet and CanSet do not follow the flags. The snapshot's answers
             // are set to the source's, so the row compares only the stored fields.
             s.canGet = s.canSet = true; // as the source answers
             return s;
         },
         with(full, [&owner](Snapshot& s) {
             s.initiated = true;
             s.defaultControl = false;
             s.name = "Resolution";
             s.lastError = "old error";
             s.owner = &owner;
         })},
        {"base assignment carries the owner and every flag",
         [&owner] {
             auto source = FullSource(&owner);
             auto target = Access::Make<int>();
             // Assigning through base references copies only the base part. The target ends with
             // every flag, the name, the error and the owner of the source.
             static_cast<QurenFeatureInterface&>(*target) = static_cast<const QurenFeatureInterface&>(*source);
             return Take(*target);
         },
         with(full, [&owner](Snapshot& s) {
             s.initiated = true;
             s.defaultControl = false;
             s.name = "Resolution";
             s.lastError = "old error";
             s.owner = &owner;
         })},
        {"typed copy is detached",
         [&owner] {
             auto source = FullSource(&owner);
             // The typed copy keeps the value 42, the error text and the raw switch. It drops the
             // bindings, the owner, the name, Implemented and both permissions, and it keeps
             // default control on.
             auto copy = Access::Copy(*source);
             EXPECT_EQ(copy->GetStoredValue(), 42);
             EXPECT_FALSE(Access::HasGetFunction(*copy));
             EXPECT_FALSE(Access::HasSetFunction(*copy));
             // The type name follows typeid of the value type, not anything copied from the
             // source.
             EXPECT_EQ(Access::TypeName(*copy), typeid(int).name());
             return Take(*copy);
         },
         with(fresh, [](Snapshot& s) {
             s.enabledField = true; // copied, yet not enabled: not implemented
             s.initiated = true;
             s.lastError = "old error";
         })},
        {"typed assignment takes value, error, switch and initiated only",
         [&owner] {
             // A second owner and the name "Other" on the source show that typed assignment takes
             // neither from it.
             ScriptedOwner other;
             auto source = Access::Make<int>();
             Access::SetOwner(*source, &other);
             Access::SetName(*source, "Other");
             Access::SetStoredValue(*source, 9);
             Access::SetErrorMessage(*source, "source error");
             auto target = FullSource(&owner);
             // A distinctive type name on the target shows that assignment keeps the target's own
             // type name.
             Access::SetTypeName(*target, "QurenSize");
             *target = *source;
             EXPECT_EQ(target->GetStoredValue(), 9);
             // The target's bindings survive the assignment; only value, error, switch and
             // initiated come from the source.
             EXPECT_TRUE(Access::HasGetFunction(*target));
             EXPECT_EQ(Access::TypeName(*target), "QurenSize");
             // The source was never enabled, so its off switch replaces the target's. The target
             // keeps Implemented and both permissions, but CanGet and CanSet drop with the switch.
             return Take(*target);
         },
         with(full, [&owner](Snapshot& s) {
             s.enabledField = s.enabled = s.canGet = s.canSet = false;
             s.initiated = true;
             s.defaultControl = false;
             s.name = "Resolution";
             s.lastError = "source error";
             s.owner = &owner;
         })},
        {"typed self-assignment changes nothing",
         [&owner] {
             auto f = FullSource(&owner);
             // Assigning through this alias is a self-assignment. The row expects the value 42,
             // the error and every flag to stay as they were.
             QurenFeature<int>& alias = *f;
             *f = alias;
             EXPECT_EQ(f->GetStoredValue(), 42);
             return Take(*f);
         },
         with(full, [&owner](Snapshot& s) {
             s.initiated = true;
             s.defaultControl = false;
             s.name = "Resolution";
             s.lastError = "old error";
             s.owner = &owner;
         })},
    };
    // SCOPED_TRACE adds the row name to any failure inside the loop body.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.run(), row.expected);
    }

    // Fresh features of other types: the run-time type name, the default value.
    EXPECT_EQ(Access::TypeName(*Access::Make<int>()), "i");
    // The text typeid gives for std::string depends on the compiler, so the expected text is taken
    // from typeid itself.
    EXPECT_EQ(Access::TypeName(*Access::Make<std::string>()), typeid(std::string).name());
    // A fresh feature holds a value-initialized value: 0.0 for double, an empty vector, and a
    // record equal to a default-constructed one.
    EXPECT_EQ(Access::Make<double>()->GetStoredValue(), 0.0);
    EXPECT_TRUE(Access::Make<std::vector<std::string>>()->GetStoredValue().empty());
    EXPECT_TRUE(Access::Make<QurenCapturingSettings>()->GetStoredValue() == QurenCapturingSettings());
    // With no owner set, the owner's name is empty and the owner does not count as connected.
    EXPECT_EQ(Access::GetOwnersName(*Access::Make<int>()), "");
    EXPECT_FALSE(Access::isOwnerConnected(*Access::Make<int>()));
}

// setenv with overwrite 1 replaces any earlier value. Each test that triggers reports calls this
// before its first feature call.
void UseLogFolder()
{
    // Reports of failing reads go to the console log: keep it in the test tree.
    setenv("TAV_LOG_FILES_DIR", ScratchFolder("logs").c_str(), 1);
}

// A device object with one getter and one setter member, bound through
// member pointers.
class BindingOwner : public quren_test::QurenTestDevice
{
public:
    // Always connected, so a bound member is what GetValue and SetValue reach.
    BindingOwner() { SetConnected(true); }
    // Virtual, so a member pointer to it dispatches to an override. The fixed 11 shows which
    // function answered.
    virtual int Get(QurenFeature<int>&) { return 11; }
    // Records each value it is handed, in call order, and always accepts it.
    bool Set(const int& value, QurenFeature<int>&)
    {
        written.push_back(value);
        return true;
    }
    std::vector<int> written;
};

// The override must be what a member-pointer binding reaches.
class DerivedBindingOwner : public BindingOwner
{
public:
    // The final check of the Bindings test expects 22 through a pointer to BindingOwner::Get,
    // which shows the call dispatches to this override.
    int Get(QurenFeature<int>&) override { return 22; }
};

TEST(QurenFeature, Bindings)
{
    UseLogFolder();
    // static_cast turns the BindingOwner member pointers into the feature's GetterMember and
    // SetterMember types, the form BindFunctions takes together with an object.
    const auto getter = static_cast<QurenFeature<int>::GetterMember>(&BindingOwner::Get);
    const auto setter = static_cast<QurenFeature<int>::SetterMember>(&BindingOwner::Set);
    struct Row
    {
        const char* name;
        std::function<void(QurenFeature<int>&, BindingOwner&)> bind;
        bool hasGet;
        bool hasSet;
        // Expected to be 0 with no getter, since GetValue then fails with "GetError: null owner".
        int read;             // GetValue when a getter is bound
        std::vector<int> written; // the owner's setter calls after SetValue(5)
    };
    const Row rows[] = {
        {"both members", [&](QurenFeature<int>& f, BindingOwner& o) { Access::BindFunctions(f, getter, setter, &o); },
         true, true, 11, {5}},
        {"null getter member keeps the earlier getter",
         [&](QurenFeature<int>& f, BindingOwner& o) {
             // A lambda getter returning 3 is bound first. The null member passed next does not
             // replace it, so GetValue reads 3.
             Access::BindGetFunction<int>(f, [](QurenFeature<int>&) { return 3; });
             Access::BindFunctions(f, nullptr, setter, &o);
         },
         true, true, 3, {5}},
        {"null setter member leaves the setter empty",
         [&](QurenFeature<int>& f, BindingOwner& o) { Access::BindFunctions(f, getter, nullptr, &o); }, true, false, 11,
         {}},
        {"two empty functions empty both",
         [&](QurenFeature<int>& f, BindingOwner& o) {
             Access::BindFunctions(f, getter, setter, &o);
             // Empty std::function objects clear both bindings made on the line before. The
             // explicit int selects the function form of BindFunctions.
             Access::BindFunctions<int>(f, {}, {});
         },
         false, false, 0, {}},
        {"single-side forms",
         [&](QurenFeature<int>& f, BindingOwner& o) {
             Access::BindGetFunction(f, getter, &o);
             Access::BindSetFunction(f, setter, &o);
         },
         true, true, 11, {5}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A fresh owner and feature for each row, so the written lists and the bindings start
        // empty.
        BindingOwner owner;
        auto f = Access::Make<int>();
        row.bind(*f, owner);
        EXPECT_EQ(Access::HasGetFunction(*f), row.hasGet);
        EXPECT_EQ(Access::HasSetFunction(*f), row.hasSet);
        // Binding switches nothing on and names no owner.
        EXPECT_FALSE(f->isImplemented());
        EXPECT_EQ(Access::Owner(*f), nullptr);
        // With default control on and no owner, GetValue would return the stored value without
        // calling the getter. Setting a connected owner and enabling both ways is what makes the
        // bound functions run.
        Access::SetOwner(*f, &owner);
        Access::Enable(*f, true, true);
        EXPECT_EQ(f->GetValue(), row.read);
        // Without a getter the read fails with this text even though a connected owner is set,
        // matching the "owner connected, no getter bound" read row.
        EXPECT_EQ(f->GetLastErrorMessage(), row.hasGet ? "" : "GetError: null owner");
        // SetValue returns true when the bound setter accepted the value, and false when no setter
        // is bound.
        EXPECT_EQ(f->SetValue(5), row.hasSet);
        EXPECT_EQ(owner.written, row.written);
    }

    DerivedBindingOwner derived;
    auto f = Access::Make<int>();
    // The member pointers name BindingOwner's functions but are bound to a DerivedBindingOwner
    // object.
    Access::BindFunctions(*f, getter, setter, &derived);
    Access::SetOwner(*f, &derived);
    Access::Enable(*f, true, true);
    // 22 and not 11: the call went through virtual dispatch to the override.
    EXPECT_EQ(f->GetValue(), 22);
}

// --- GetValue and SetValue in a child --------------------------------------------

struct OutcomeRow
{
    const char* name;
    // Passed to the child after "op=" and parsed there. For example "owner=offline" and "stored=5"
    // prepare the feature before the call.
    std::vector<std::string> setup; // the child's name=value arguments
    // The call's return value as text. It is empty when the call does not return, as in the rows
    // that throw an int.
    std::string result;
    std::string lastError;
    // How many times the bound getter or setter ran during the call.
    int calls;
    // The stored value after the call, as text.
    std::string stored;
    bool initiated;
    // The result word written on the trace's exit record; the row's exit value is checked against
    // it.
    std::string exit;   // the trace's result word, or "unexpeted leave"
    std::string report; // the one report's message; "-" for none
    bool reportFirst;   // the report comes before the trace's exit line
    // What the child reports catching from the call: "int" for the rows whose function throws an
    // int, otherwise empty.
    std::string caught;
};

// The child's status and streams, together with the console log it left under its root folder.
struct ChildRun
{
    quren_test::ChildResult result;
    std::string log;
};

// The console log is read only after the child has ended, so it holds everything the child wrote.
// The options default to the child's plain settings.
ChildRun RunFeatureChild(const std::string& root, std::vector<std::string> args, quren_test::ChildOptions options = {})
{
    ChildRun run;
    run.result = quren_test::RunApiChild(QUREN_TEST_PROGRAM_QurenFeatureChild, root, args, std::move(options));
    run.log = ApiConsoleLog(root);
    return run;
}

std::string Escape(const std::string& text)
{
    // Puts a backslash before every regex special character, since $& in the replacement stands
    // for the matched character. For example "GetValue()" becomes "GetValue\(\)", so the text
    // matches only itself.
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// Matches a timestamp with a four-digit year, two-digit date and time fields, and three-digit
// milliseconds.
const std::string STAMP = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})";

// The report as the console log holds it; the file is the one this library
// was built from.
std::string ReportPattern(const std::string& message)
{
    // The stamp, the warning tag and the escaped message, then File, Function and Line lines, then
    // two empty lines. The File line accepts any path that ends in the library's QurenFeature.cpp.
    return STAMP + " Warning: \\[rgbi1001\\]" + Escape(message) +
           "\nFile: [^\n]*quren_api/QurenAPI/QurenFeature\\.cpp\nFunction: "
           "tav::api::QurenFeatureInterface::ErrorMessage\nLine: 118\n\n\n";
}

// For each row, runs the child with op and the row's setup, checks the values the child reports on
// its standard error, then matches the whole console log against the expected trace.
void CheckOutcomes(const char* op, const char* signature, const std::vector<OutcomeRow>& rows)
{
    for (const OutcomeRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = {std::string("op=") + op};
        args.insert(args.end(), row.setup.begin(), row.setup.end());
        // Each child gets its own root, named from the op and the row's index in rows. For
        // example, the third get row uses "get_2", so no log mixes two runs.
        const ChildRun run = RunFeatureChild(ScratchFolder(std::string(op) + "_" + std::to_string(&row - rows.data())), args);
        // ASSERT returns from CheckOutcomes, so a child that exits with a non-zero status also
        // ends the checks of every later row.
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        const std::string& err = run.result.err;
        // The child writes its findings to standard error as named values, and ReportValue picks
        // each one out by name.
        EXPECT_EQ(ReportValue(err, "result"), row.result);
        EXPECT_EQ(ReportValue(err, "error"), row.lastError);
        EXPECT_EQ(ReportValue(err, "calls"), std::to_string(row.calls));
        EXPECT_EQ(ReportValue(err, "stored"), row.stored);
        EXPECT_EQ(ReportValue(err, "initiated"), row.initiated ? "1" : "0");
        EXPECT_EQ(ReportValue(err, "caught"), row.caught);

        // One entry with the owner, one exit, and the report (if any) in its
        // place; nothing else.
        const std::string entry = STAMP + " #APICALL#1#" + ReportValue(err, "tid") + "#" + Escape(signature) +
                                  "# \\{ \"This<tav::api::QurenInterface\\*>\": \"" + ReportValue(err, "owner") +
                                  "\" \\}\n";
        // The exit record carries -1, the signature and the result word. For "unexpeted leave" it
        // also carries an empty "std::string" entry.
        const std::string exit = STAMP + " #APICALL#-1#" + Escape(signature) +
                                 (row.exit == "unexpeted leave"
                                      ? std::string("# \\{ \"string\": \"unexpeted leave\", \"std::string\": \"\" \\}\n")
                                      : "# \\{ \"string\": \"" + Escape(row.exit) + "\" \\}\n");
        // The entry record comes first. The report then goes before or after the exit record as
        // reportFirst says, and "-" leaves only the exit record.
        std::string pattern = entry;
        if (row.report == "-")
            pattern += exit;
        else
            pattern += row.reportFirst ? ReportPattern(row.report) + exit : exit + ReportPattern(row.report);
        // regex_match must cover the whole log, so any record beyond the expected ones fails the
        // row.
        EXPECT_TRUE(std::regex_match(run.log, std::regex(pattern))) << run.log;
    }
}

// Every row of the read outcome table; the owner is "dev", the feature
// "Resolution", and each call starts with a stale error text that it must
// clear. Stored 5 where a value was stored before; the getter returns 7.
TEST(QurenFeatureValue, ReadOutcomes)
{
    const std::string notImpl = "Feature is not Implemented";
    // The checks run in order and stop at the first failure: implemented, then enabled, then
    // readable. When default control is on and the owner is offline or missing, the stored value
    // is returned without calling the getter; for example stored=5 reads 5 with 0 calls. Turning
    // control off makes a missing owner an error but lets an offline owner's getter run. The
    // report names "dev.Resolution", ".Resolution" with no owner, or "Resolution" for the
    // null-owner rows.
    const std::vector<OutcomeRow> rows = {
        {"not implemented (nor enabled: only the first check reports)",
         {"owner=online", "flags=none", "bound=1", "script=return"},
         "0", notImpl, 0, "0", false, "not implemented", "Error in dev.Resolution.GetValue(): " + notImpl, false, ""},
        {"not implemented, no owner: the point stays",
         {"owner=none", "flags=none", "bound=1", "script=return"},
         "0", notImpl, 0, "0", false, "not implemented", "Error in .Resolution.GetValue(): " + notImpl, false, ""},
        {"implemented, not enabled",
         {"owner=online", "flags=implemented", "bound=1", "script=return"},
         "0", "Feature is not Enabled", 0, "0", false, "not enabled",
         "Error in dev.Resolution.GetValue(): Feature is not Enabled", false, ""},
        {"enabled, not readable",
         {"owner=online", "flags=writeonly", "bound=1", "script=return"},
         "0", "Feature cannot be read", 0, "0", false, "not readable",
         "Error in dev.Resolution.GetValue(): Feature cannot be read", false, ""},
        {"offline read of the stored value",
         {"owner=offline", "flags=all", "stored=5", "bound=1", "script=return"},
         "5", "", 0, "5", true, "unexpeted leave", "-", false, ""},
        {"offline read without owner, nothing ever stored",
         {"owner=none", "flags=all", "bound=1", "script=return"},
         "0", "", 0, "0", false, "unexpeted leave", "-", false, ""},
        {"default control off, no owner",
         {"owner=none", "control=off", "flags=all", "bound=1", "script=return"},
         "0", "GetError: null owner", 0, "0", false, "null owner", "Error in Resolution.GetValue(): GetError: null owner",
         true, ""},
        {"owner connected, no getter bound",
         {"owner=online", "flags=all", "bound=0"},
         "0", "GetError: null owner", 0, "0", false, "null owner", "Error in Resolution.GetValue(): GetError: null owner",
         true, ""},
        {"getter succeeds",
         {"owner=online", "flags=all", "stored=5", "bound=1", "script=return"},
         "7", "", 1, "5", true, "successful", "-", false, ""},
        {"default control off and owner offline: the getter still runs",
         {"owner=offline", "control=off", "flags=all", "bound=1", "script=return"},
         "7", "", 1, "0", false, "successful", "-", false, ""},
        {"getter leaves a text: its value is dropped",
         {"owner=online", "flags=all", "bound=1", "script=text"},
         "0", "device says no", 1, "0", false, "error, get value", "device says no", true, ""},
        {"getter throws",
         {"owner=online", "flags=all", "bound=1", "script=throw"},
         "0", "Exception in dev.Resolution.GetValue(): boom", 1, "0", false, "unexpeted leave",
         "Exception in dev.Resolution.GetValue(): boom", true, ""},
        {"getter leaves a text and throws: the text wins",
         {"owner=online", "flags=all", "bound=1", "script=textthrow"},
         "0", "device says no", 1, "0", false, "unexpeted leave", "device says no", true, ""},
        {"getter throws an int: it passes, unreported",
         {"owner=online", "flags=all", "bound=1", "script=int"},
         "", "", 1, "0", false, "unexpeted leave", "-", false, "int"},
    };
    // The signature exactly as the trace writes it on the entry and exit records.
    CheckOutcomes("get", "int __cdecl tav::api::QurenFeature<int>::GetValue(void)", rows);
}

// Every row of the write outcome table; SetValue(9). The setter does not store.
TEST(QurenFeatureValue, WriteOutcomes)
{
    const std::string notImpl = "Feature is not Implemented";
    // Offline under default control, SetValue stores 9 and returns true without calling the
    // setter. When the setter succeeds the stored value stays at whatever it was, e.g. 5, because
    // storing is left to the setter. A setter that returns false with no text still reports, with
    // an empty message. A setter that returns true but leaves a text makes the call fail.
    const std::vector<OutcomeRow> rows = {
        {"not implemented, default control on and offline: no store",
         {"owner=offline", "flags=none", "bound=1", "script=return"},
         "0", notImpl, 0, "0", false, "not implemented", "Error in dev.Resolution.SetValue(): " + notImpl, false, ""},
        {"not implemented, no owner",
         {"owner=none", "flags=none", "bound=1", "script=return"},
         "0", notImpl, 0, "0", false, "not implemented", "Error in .Resolution.SetValue(): " + notImpl, false, ""},
        {"implemented, not enabled",
         {"owner=online", "flags=implemented", "bound=1", "script=return"},
         "0", "Feature is not Enabled", 0, "0", false, "not enabled",
         "Error in dev.Resolution.SetValue(): Feature is not Enabled", false, ""},
        {"enabled, read-only",
         {"owner=online", "flags=readonly", "bound=1", "script=return"},
         "0", "Feature cannot be set", 0, "0", false, "not settable",
         "Error in dev.Resolution.SetValue(): Feature cannot be set", false, ""},
        {"offline store",
         {"owner=offline", "flags=all", "bound=1", "script=return"},
         "1", "", 0, "9", true, "unexpeted leave", "-", false, ""},
        {"offline store without owner",
         {"owner=none", "flags=all", "stored=5", "bound=1", "script=return"},
         "1", "", 0, "9", true, "unexpeted leave", "-", false, ""},
        {"default control off, no owner",
         {"owner=none", "control=off", "flags=all", "bound=1", "script=return"},
         "0", "SetError: null owner", 0, "0", false, "null owner", "Error in Resolution.SetValue(): SetError: null owner",
         true, ""},
        {"owner connected, no setter bound",
         {"owner=online", "flags=all", "bound=0"},
         "0", "SetError: null owner", 0, "0", false, "null owner", "Error in Resolution.SetValue(): SetError: null owner",
         true, ""},
        {"setter succeeds: the stored value is the setter's business",
         {"owner=online", "flags=all", "stored=5", "bound=1", "script=return"},
         "1", "", 1, "5", true, "successful", "-", false, ""},
        {"default control off and owner offline: the setter still runs",
         {"owner=offline", "control=off", "flags=all", "bound=1", "script=return"},
         "1", "", 1, "0", false, "successful", "-", false, ""},
        {"setter returns false without a text: an empty report",
         {"owner=online", "flags=all", "bound=1", "script=false"},
         "0", "", 1, "0", false, "error, set value", "", true, ""},
        {"setter returns true but leaves a text",
         {"owner=online", "flags=all", "bound=1", "script=truetext"},
         "0", "device says no", 1, "0", false, "error, set value", "device says no", true, ""},
        {"setter throws",
         {"owner=online", "flags=all", "bound=1", "script=throw"},
         "0", "Exception in dev.Resolution.SetValue(): boom", 1, "0", false, "error",
         "Exception in dev.Resolution.SetValue(): boom", true, ""},
        {"setter leaves a text and throws: the text wins",
         {"owner=online", "flags=all", "bound=1", "script=textthrow"},
         "0", "device says no", 1, "0", false, "error", "device says no", true, ""},
        {"setter throws an int: it passes, unreported",
         {"owner=online", "flags=all", "bound=1", "script=int"},
         "", "", 1, "0", false, "unexpeted leave", "-", false, "int"},
    };
    // The trace signature of SetValue taking a const int reference.
    CheckOutcomes("set", "bool __cdecl tav::api::QurenFeature<int>::SetValue(const int &)", rows);
}

// The report's bytes on a terminal: the first colour tag turns the line bright
// red and is removed, the second is printed.
TEST(QurenFeatureReport, ColourAndBytes)
{
    quren_test::ChildOptions terminal;
    terminal.terminal = true;
    // With flags=none the not-implemented check fails before any binding matters, so no getter or
    // script is given.
    const ChildRun run = RunFeatureChild(ScratchFolder(), {"op=get", "owner=online", "flags=none"}, terminal);
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    const std::string message = "Error in dev.Resolution.GetValue(): Feature is not Implemented";
    // regex_search, since the child's output holds more than this report. Here the File and
    // Function lines may hold any text; only the colour tags, message and Line are fixed.
    EXPECT_TRUE(std::regex_search(run.result.out, std::regex("\x1b\\[90m" + STAMP + "\x1b\\[91m Warning: \\[rgbi1001\\]" +
                                                             Escape(message) + "\nFile: [^\n]*\nFunction: [^\n]*\nLine: 118\n\n\n")))
        << run.result.out;
}

// At trace level 5 a report is also one trace record with the colour tag
// once, the reporting function and line 118; at level 4 there is none.
TEST(QurenFeatureReport, TraceRecordFromLevel5)
{
    // The tag is part of the message as the trace record writes it.
    const std::string message = "[rgbi1001]Error in dev.Resolution.SetValue(): Feature cannot be set";
    const std::string record =
        "[BEGIN]QurenFeature.cpp : tav::api::QurenFeatureInterface::ErrorMessage(118): " + message + "\n";
    for (const int level : {5, 4})
    {
        SCOPED_TRACE(level);
        const std::string root = ScratchFolder(std::to_string(level));
        // The log folders and a config file holding the trace level are created before the child
        // runs. The child is told by config=1 to use them.
        std::filesystem::create_directories(root + "/TarveskoLogFiles/old");
        quren_test::WriteFile(root + "/TarveskoLogFiles/LogConfig.txt", std::to_string(level) + "\n");
        const ChildRun run =
            RunFeatureChild(root, {"config=1", "op=set", "owner=online", "flags=readonly", "bound=1", "script=return"});
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        // Confirms the child took the configuration; without it the level comparison would prove
        // nothing.
        ASSERT_EQ(ReportValue(run.result.err, "config"), "1");
        int found = 0;
        // Only regular files whose path contains a "Logs" folder are read as trace files.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root + "/TarveskoLogFiles"))
        {
            if (!entry.is_regular_file() || entry.path().string().find("/Logs/") == std::string::npos)
                continue;
            const std::string trace = ReadFile(entry.path().string());
            // Counts every occurrence, restarting one character after each hit, so a record
            // written twice counts twice.
            for (std::size_t at = trace.find(record); at != std::string::npos; at = trace.find(record, at + 1))
                ++found;
        }
        // Exactly one record at level 5 and none at level 4.
        EXPECT_EQ(found, level >= 5 ? 1 : 0);
    }
}

// --- operators and the write-back proxy ----------------------------------------------

// The device behind a settable capturing-settings feature: the getter returns
// what the device holds, the setter takes the whole record.
struct CountingDevice
{
    ScriptedOwner owner;
    // The record the device holds. The getter returns it and the setter replaces it, so a later
    // read sees the last write.
    QurenCapturingSettings held;
    int gets = 0;
    std::vector<QurenCapturingSettings> written;
    // Created at member initialization, before the constructor body names, enables and binds it.
    std::unique_ptr<QurenFeature<QurenCapturingSettings>> feature = Access::Make<QurenCapturingSettings>();

    explicit CountingDevice(bool readable = true, bool settable = true)
    {
        // Only these three fields are set; all other fields keep their default values, which Held
        // copies.
        held.LaserPower = 3;
        held.LEDPower = 4;
        held.MaximumFPS = 10.0;
        Access::SetName(*feature, "CapturingSettings");
        Access::SetOwner(*feature, &owner);
        Access::Enable(*feature, readable, settable);
        // Both lambdas capture this, so a CountingDevice must stay where it was built; a copy
        // would still count and hold on the original.
        Access::BindFunctions<QurenCapturingSettings>(
            *feature,
            [this](QurenFeature<QurenCapturingSettings>&) {
                ++gets;
                return held;
            },
            [this](const QurenCapturingSettings& value, QurenFeature<QurenCapturingSettings>&) {
                // Each written record is logged in order and becomes the held record.
                written.push_back(value);
                held = value;
                return true;
            });
    }
};

// The capturing settings the device starts with, with edits.
QurenCapturingSettings Held(int laser, int led)
{
    // A throwaway device supplies the starting record, so every field not edited matches what a
    // CountingDevice holds.
    CountingDevice reference;
    QurenCapturingSettings s = reference.held;
    s.LaserPower = laser;
    s.LEDPower = led;
    return s;
}

TEST(QurenFeatureOperators, ReadsAndWrites)
{
    UseLogFolder();
    using Feature = QurenFeature<QurenCapturingSettings>;
    using Proxy = QurenFeatureSetGet<QurenCapturingSettings>;
    struct Row
    {
        const char* name;
        bool readable;
        bool settable;
        std::function<void(Feature&, CountingDevice&)> use;
        int gets;
        std::vector<QurenCapturingSettings> written;
        std::string lastError;
    };
    const Row rows[] = {
        {"reading one field", true, true, [](Feature& f, CountingDevice&) { EXPECT_EQ(f->MaximumFPS, 10.0); }, 1, {}, ""},
        {"setting a field to its value", true, true, [](Feature& f, CountingDevice&) { f->LaserPower = 3; }, 1, {}, ""},
        {"setting a field to a new value", true, true, [](Feature& f, CountingDevice&) { f->LaserPower = 42; }, 1,
         {Held(42, 4)}, ""},
        {"two fields in two expressions", true, true,
         [](Feature& f, CountingDevice&) {
             // Each arrow makes its own proxy. Each proxy reads once and writes at the end of its
             // expression, and the second read sees the first write, giving (42,4) and then
             // (42,43).
             f->LaserPower = 42;
             f->LEDPower = 43;
         },
         2, {Held(42, 4), Held(42, 43)}, ""},
        {"two edits through one kept pointer", true, true,
         [](Feature& f, CountingDevice&) {
             // The object kept in edit reads once. Both edits go into one record, which is written
             // once when edit ends with the lambda.
             auto edit = f.operator->();
             edit->LaserPower = 42;
             edit->LEDPower = 43;
         },
         1, {Held(42, 43)}, ""},
        {"an edit undone before the end", true, true,
         [](Feature& f, CountingDevice&) {
             // By the end the record equals what was read, so nothing is written.
             auto edit = f.operator->();
             edit->LaserPower = 42;
             edit->LaserPower = 3;
         },
         1, {}, ""},
        {"a copied proxy writes at its own end", true, true,
         [](Feature& f, CountingDevice&) {
             // The copy reads nothing new and holds both edits, so its end at the inner brace
             // writes (42,43). Then edit ends and writes its own record, (42,4).
             auto edit = f.operator->();
             edit->LaserPower = 42;
             {
                 Proxy copy(*edit);
                 copy.LEDPower = 43;
             }
         },
         1, {Held(42, 43), Held(42, 4)}, ""},
        {"not settable: the edit is dropped", true, false, [](Feature& f, CountingDevice&) { f->LaserPower = 42; }, 1, {},
         ""},
        {"neither readable nor settable: the read's error stays", false, false,
         [](Feature& f, CountingDevice&) { f->LaserPower = 42; }, 0, {}, "Feature cannot be read"},
        {"value assignment", true, true, [](Feature& f, CountingDevice&) { EXPECT_TRUE(f = Held(1, 2)); }, 0,
         {Held(1, 2)}, ""},
        {"value assignment to a read-only feature", true, false,
         [](Feature& f, CountingDevice&) { EXPECT_FALSE(f = Held(1, 2)); }, 0, {}, "Feature cannot be set"},
        {"two conversions read twice", true, true,
         [](Feature& f, CountingDevice&) {
             // Each conversion calls the getter on its own, so two conversions make two reads.
             const QurenCapturingSettings a = f;
             const QurenCapturingSettings b = f;
             EXPECT_TRUE(a == b);
         },
         2, {}, ""},
        {"comparisons read once each", true, true,
         [](Feature& f, CountingDevice& d) {
             // Each comparison reads the device once, so three comparisons make three reads.
             EXPECT_TRUE(f == d.held);
             EXPECT_FALSE(f != d.held);
             EXPECT_TRUE(f != Held(1, 2));
         },
         3, {}, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A fresh device per row, so counts, writes and the error text start empty.
        CountingDevice device(row.readable, row.settable);
        row.use(*device.feature, device);
        EXPECT_EQ(device.gets, row.gets);
        // ASSERT stops before the loop could index past the shorter list. It also ends the test,
        // skipping later rows.
        ASSERT_EQ(device.written.size(), row.written.size());
        for (std::size_t i = 0; i < row.written.size(); ++i)
            EXPECT_TRUE(device.written[i] == row.written[i]) << "write " << i;
        EXPECT_EQ(device.feature->GetLastErrorMessage(), row.lastError);
    }

    // A record unequal to itself (a NaN field) writes back even when only read.
    CountingDevice nan;
    // Set after construction, so the getter returns a record with a NaN field. That record never
    // equals itself, so the proxy's end writes it back.
    nan.held.MaximumFPS = std::numeric_limits<double>::quiet_NaN();
    // A plain read of one field through the arrow; no field is assigned.
    EXPECT_EQ(nan.feature->operator->()->LaserPower, 3);
    EXPECT_EQ(nan.written.size(), 1u);
}

// A feature of type T, offline under default control, holding value.
template <class T>
std::unique_ptr<QurenFeature<T>> OfflineFeature(const T& value)
{
    // No owner and default control left on, so reads and writes go to the stored value.
    auto f = Access::Make<T>();
    Access::Enable(*f, true, true);
    Access::SetStoredValue(*f, value);
    return f;
}

template <class T>
void ExpectEmptyProxy(const char* name)
{
    SCOPED_TRACE(name);
    // Checked at compile time: for these value types the proxy holds no data and is not a feature.
    static_assert(std::is_empty_v<QurenFeatureSetGet<T>>);
    static_assert(!std::is_base_of_v<QurenFeatureInterface, QurenFeatureSetGet<T>>);
    ScriptedOwner owner;
    auto f = Access::Make<T>();
    Access::SetOwner(*f, &owner);
    Access::Enable(*f, true, true);
    int gets = 0;
    int sets = 0;
    Access::BindFunctions<T>(
        *f,
        [&](QurenFeature<T>&) {
            ++gets;
            return T();
        },
        [&](const T&, QurenFeature<T>&) { return ++sets > 0; });
    // The arrow reads once. The value read is unchanged, so the setter is never called.
    EXPECT_NE(f->operator->(), nullptr);
    EXPECT_EQ(gets, 1);
    EXPECT_EQ(sets, 0);
}

TEST(QurenFeatureOperators, ValueKinds)
{
    UseLogFolder();
    ExpectEmptyProxy<int>("int");
    ExpectEmptyProxy<double>("double");
    ExpectEmptyProxy<bool>("bool");
    ExpectEmptyProxy<std::vector<int>>("vector<int>");
    ExpectEmptyProxy<std::vector<double>>("vector<double>");
    ExpectEmptyProxy<std::vector<std::string>>("vector<string>");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Offline, so each comparison is made against the stored NaN: == is false even against NaN
    // itself, and != is true.
    auto number = OfflineFeature(nan);
    EXPECT_FALSE(*number == nan);
    EXPECT_FALSE(*number == 0.0);
    EXPECT_TRUE(*number != nan);

    using tav::api::QurenTriggerMode;
    // A trigger-mode value compares by its mode: equal to Software, unequal to Hardware.
    auto trigger = OfflineFeature(QurenTriggerMode(QurenTriggerMode::Software));
    EXPECT_TRUE(*trigger == QurenTriggerMode(QurenTriggerMode::Software));
    EXPECT_FALSE(*trigger == QurenTriggerMode(QurenTriggerMode::Hardware));
    EXPECT_TRUE(*trigger != QurenTriggerMode(QurenTriggerMode::Hardware));

    // The text and list proxies edit through the standard members; offline,
    // the write-back stores.
    auto text = OfflineFeature(std::string("abc"));
    (*text)->append("x");
    // The edit went through the proxy's std::string member, and its write-back stored "abcx".
    EXPECT_EQ(text->GetStoredValue(), "abcx");

    auto modes = OfflineFeature(std::vector<tav::api::QurenCapturingMode>{});
    (*modes)->push_back(tav::api::QurenCapturingMode());
    // push_back on the proxied vector was written back, so the stored list holds one mode.
    EXPECT_EQ(modes->GetStoredValue().size(), 1u);
}

// The proxy writes back from its destructor, at the end of the caller's
// expression: whatever that write throws (SetValue passes on exceptions that
// do not derive from std::exception) is dropped there instead of ending the
// process, like the write's result.
TEST(QurenFeatureOperators, ProxyEndDropsWhatItsWriteThrows)
{
    UseLogFolder();
    CountingDevice device;
    int attempts = 0;
    // Replaces only the setter. The counting getter stays bound, so the arrow still reads the held
    // record.
    Access::BindSetFunction<QurenCapturingSettings>(
        *device.feature, [&](const QurenCapturingSettings&, QurenFeature<QurenCapturingSettings>&) -> bool {
            ++attempts;
            // An int does not derive from std::exception.
            throw 7;
        });
    (*device.feature)->LaserPower = 42;
    // One write attempt was made. The test reaching this line shows the int did not escape the
    // proxy's end.
    EXPECT_EQ(attempts, 1);
    // The same write through SetValue passes the int on to its caller.
    EXPECT_THROW(device.feature->SetValue(Held(42, 4)), int);
}

// The guard's function runs once when its scope ends normally, and once when the scope is left by
// an exception.
TEST(ScopeExitFunction, RunsOnceOnEveryPath)
{
    int runs = 0;
    {
        tav::api::ScopeExitFunction guard([&] { ++runs; });
    }
    EXPECT_EQ(runs, 1);
    try
    {
        // The throw leaves the scope, so the guard's function runs during unwinding, before the
        // catch block.
        tav::api::ScopeExitFunction guard([&] { ++runs; });
        throw std::runtime_error("leave");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(runs, 2);
    // Nothing to run is nothing to do: its end must not throw.
    {
        // Constructed with an empty std::function, so there is nothing to call when the guard
        // ends.
        tav::api::ScopeExitFunction empty{std::function<void()>()};
    }
}

} // namespace
