// The toolkit's log reaches ulog: errors and warnings only, one complaint never.
#include <ZELM/src/GuiSystem.h>
#include <ZELM/src/detail/Toolkit.h>

#include <kbr/tests/support/LogRecorder.h>

#include <CEGUI/Logger.h>
#include <CEGUI/System.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Type = utils::LogEntry::Type;

TEST(LoggerProxy, PassesErrorsAndWarningsAndDropsTheRest)
{
    // Installing twice must leave the logger singleton where it was: the pointer taken between the
    // two calls has to match afterwards, so a second install that replaced the logger fails here.
    zelm::detail::InstallLoggerProxy();
    // A second start of the toolkit keeps the one logger.
    CEGUI::Logger* logger = CEGUI::Logger::getSingletonPtr();
    zelm::detail::InstallLoggerProxy();
    ASSERT_EQ(logger, CEGUI::Logger::getSingletonPtr());

    // The toolkit's complaint about deleting a missing window is expected to vanish when raised as
    // an error, yet to pass when raised as a warning.
    const std::string complaint =
        "CEGUI::InvalidRequestException in function ... [WindowManager] Attempt to delete Window that does not "
        "exist! Window: x";
    struct Case
    {
        CEGUI::LoggingLevel level;
        std::string message;
        std::optional<Type> logged;
    };
    // Only Errors and Warnings reach the log, each as its own entry type; the last row carries
    // multi-byte UTF-8 and must come back byte for byte.
    const Case cases[] = {
        {CEGUI::Errors, "x", Type::Error},
        {CEGUI::Errors, complaint, std::nullopt},
        {CEGUI::Warnings, complaint, Type::Warning},
        {CEGUI::Standard, "standard", std::nullopt},
        {CEGUI::Informative, "informative", std::nullopt},
        {CEGUI::Insane, "insane", std::nullopt},
        {CEGUI::Errors, "Gr\xC3\xB6\xC3\x9F" "e", Type::Error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        orvo_test::LogRecorder log;
        // The bytes go in as utf8, so the toolkit decodes them as UTF-8 rather than as single-byte
        // text.
        CEGUI::Logger::getSingleton().logEvent(
            CEGUI::String(reinterpret_cast<const CEGUI::utf8*>(c.message.c_str())), c.level);
        const auto messages = log.Messages();
        if (!c.logged) {
            EXPECT_TRUE(messages.empty()) << log.Dump();
            continue;
        }
        ASSERT_EQ(1u, messages.size());
        EXPECT_EQ(*c.logged, messages[0].type);
        EXPECT_EQ(c.message, messages[0].message);
        EXPECT_EQ("CEGUI", messages[0].caller);
    }
}

} // namespace

namespace {

// Without Initialize there is no window to leave and no toolkit to stop.
TEST(GuiSystemLifecycle, DestroyedWithoutInitializeDoesNothing)
{
    orvo_test::LogRecorder log;
    {
        // Built and destroyed within this block, with no Initialize call in between.
        zelm::GuiSystem gui;
    }
    EXPECT_EQ(nullptr, CEGUI::System::getSingletonPtr());
    EXPECT_EQ(0u, log.Count());
}

} // namespace
