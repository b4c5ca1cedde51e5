/*
 * Tests the logging layer in two parts: how one entry renders as a line through ToString, and how
 * the ulog calls route entries. With no handler installed, lines go to the console, split between
 * stdout and stderr by type. Installed handlers replace the console and are called in installation
 * order, while a handler passed to a single call receives that entry alone. Console output is
 * captured with gtest and passed through StripTime, so expected lines hold (T) where the time was.
 * Handler tests use RecordingHandler to inspect what each handler received.
 */
#include "TestUtil.h"

#include <kitbase/Log.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <thread>

using kitbase_test::LogStateFixture;
using kitbase_test::ReadLines;
using kitbase_test::RecordingHandler;
using kitbase_test::ScratchPath;
using kitbase_test::SplitLines;
using kitbase_test::StripTime;
using Type = utils::LogEntry::Type;

namespace {

// Format handed to ToString in most tests; the time it produces is replaced before comparison, so
// only the layout around it is checked.
const std::string FORMAT = "%Y-%m-%d %H:%M:%S";

// Wraps a string in ulog::Category so case tables can hold plain category names.
ulog::Category Cat(const std::string& text)
{
    return ulog::Category(text);
}

} // namespace

TEST(LogLineTest, FormatOfEveryFieldCombination)
{
    const std::string caller33 = "abcdefghijabcdefghijabcdefghijabc";
    const std::string caller40 = "abcdefghijabcdefghijabcdefghijabcdefghij";
    struct Case
    {
        Type type;
        std::string category;
        std::string caller;
        std::string expected;
    };
    // Type labels are padded to 12 characters, e.g. "[Warning]" (9) plus 3 spaces, and Plain has
    // neither label nor padding. A non-empty caller becomes a leading space, the bracketed name
    // and padding to 36: "x" gives 1+3 characters plus 32 spaces, and 32 characters give 35 plus
    // one space. An empty caller drops the field, leaving "(T) : msg". A category other than
    // Default follows the message as " <name>".
    const Case cases[] = {
        {Type::Error, "Default", "tesk::ExportTesk",
         "[Error]     (T)  [tesk::ExportTesk]                 : msg"},
        {Type::Warning, "Default", "", "[Warning]   (T) : msg"},
        {Type::Debug, "Default", "a::B::C", "[Debug]     (T)  [a::B::C]                          : msg"},
        {Type::Info, "Default", "x", "[Info]      (T)  [x]                                : msg"},
        {Type::Critical, "Default", "", "[Critical]  (T) : msg"},
        {Type::Plain, "Default", "", "(T) : msg"},
        // 33 characters fill the 36-wide field exactly; longer ones are written whole.
        {Type::Info, "Default", caller33, "[Info]      (T)  [abcdefghijabcdefghijabcdefghijabc]: msg"},
        {Type::Info, "Default", caller40, "[Info]      (T)  [abcdefghijabcdefghijabcdefghijabcdefghij]: msg"},
        {Type::Info, "Default", caller33.substr(0, 32), "[Info]      (T)  [abcdefghijabcdefghijabcdefghijab] : msg"},
        // Only the exact text "Default" is left out.
        {Type::Info, "net", "", "[Info]      (T) : msg <net>"},
        {Type::Info, "", "", "[Info]      (T) : msg <>"},
        {Type::Info, "default", "", "[Info]      (T) : msg <default>"},
    };
    for (const Case& c : cases) {
        // Prints the expected line with any failure so the failing case in the table can be told
        // apart.
        SCOPED_TRACE(c.expected);
        const ulog::Entry entry(c.type, Cat(c.category), "msg", c.caller);
        EXPECT_EQ(StripTime(entry.ToString(FORMAT)), c.expected);
    }
}

TEST(LogLineTest, TimeIsLocalWholeSecondsInTheGivenFormat)
{
    const utils::LogEntry entry(Type::Info, "m", "");
    // The expected text is rebuilt from the entry's own timestamp, truncated to seconds, with
    // localtime_r and strftime, so the check holds in any time zone and shows that ToString uses
    // local time without fractions.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(entry.GetTime());
    std::tm local{};
    localtime_r(&seconds, &local);
    char expected[80];
    std::strftime(expected, sizeof(expected), "%d.%m.%Y %H-%M-%S %Z", &local);
    EXPECT_EQ(entry.ToString("%d.%m.%Y %H-%M-%S %Z"), std::string("[Info]      (") + expected + ") : m");
    // An empty format leaves the parentheses empty rather than falling back to some default
    // layout.
    EXPECT_EQ(entry.ToString(""), "[Info]      () : m");
    // The timestamp must lie within two seconds of now, so it is taken when the entry is made.
    EXPECT_LE(std::abs(std::time(nullptr) - seconds), 2);
}

TEST(LogLineTest, PlainEntryAndEntryValueSemantics)
{
    utils::LogEntry plain("text");
    EXPECT_EQ(plain.GetType(), Type::Plain);
    EXPECT_TRUE(plain.GetCaller().empty());
    EXPECT_FALSE(plain.IsRead());
    plain.Read();
    // The copy is made after Read, so it shows that the read flag is copied along with the
    // timestamp.
    const utils::LogEntry copy = plain;
    EXPECT_TRUE(copy.IsRead());
    EXPECT_EQ(copy.GetTime(), plain.GetTime());

    ulog::Entry source(Type::Error, Cat("c"), "message", "caller");
    const auto time = source.GetTime();
    // After the move only the target is read; every field, the time included, must come across.
    ulog::Entry moved = std::move(source);
    EXPECT_EQ(moved.GetMessage(), "message");
    EXPECT_EQ(moved.GetCaller(), "caller");
    EXPECT_EQ(moved.GetCategory().Get(), "c");
    EXPECT_EQ(moved.GetTime(), time);
}

TEST(LogLineTest, TypeTextsAndUnknownValues)
{
    const std::pair<Type, std::string> texts[] = {{Type::Debug, "Debug"}, {Type::Info, "Info"},
                                                  {Type::Warning, "Warning"}, {Type::Error, "Error"},
                                                  {Type::Critical, "Critical"}, {Type::Plain, ""}};
    for (const auto& [type, text] : texts) {
        EXPECT_EQ(utils::LogEntry::TypeToString(type), text);
        EXPECT_EQ(utils::LogEntry::TypeToWstring(type), std::wstring(text.begin(), text.end()));
    }
    // Values with no enumerator: TypeToString must throw UnhandledConditionError with that exact
    // text, TypeToWstring an exception derived from std::logic_error, and ToString of an entry
    // holding such a type throws as well, so such an entry cannot be printed.
    for (int forged : {-1, 6, 1000}) {
        const auto type = static_cast<Type>(forged);
        // The try form is used instead of EXPECT_THROW so the message text can be checked too.
        try {
            utils::LogEntry::TypeToString(type);
            ADD_FAILURE() << forged << " accepted";
        }
        catch (const std_ext::UnhandledConditionError& e) {
            EXPECT_STREQ(e.what(), "Unhandled condition.");
        }
        EXPECT_THROW(utils::LogEntry::TypeToWstring(type), std::logic_error);
        EXPECT_THROW(utils::LogEntry(type, "m", "c").ToString(FORMAT), std_ext::UnhandledConditionError);
    }
    // The lists run in increasing severity, with Info added in front for the IWEC list.
    EXPECT_EQ(utils::LogEntry::GetWECTypes(), (std::vector<Type>{Type::Warning, Type::Error, Type::Critical}));
    EXPECT_EQ(utils::LogEntry::GetIWECTypes(),
              (std::vector<Type>{Type::Info, Type::Warning, Type::Error, Type::Critical}));
    // Plain sorts after every severity in numeric value.
    EXPECT_GT(static_cast<int>(Type::Plain), static_cast<int>(Type::Critical));
}

// Groups the console and handler tests under LogStateFixture; each of them installs handlers or
// captures the streams.
class LogConsoleTest : public LogStateFixture
{
};

TEST_F(LogConsoleTest, BelowErrorToStdoutTheRestToStderr)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ulog::Debug("d", "ns::C::M");
    ulog::Info("i", "");
    ulog::Warn("w", "ns::C::M");
    ulog::Fail("f", "ns::C::M");
    ulog::Crash("c", "");
    ulog::InfoC(Cat("chan"), "ic", "");
    ulog::FailC(Cat("chan"), "fc", "x");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    // Lines are split and stripped one by one so each stream can be compared as a list in output
    // order.
    std::vector<std::string> outLines, errLines;
    for (const auto& line : SplitLines(out))
        outLines.push_back(StripTime(line));
    for (const auto& line : SplitLines(err))
        errLines.push_back(StripTime(line));
    // Debug, Info and Warning, with or without a category, land on stdout; Error and Critical go
    // to stderr.
    EXPECT_EQ(outLines, (std::vector<std::string>{
                            "[Debug]     (T)  [ns::C::M]                         : d",
                            "[Info]      (T) : i",
                            "[Warning]   (T)  [ns::C::M]                         : w",
                            "[Info]      (T) : ic <chan>",
                        }));
    EXPECT_EQ(errLines, (std::vector<std::string>{
                            "[Error]     (T)  [ns::C::M]                         : f",
                            "[Critical]  (T) : c",
                            "[Error]     (T)  [x]                                : fc <chan>",
                        }));
    // Every line, the last one included, ends with a newline.
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(err.back(), '\n');
}

TEST_F(LogConsoleTest, InstalledHandlersReplaceTheConsole)
{
    auto first = std::make_shared<RecordingHandler>();
    auto second = std::make_shared<RecordingHandler>();
    ulog::InstallHandler(first);
    ulog::InstallHandler(first); // the same object is kept once
    ulog::InstallHandler(second);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ulog::Info("one", "src");
    ulog::WarnC(Cat("chan"), "two", "");
    // With any handler installed the console gets nothing, even for a warning with a category.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    for (const auto& handler : {first, second}) {
        const auto messages = handler->Messages();
        // Two messages each: the repeated install of first did not make it receive every entry
        // twice.
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].type, Type::Info);
        // Calls without a category carry the category Default.
        EXPECT_EQ(messages[0].category, "Default");
        EXPECT_EQ(messages[0].message, "one");
        EXPECT_EQ(messages[0].caller, "src");
        EXPECT_EQ(messages[1].type, Type::Warning);
        EXPECT_EQ(messages[1].category, "chan");
    }

    // Removing a handler that is not installed changes nothing.
    ulog::UninstallHandler(std::make_shared<RecordingHandler>());
    ulog::UninstallHandler(first);
    ulog::Info("three", "");
    // first stops receiving once uninstalled, while second keeps counting.
    EXPECT_EQ(first->Messages().size(), 2u);
    EXPECT_EQ(second->Messages().size(), 3u);

    ulog::UninstallAllHandlers();
    testing::internal::CaptureStdout();
    ulog::Info("four", "");
    // Once the list is empty the console takes over again and former handlers hear nothing more.
    EXPECT_EQ(StripTime(testing::internal::GetCapturedStdout()), "[Info]      (T) : four\n");
    EXPECT_EQ(second->Messages().size(), 3u);
}

TEST_F(LogConsoleTest, HandlersAreCalledInInstallationOrder)
{
    struct Ordered : ulog::LogHandler
    {
        Ordered(std::vector<int>& log, int id) : log(log), id(id) {}
        void AddMessage(Type, ulog::Category, const std::string&, const std::string&) override { log.push_back(id); }
        std::vector<int>& log;
        int id;
    };
    std::vector<int> order;
    auto a = std::make_shared<Ordered>(order, 1), b = std::make_shared<Ordered>(order, 2),
         c = std::make_shared<Ordered>(order, 3);
    ulog::InstallHandler(b);
    ulog::InstallHandler(a);
    ulog::InstallHandler(c);
    ulog::Info("x", "");
    ulog::UninstallHandler(a); // the others keep their order
    ulog::Info("y", "");
    // Calls follow installation order (b, a, c gives 2, 1, 3), not creation order, and removing a
    // keeps 2 before 3.
    EXPECT_EQ(order, (std::vector<int>{2, 1, 3, 2, 3}));
}

TEST_F(LogConsoleTest, ExplicitHandlerIsTheOnlyReceiver)
{
    auto installed = std::make_shared<RecordingHandler>();
    auto explicitOne = std::make_shared<RecordingHandler>();
    // Not installed, nothing installed: still only the explicit handler, not the console.
    testing::internal::CaptureStdout();
    ulog::Info("a", "", explicitOne);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    ulog::InstallHandler(installed);
    // An explicit handler bypasses the installed ones: installed receives nothing in this whole
    // test.
    ulog::Fail("b", "", explicitOne);
    ulog::InstallHandler(explicitOne);
    // explicitOne is now installed as well, yet this call reaches it once: three messages in all,
    // not four.
    ulog::CrashC(Cat("k"), "c", "", explicitOne);
    EXPECT_TRUE(installed->Messages().empty());
    const auto messages = explicitOne->Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2].message, "c");
    EXPECT_EQ(messages[2].category, "k");
    EXPECT_EQ(messages[2].type, Type::Critical);
}

TEST_F(LogConsoleTest, EmptyHandlerElementSilencesLoggingUntilRemoved)
{
    // A null element counts as an installed handler, so the console is switched off, but nothing
    // receives the entries.
    ulog::InstallHandler(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ulog::Info("lost", "");
    ulog::Fail("lost", "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // Removing the null element by value restores the console.
    ulog::UninstallHandler(nullptr);
    testing::internal::CaptureStdout();
    ulog::Info("back", "");
    EXPECT_EQ(StripTime(testing::internal::GetCapturedStdout()), "[Info]      (T) : back\n");
}

TEST_F(LogConsoleTest, IgnorantHandlerPassesOnlyTypesAboveItsLevel)
{
    struct Case
    {
        std::shared_ptr<ulog::IgnorantHandler> handler;
        std::string out;
        std::string err;
    };
    // The default-constructed handler lets Warning and above through, as if its level were Info;
    // one built with Error passes only Critical. Lines it passes still reach the console with the
    // usual stdout and stderr split.
    const Case cases[] = {
        {std::make_shared<ulog::IgnorantHandler>(), "[Warning]   (T) : w\n",
         "[Error]     (T) : f\n[Critical]  (T) : c\n"},
        {std::make_shared<ulog::IgnorantHandler>(Type::Error), "", "[Critical]  (T) : c\n"},
    };
    for (const Case& c : cases) {
        // Clears the previous case's handler so each case runs with only its own handler.
        ulog::UninstallAllHandlers();
        ulog::InstallHandler(c.handler);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        ulog::Debug("d", "");
        ulog::Info("i", "");
        ulog::Warn("w", "");
        ulog::Fail("f", "");
        ulog::Crash("c", "");
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        std::string strippedOut, strippedErr;
        for (const auto& line : SplitLines(out))
            strippedOut += StripTime(line) + "\n";
        for (const auto& line : SplitLines(err))
            strippedErr += StripTime(line) + "\n";
        EXPECT_EQ(strippedOut, c.out);
        EXPECT_EQ(strippedErr, c.err);
    }
}

TEST_F(LogConsoleTest, ExceptionOfAHandlerReachesTheCallerAndFreesItsLock)
{
    struct Throwing : ulog::LogHandler
    {
        int calls = 0;
        void AddMessage(Type, ulog::Category, const std::string&, const std::string&) override
        {
            if (++calls == 1)
                throw std::runtime_error("sink broken");
        }
    };
    auto throwing = std::make_shared<Throwing>();
    auto after = std::make_shared<RecordingHandler>();
    ulog::InstallHandler(throwing);
    ulog::InstallHandler(after);
    // The first call throws out of Fail before after is reached, so later handlers miss that
    // entry.
    EXPECT_THROW(ulog::Fail("x", ""), std::runtime_error);
    EXPECT_TRUE(after->Messages().empty());
    // A lock left held would hang here.
    ulog::Fail("y", "");
    // throwing saw both calls, while after received only the second entry.
    EXPECT_EQ(throwing->calls, 2);
    EXPECT_EQ(after->Messages().size(), 1u);
}

TEST_F(LogConsoleTest, HandlerMayLogFromItsDestructorWhenUninstalled)
{
    struct LogsOnDestruction : ulog::LogHandler
    {
        void AddMessage(Type, ulog::Category, const std::string&, const std::string&) override {}
        // Logs while being destroyed; the expected console line shows the list is already empty at
        // that point.
        ~LogsOnDestruction() override { ulog::Info("closing", "LogsOnDestruction"); }
    };
    ulog::InstallHandler(std::make_shared<LogsOnDestruction>());
    testing::internal::CaptureStdout();
    ulog::UninstallAllHandlers(); // the list held the last reference; a deadlock would hang here
    EXPECT_EQ(StripTime(testing::internal::GetCapturedStdout()),
              "[Info]      (T)  [LogsOnDestruction]                : closing\n");
}
