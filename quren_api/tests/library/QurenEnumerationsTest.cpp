/*
 * Checks how the API's enumeration-like classes convert between numbers, enumerators and texts,
 * partly at compile time and partly at run time. The static_asserts use member-pointer traits to
 * record, for each class, which `operator=` overloads it declares, whether each returns bool or a
 * reference, and which `operator==` and constructors exist. The run-time tests read one row per
 * class from `EnumerationTexts.tsv` in `ORVO_TEST_DATA_DIR`. Each row is matched by name against a
 * type-erased `Adapter`, so the same loops drive all seventeen classes. Named cases and
 * `QurenTimeout`'s numeric texts are then checked on the real types.
 */
#include <quren_api/QurenAPI/QurenDataTypes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using namespace tav::api;

namespace {

// --- Member signatures, checked when this file compiles -----------------------

enum class Returns
{
    // The class declares no assignment from that argument type.
    None,
    // The declared assignment returns bool, so a caller can see whether the input was taken.
    Bool,
    // The declared assignment returns a reference to the class.
    Ref,
};

// Primary template: it is chosen whenever the member-pointer cast in the specialisation does not
// compile.
template <typename T, typename R, typename A, typename = void>
struct DeclaresAssign : std::false_type
{
};
// The cast to the exact type `R (T::*)(A)` picks, out of the overload set of `operator=`, only an
// overload with exactly this return and parameter type. A converting constructor followed by copy
// assignment therefore does not count.
template <typename T, typename R, typename A>
struct DeclaresAssign<T, R, A, std::void_t<decltype(static_cast<R (T::*)(A)>(&T::operator=))>> : std::true_type
{
};

// Which assignment from A the class declares itself (not one reached through a
// converting constructor).
template <typename T, typename A>
constexpr Returns AssignFrom()
{
    // A class cannot overload on return type alone, so at most one of the first two tests can hold
    // for a given A.
    if constexpr (DeclaresAssign<T, bool, A>::value)
    {
        return Returns::Bool;
    }
    else if constexpr (DeclaresAssign<T, T&, A>::value)
    {
        return Returns::Ref;
    }
    else
    {
        return Returns::None;
    }
}

// Detects a const member `operator==` taking exactly A and returning bool, by the same
// exact-signature cast.
template <typename T, typename A, typename = void>
struct DeclaresEquality : std::false_type
{
};
template <typename T, typename A>
struct DeclaresEquality<T, A, std::void_t<decltype(static_cast<bool (T::*)(A) const>(&T::operator==))>>
    : std::true_type
{
};

// One row of expectations: how the class assigns from int, from its Value enum, from itself and
// from text. The row also says whether it declares equality against both itself and Value. Beyond
// that, Value must be int-based and the class must be one int in size.
template <typename T>
constexpr bool Row(Returns fromInt, Returns fromValue, Returns fromClass, Returns fromText, bool equality)
{
    using V = typename T::Value;
    // The single `equality` flag must hold for the `const T&` and the Value overloads alike; a
    // class declaring only one of them fails the row.
    return AssignFrom<T, int>() == fromInt && AssignFrom<T, V>() == fromValue &&
           AssignFrom<T, const T&>() == fromClass && AssignFrom<T, const std::string&>() == fromText &&
           DeclaresEquality<T, const T&>::value == equality && DeclaresEquality<T, V>::value == equality &&
           std::is_same_v<std::underlying_type_t<V>, int> && sizeof(T) == sizeof(int);
}

// One-letter aliases so the rows below read as columns: from int, from Value, from class, from
// text, equality.
constexpr Returns B = Returns::Bool;
constexpr Returns R = Returns::Ref;
constexpr Returns N = Returns::None;

// Six classes share one shape: every assignment returns bool and both equality operators exist.
static_assert(Row<QurenCodingQuality>(B, B, B, B, true));
static_assert(Row<QurenCodingStrategy>(B, B, B, B, true));
static_assert(Row<QurenCoordinateSpace>(B, B, B, B, true));
static_assert(Row<QurenSurfaceSmoothness>(B, B, B, B, true));
static_assert(Row<QurenTemperaturesReader>(B, B, B, B, true));
static_assert(Row<QurenTextureSource>(B, B, B, B, true));
// Same assignments as above, but no declared `operator==` in either form.
static_assert(Row<QurenTriggerMode>(B, B, B, B, false));
// No assignment from int, and copy assignment returns a reference; the int constructor is also
// absent (asserted below).
static_assert(Row<QurenTriggerSignalMode>(N, B, R, B, false));
// Copy assignment returns a reference while the rest return bool; the next line adds equality with
// a plain int.
static_assert(Row<QurenTimeout>(B, B, R, B, true));
static_assert(DeclaresEquality<QurenTimeout, int>::value);
static_assert(Row<QurenHardwareTriggerSignal>(R, R, R, R, true));
static_assert(Row<QurenMarkerDotCorrectionOperationMode>(R, R, R, R, true));
static_assert(Row<QurenOperationMode>(R, R, R, R, true));
static_assert(Row<QurenOutputTopology>(R, R, R, R, true));
static_assert(Row<QurenPatternDecompositionReach>(R, R, R, R, true));
static_assert(Row<QurenSamplingTopology>(R, R, R, R, true));
// Only assignment from the class itself and from text is declared, and there is no `operator==`.
static_assert(Row<QurenDeviceType>(N, N, R, R, false));
static_assert(Row<QurenMaintenanceStatus>(N, N, R, R, false));

// Constructors: from int (all but the trigger signal mode), from text (three).
static_assert(!std::is_constructible_v<QurenTriggerSignalMode, int>);
static_assert(std::is_constructible_v<QurenTriggerMode, int>);
static_assert(std::is_constructible_v<QurenTimeout, const std::string&>);
static_assert(std::is_constructible_v<QurenDeviceType, const std::string&>);
static_assert(std::is_constructible_v<QurenMaintenanceStatus, const std::string&>);
// Text construction is checked absent on two classes from the other groups, one of each assignment
// style.
static_assert(!std::is_constructible_v<QurenCodingQuality, const std::string&>);
static_assert(!std::is_constructible_v<QurenHardwareTriggerSignal, const std::string&>);

// --- The values table --------------------------------------------------------

// One class seen through plain numbers and texts.
struct Adapter
{
    // The number and text of a default-constructed value.
    std::function<std::pair<int, std::string>()> byDefault;
    // The text of a value holding the number.
    std::function<std::string(int)> textOf;
    // Assigns the text to a value holding start: the number afterwards and, for
    // the bool kind, what the assignment returned.
    std::function<std::pair<int, std::optional<bool>>(int, const std::string&)> assign;
};

// `QurenTimeout` converts straight to int. The others are cast to their Value enum, which becomes
// int on return; Row asserts that Value's underlying type is int.
template <typename T>
int NumberOf(const T& value)
{
    if constexpr (std::is_same_v<T, QurenTimeout>)
    {
        return static_cast<int>(value);
    }
    else
    {
        return static_cast<typename T::Value>(value);
    }
}

template <typename T>
T Holding(int number)
{
    // Through Value: the int constructor of QurenTimeout clamps, and the trigger
    // signal mode has none.
    return T(static_cast<typename T::Value>(number));
}

// Every lambda is captureless and typed only through ints and strings, so adapters for different
// classes fit one map.
template <typename T>
Adapter MakeAdapter()
{
    Adapter adapter;
    adapter.byDefault = [] {
        // A default-constructed value, read back as its number and its text.
        const T value;
        return std::make_pair(NumberOf(value), static_cast<std::string>(value));
    };
    adapter.textOf = [](int number) { return static_cast<std::string>(Holding<T>(number)); };
    adapter.assign = [](int start, const std::string& text) {
        T value = Holding<T>(start);
        // Stays empty for classes whose text assignment returns a reference, matching the "none"
        // meaning of `ClassRow::unrecognisedResult`.
        std::optional<bool> result;
        // `decltype` inspects the assignment without performing it; the assignment then runs
        // exactly once in whichever branch is chosen.
        if constexpr (std::is_same_v<decltype(value = text), bool>)
        {
            result = (value = text);
        }
        else
        {
            value = text;
        }
        return std::make_pair(NumberOf(value), result);
    };
    return adapter;
}

// Built once, on the first call, as a function-local static. Keys are the class names exactly as
// they appear in the table's first column.
const std::map<std::string, Adapter>& Adapters()
{
    static const std::map<std::string, Adapter> adapters = {
        {"QurenCodingQuality", MakeAdapter<QurenCodingQuality>()},
        {"QurenCodingStrategy", MakeAdapter<QurenCodingStrategy>()},
        {"QurenCoordinateSpace", MakeAdapter<QurenCoordinateSpace>()},
        {"QurenSurfaceSmoothness", MakeAdapter<QurenSurfaceSmoothness>()},
        {"QurenTemperaturesReader", MakeAdapter<QurenTemperaturesReader>()},
        {"QurenTextureSource", MakeAdapter<QurenTextureSource>()},
        {"QurenTriggerMode", MakeAdapter<QurenTriggerMode>()},
        {"QurenTriggerSignalMode", MakeAdapter<QurenTriggerSignalMode>()},
        {"QurenTimeout", MakeAdapter<QurenTimeout>()},
        {"QurenHardwareTriggerSignal", MakeAdapter<QurenHardwareTriggerSignal>()},
        {"QurenMarkerDotCorrectionOperationMode", MakeAdapter<QurenMarkerDotCorrectionOperationMode>()},
        {"QurenOperationMode", MakeAdapter<QurenOperationMode>()},
        {"QurenOutputTopology", MakeAdapter<QurenOutputTopology>()},
        {"QurenPatternDecompositionReach", MakeAdapter<QurenPatternDecompositionReach>()},
        {"QurenSamplingTopology", MakeAdapter<QurenSamplingTopology>()},
        {"QurenDeviceType", MakeAdapter<QurenDeviceType>()},
        {"QurenMaintenanceStatus", MakeAdapter<QurenMaintenanceStatus>()},
    };
    return adapters;
}

// One parsed table line. `both` lists pairs converting in both directions, `producedOnly`
// number-to-text pairs that are only output, and `acceptedOnly` text-to-number pairs that are only
// input. The unlisted pair is a number no enumerator names, with its text.
struct ClassRow
{
    std::string name;
    int defaultNumber = 0;
    std::vector<std::pair<int, std::string>> both;
    std::vector<std::pair<int, std::string>> producedOnly;
    std::vector<std::pair<std::string, int>> acceptedOnly;
    int unlistedNumber = 0;
    std::string unlistedText;
    // What an unrecognised text does: the number stored (none: kept) and the
    // result (none: the class returns a reference).
    std::optional<int> unrecognisedNumber;
    std::optional<bool> unrecognisedResult;
};

// Uses `getline`, so consecutive separators give empty pieces but a trailing separator gives none.
// For example, "a,,b" gives {"a","","b"}, "a," gives {"a"} and "" gives no pieces.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::string piece;
    std::istringstream stream(text);
    while (std::getline(stream, piece, separator))
    {
        pieces.push_back(piece);
    }
    return pieces;
}

// A lone "-" marks an empty column. Each comma-separated item is split at its first '=', so
// "0=Low,1=High" gives ("0","Low") and ("1","High").
std::vector<std::pair<std::string, std::string>> Pairs(const std::string& column)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    if (column == "-")
    {
        return pairs;
    }
    for (const std::string& item : Split(column, ','))
    {
        const size_t equals = item.find('=');
        pairs.emplace_back(item.substr(0, equals), item.substr(equals + 1));
    }
    return pairs;
}

// Columns hold, in order: name, default number, both-way pairs, produced-only pairs, accepted-only
// pairs (written text=number), unlisted number, its text and the unrecognised-text effect. A file
// that cannot be opened yields no rows, which the row-count test reports. A non-numeric number
// field makes `std::stoi` throw.
std::vector<ClassRow> ReadTable()
{
    std::ifstream file(std::string(ORVO_TEST_DATA_DIR) + "/EnumerationTexts.tsv");
    std::vector<ClassRow> rows;
    std::string line;
    while (std::getline(file, line))
    {
        // Blank lines and lines starting with '#' are skipped.
        if (line.empty() || line[0] == '#')
        {
            continue;
        }
        const std::vector<std::string> columns = Split(line, '\t');
        // A row with the wrong column count is reported as a failure, but the remaining rows are
        // still read.
        if (columns.size() != 8)
        {
            ADD_FAILURE() << "malformed row: " << line;
            continue;
        }
        ClassRow row;
        row.name = columns[0];
        row.defaultNumber = std::stoi(columns[1]);
        for (const auto& [number, text] : Pairs(columns[2]))
        {
            row.both.emplace_back(std::stoi(number), text);
        }
        for (const auto& [number, text] : Pairs(columns[3]))
        {
            row.producedOnly.emplace_back(std::stoi(number), text);
        }
        for (const auto& [text, number] : Pairs(columns[4]))
        {
            row.acceptedOnly.emplace_back(text, std::stoi(number));
        }
        row.unlistedNumber = std::stoi(columns[5]);
        // An empty text is spelled as two quote marks in the table, so it cannot be mistaken for a
        // missing field.
        row.unlistedText = columns[6] == "\"\"" ? "" : columns[6];
        // The effect is "keep" or a number, optionally followed by ",true" or ",false". For
        // example, "keep" leaves both optionals empty, and "3,false" gives number 3 and result
        // false. Any second word other than "true" reads as false.
        const std::vector<std::string> effect = Split(columns[7], ',');
        if (effect[0] != "keep")
        {
            row.unrecognisedNumber = std::stoi(effect[0]);
        }
        if (effect.size() > 1)
        {
            row.unrecognisedResult = effect[1] == "true";
        }
        rows.push_back(row);
    }
    return rows;
}

// Flips the case of every letter, leaving other characters unchanged; for example, "Rising"
// becomes "rISING". Characters pass through unsigned char because `isupper` and `tolower` require
// non-negative values.
std::string SwapCase(std::string text)
{
    for (char& c : text)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        c = std::isupper(u) ? static_cast<char>(std::tolower(u)) : static_cast<char>(std::toupper(u));
    }
    return text;
}

// The table must have exactly seventeen rows, each naming a class that has an adapter.
TEST(EnumerationLikeClasses, TableCoversEverySeventeenClasses)
{
    const std::vector<ClassRow> rows = ReadTable();
    ASSERT_EQ(rows.size(), 17u);
    for (const ClassRow& row : rows)
    {
        EXPECT_EQ(Adapters().count(row.name), 1u) << row.name;
    }
}

// Both-way pairs are checked in both directions, produced-only pairs only from number to text, and
// accepted-only pairs only from text to number.
TEST(EnumerationLikeClasses, ListedNumbersAndTextsConvertBothWays)
{
    for (const ClassRow& row : ReadTable())
    {
        SCOPED_TRACE(row.name);
        const Adapter& adapter = Adapters().at(row.name);
        // Start away from the number so that a conversion that does nothing fails.
        const int start = row.unlistedNumber;
        for (const auto& [number, text] : row.both)
        {
            EXPECT_EQ(adapter.textOf(number), text) << number;
            const auto [assigned, result] = adapter.assign(start, text);
            EXPECT_EQ(assigned, number) << text;
            // `unrecognisedResult` has a value exactly for the classes whose text assignment
            // returns bool, so it also decides whether a result can be checked.
            if (row.unrecognisedResult)
            {
                EXPECT_EQ(result, std::optional<bool>(true)) << text;
            }
        }
        for (const auto& [number, text] : row.producedOnly)
        {
            EXPECT_EQ(adapter.textOf(number), text) << number;
        }
        for (const auto& [text, number] : row.acceptedOnly)
        {
            const auto [assigned, result] = adapter.assign(start, text);
            EXPECT_EQ(assigned, number) << text;
            if (row.unrecognisedResult)
            {
                EXPECT_EQ(result, std::optional<bool>(true)) << text;
            }
        }
    }
}

// The default's text must equal the text produced for the default number. This ties the default
// constructor to the number-to-text path.
TEST(EnumerationLikeClasses, DefaultAndUnlistedNumber)
{
    for (const ClassRow& row : ReadTable())
    {
        SCOPED_TRACE(row.name);
        const Adapter& adapter = Adapters().at(row.name);
        const auto [number, text] = adapter.byDefault();
        EXPECT_EQ(number, row.defaultNumber);
        EXPECT_EQ(text, adapter.textOf(row.defaultNumber));
        EXPECT_EQ(adapter.textOf(row.unlistedNumber), row.unlistedText);
    }
}

// Builds texts the class must refuse, assigns each one, and compares the stored number and the
// result with the row's effect column.
TEST(EnumerationLikeClasses, UnrecognisedTextsDoWhatTheClassSays)
{
    for (const ClassRow& row : ReadTable())
    {
        SCOPED_TRACE(row.name);
        const Adapter& adapter = Adapters().at(row.name);
        // Texts only ever produced are refused as input, as are listed texts in
        // other letter case and the empty text.
        std::vector<std::string> refused = {"", " ", "Unknown"};
        // Both-way and accepted-only texts.
        std::vector<std::string> accepted;
        for (const auto& [number, text] : row.both)
        {
            accepted.push_back(text);
        }
        for (const auto& [text, number] : row.acceptedOnly)
        {
            accepted.push_back(text);
        }
        for (const std::string& text : accepted)
        {
            refused.push_back(SwapCase(text));
            refused.push_back(" " + text);
            refused.push_back(text + "x");
        }
        for (const auto& [number, text] : row.producedOnly)
        {
            refused.push_back(text);
        }
        // A start other than the fallback shows whether the value was kept.
        const int start = row.both.back().first;
        for (const std::string& text : refused)
        {
            // A variant can coincide with an accepted text, for example when a text has no letters
            // and swapping case changes nothing, so such candidates are skipped.
            if (std::find(accepted.begin(), accepted.end(), text) != accepted.end())
            {
                continue;
            }
            const auto [assigned, result] = adapter.assign(start, text);
            // For a "keep" row the expected number is the start itself.
            EXPECT_EQ(assigned, row.unrecognisedNumber.value_or(start)) << '"' << text << '"';
            EXPECT_EQ(result, row.unrecognisedResult) << '"' << text << '"';
        }
    }
}

// --- The documented named cases, on the real types --------------------------

TEST(EnumerationLikeClasses, NamedCases)
{
    // The default trigger mode holds NoValue with an empty text, yet the text "NoValue" is
    // accepted and stores 3.
    QurenTriggerMode trigger;
    EXPECT_EQ(static_cast<QurenTriggerMode::Value>(trigger), QurenTriggerMode::NoValue);
    EXPECT_EQ(static_cast<std::string>(trigger), "");
    EXPECT_TRUE(trigger = std::string("NoValue"));
    EXPECT_EQ(static_cast<int>(static_cast<QurenTriggerMode::Value>(trigger)), 3);
    // After holding 1, the lower-case "freerun" is refused and the value becomes 3 rather than
    // staying 1: refusal stores NoValue, it does not keep.
    trigger = 1;
    EXPECT_FALSE(trigger = std::string("freerun"));
    EXPECT_EQ(static_cast<int>(static_cast<QurenTriggerMode::Value>(trigger)), 3);

    // An empty text is refused and resets the value to NoValue even after "Rising" was accepted.
    QurenTriggerSignalMode signal;
    EXPECT_EQ(static_cast<std::string>(signal), "");
    EXPECT_TRUE(signal = std::string("Rising"));
    EXPECT_EQ(static_cast<QurenTriggerSignalMode::Value>(signal), QurenTriggerSignalMode::Rising);
    EXPECT_FALSE(signal = std::string(""));
    EXPECT_EQ(static_cast<QurenTriggerSignalMode::Value>(signal), QurenTriggerSignalMode::NoValue);

    // The same word, different numbers in different classes.
    QurenHardwareTriggerSignal hardware;
    // "Rising" is 2 in the hardware class and 0 in the trigger signal mode, so texts must be
    // converted through the right class.
    hardware = std::string("Rising");
    EXPECT_EQ(hardware, QurenHardwareTriggerSignal::Rising);
    EXPECT_EQ(static_cast<int>(static_cast<QurenHardwareTriggerSignal::Value>(hardware)), 2);
    EXPECT_EQ(static_cast<int>(QurenTriggerSignalMode::Rising), 0);
    QurenCodingStrategy strategy;
    QurenSurfaceSmoothness smoothness;
    EXPECT_TRUE(strategy = std::string("Normal"));
    EXPECT_TRUE(smoothness = std::string("Normal"));
    EXPECT_EQ(static_cast<int>(static_cast<QurenCodingStrategy::Value>(strategy)), 1);
    EXPECT_EQ(static_cast<int>(static_cast<QurenSurfaceSmoothness::Value>(smoothness)), 2);

    // "Quren3DCam" is an accepted-only text: it stores `Drevalith3D`, whose produced text is
    // "Drevalith-3D".
    const QurenDeviceType cam(std::string("Quren3DCam"));
    EXPECT_EQ(static_cast<QurenDeviceType::Value>(cam), QurenDeviceType::Drevalith3D);
    EXPECT_EQ(static_cast<std::string>(cam), "Drevalith-3D");
    // Texts are case-sensitive: the lower-case text gives NoValue, not the start value 1.
    QurenDeviceType scan(1);
    scan = std::string("quren3dscan");
    EXPECT_EQ(static_cast<QurenDeviceType::Value>(scan), QurenDeviceType::NoValue);

    // A recognised text and a garbage text both store 100 here, and the number 5 produces the text
    // "NoValue".
    EXPECT_EQ(static_cast<int>(static_cast<QurenMaintenanceStatus::Value>(
                  QurenMaintenanceStatus(std::string("QurenMaintenanceError")))),
              100);
    EXPECT_EQ(static_cast<int>(static_cast<QurenMaintenanceStatus::Value>(QurenMaintenanceStatus(std::string("x")))),
              100);
    EXPECT_EQ(static_cast<std::string>(QurenMaintenanceStatus(5)), "NoValue");

    // This class's own default is Small; the processing settings record starts it at a different
    // value.
    const QurenPatternDecompositionReach reach;
    EXPECT_EQ(reach, QurenPatternDecompositionReach::Small);
    EXPECT_EQ(static_cast<std::string>(reach), "Small");

    // Equality compares numbers, also of values no enumerator names.
    EXPECT_TRUE(QurenCodingQuality(7) == QurenCodingQuality(7));
    EXPECT_FALSE(QurenCodingQuality(7) == QurenCodingQuality(3));
    EXPECT_TRUE(QurenCodingQuality(3) == QurenCodingQuality::Ultra);
}

// --- QurenTimeout --------------------------------------------------------------

TEST(QurenTimeout, TextsAndNumbers)
{
    // One text, the number it must leave behind, and what assignment must return.
    struct Case
    {
        std::string text;
        int number;
        bool result;
    };
    // Named texts and decimal integers within int range are accepted, including leading
    // whitespace, a plus sign and trailing non-digits ("15abc" gives 15). Values below -3,
    // out-of-range numbers, empty text and names in another letter case are refused and leave -3.
    const Case cases[] = {
        {"Default", -3, true},
        {"ZeroTimeout", 0, true},
        {"Infinity", -1, true},
        {"LastStored", -2, true},
        {"-3", -3, true},
        {"-2", -2, true},
        {"-4", -3, false},
        {"abc", -3, false},
        {"", -3, false},
        {"  15", 15, true},
        {"15", 15, true},
        {"15abc", 15, true},
        {"+15", 15, true},
        {"\t15", 15, true},
        {"2147483647", 2147483647, true},
        {"2147483648", -3, false},
        {"-2147483649", -3, false},
        {"-", -3, false},
        {"default", -3, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE('"' + c.text + '"');
        // Starting at 5000 shows that a refusal stores -3 instead of keeping the old value.
        QurenTimeout timeout(5000);
        EXPECT_EQ(timeout = c.text, c.result);
        EXPECT_EQ(static_cast<int>(timeout), c.number);
        // The text constructor applies the same rule.
        EXPECT_EQ(static_cast<int>(QurenTimeout(c.text)), c.number);
    }
}

// Only the int paths clamp: `QurenTimeout(-10)` stores -3, while a Value of -10 is stored
// unchanged and still reads back as "Default".
TEST(QurenTimeout, NumbersClampOnlyFromInt)
{
    EXPECT_EQ(static_cast<int>(QurenTimeout(-10)), -3);
    const QurenTimeout fromValue(static_cast<QurenTimeout::Value>(-10));
    EXPECT_EQ(static_cast<int>(fromValue), -10);
    EXPECT_EQ(static_cast<std::string>(fromValue), "Default");
    EXPECT_FALSE(fromValue.isNum());

    QurenTimeout timeout;
    // Assigning -10 returns false and stores -3, the same as a refused text.
    EXPECT_FALSE(timeout = -10);
    EXPECT_EQ(static_cast<int>(timeout), -3);
    // -1 is accepted and equals `Infinity`, a named value, so `isNum` is false.
    EXPECT_TRUE(timeout = -1);
    EXPECT_FALSE(timeout.isNum());
    EXPECT_TRUE(timeout == QurenTimeout::Infinity);
    EXPECT_TRUE(timeout == -1);

    // 0 is both named "ZeroTimeout" and counted as a number by `isNum`.
    EXPECT_TRUE(timeout = 0);
    EXPECT_EQ(static_cast<std::string>(timeout), "ZeroTimeout");
    EXPECT_TRUE(timeout.isNum());

    // A plain number produces its decimal text and compares equal to an int or a `QurenTimeout`
    // holding the same number.
    EXPECT_TRUE(timeout = 5000);
    EXPECT_EQ(static_cast<std::string>(timeout), "5000");
    EXPECT_TRUE(timeout == 5000);
    EXPECT_FALSE(timeout == 4999);
    EXPECT_TRUE(timeout == QurenTimeout(5000));
}

} // namespace
