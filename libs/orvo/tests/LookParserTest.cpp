// The look document, one table of documents: what each gives and exactly what
// it logs, under which source.
#include <orvo/core/LookParser.h>
#include <orvo/core/Orvo.h>

#include <kbr/tests/support/LogRecorder.h>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace {

using Type = utils::LogEntry::Type;
using orvo::LookParser;
using orvo::SelectMode;

// One expected log entry: its text and the caller name it must be recorded under.
struct Logged
{
    std::string message;
    std::string source;
    // the recorded message only has to begin with the text
    bool prefix = false;
};

// One row of the table: the document, every message it must log, whether the constructor throws,
// and a check run on the parsed result only when construction succeeded.
struct Case
{
    const char* name;
    std::string document;
    std::vector<Logged> logs; // every message, all of type Error, in order
    bool throws = false;
    // The default check does nothing, so rows that throw or test only the log need no lambda.
    std::function<void(const LookParser&)> check = [](const LookParser&) {};
};

// Caller names the messages are recorded under: top-level keys log under the parser, keys inside
// views and units under ReadViewareaLooks.
const std::string kParser = "orvo::LookParser";
const std::string kViews = "orvo::LookParser::ReadViewareaLooks";

// Wraps keys into the root object at version "1.0"; Doc("\"width\": 800") gives {"orvo":
// {"version": "1.0", "width": 800}}, and an empty string leaves just the version.
std::string Doc(const std::string& inner)
{
    return R"({"orvo": {"version": "1.0")" + (inner.empty() ? std::string() : ", " + inner) + "}}";
}

std::string Views(const std::string& views)
{
    return Doc(R"("views": )" + views);
}

// A view with a zero position and a size that parses to (1, 0, 1, 0); extra keys are appended
// after a comma.
std::string View(const std::string& keys)
{
    return R"({"position": "0,0;0,0", "size": "1,0;1,0")" + (keys.empty() ? std::string() : ", " + keys) + "}";
}

// A document with one view whose units array holds the given text.
std::string Unit(const std::string& keys)
{
    return Views("[" + View(R"("units": [)" + keys + "]") + "]");
}

// Checks a single view holding a single unit parsed from kUnitId, whose
// "PointCloudResource:scans/a" splits at the colon into type and name, with the expected select
// mode and flags.
void ExpectUnit(const LookParser& look, SelectMode mode, bool gui, bool select)
{
    ASSERT_EQ(look.viewareaLooks.size(), 1u);
    ASSERT_EQ(look.viewareaLooks[0].units.size(), 1u);
    const orvo::ResourceLook& unit = look.viewareaLooks[0].units[0];
    EXPECT_EQ(unit.id.type, "PointCloudResource");
    EXPECT_EQ(unit.id.name, "scans/a");
    // From the unit rows: "permanent" alone gives Permanent; adding "auto-select" gives
    // AutoSelect, but only while "select-enabled" stays true; flags that are not booleans are
    // ignored and leave None.
    EXPECT_EQ(unit.selectMode, mode);
    EXPECT_EQ(unit.guiEnabled, gui);
    EXPECT_EQ(unit.selectEnabled, select);
}

// The grid-mode rows map "xy" to 1 and "yz" to 2 ("zx" gives 3 in the view keys row); the match is
// case sensitive, and any other text or a number gives 0.
std::function<void(const LookParser&)> GridMode(uint32_t mode)
{
    return [mode](const LookParser& look) {
        ASSERT_EQ(look.viewareaLooks.size(), 1u);
        EXPECT_EQ(look.viewareaLooks[0].gridMode, mode);
    };
}

// The grid-units rows take 2 and 2.0 alike, while text or 1e300, which does not fit a float, leave
// the default 1.
std::function<void(const LookParser&)> GridUnits(float units)
{
    return [units](const LookParser& look) {
        ASSERT_EQ(look.viewareaLooks.size(), 1u);
        EXPECT_EQ(look.viewareaLooks[0].gridUnits, units);
    };
}

// "views" given as an object rather than an array is skipped without a log.
std::function<void(const LookParser&)> NoViews()
{
    return [](const LookParser& look) { EXPECT_TRUE(look.viewareaLooks.empty()); };
}

// The caption used when the document gives none or gives a non-string; version 1.2.3 would give
// "ORVO v1.2.3".
std::string DefaultCaption()
{
    const utils::Version v = orvo::GetVersion();
    return "ORVO v" + std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

const std::string kUnitId = R"("id": "PointCloudResource:scans/a")";

std::vector<Case> Cases()
{
    // A document that is not JSON, lacks the "orvo" key or has a non-object root logs both
    // missing-key errors and throws; the JSON error's own text is matched only as a prefix under
    // ReadJsonString, and a version given as a number logs only the version error.
    return {
        {"minimal", Doc(""), {}, false,
         [](const LookParser& look) {
             // An empty root object yields these defaults: a 640 by 480 window, the version
             // caption, options and shortcuts on, background 3D3D3D and no views.
             EXPECT_EQ(look.window.width, 640);
             EXPECT_EQ(look.window.height, 480);
             EXPECT_EQ(look.window.caption, DefaultCaption());
             EXPECT_FALSE(look.window.maximized);
             EXPECT_FALSE(look.window.fullscreen);
             EXPECT_TRUE(look.optionsEnabled);
             EXPECT_TRUE(look.keyShortcutsEnabled);
             EXPECT_STREQ(look.backgroundColor.text, "3D3D3D");
             EXPECT_TRUE(look.viewareaLooks.empty());
         }},
        {"not json", "{\"orvo\": ",
         {{"<string> - ", "ReadJsonString", true},
          {"Key orvo is not defined", kParser},
          {"Look file version is not defined", kParser}},
         true},
        {"no root key", R"({"look": {"version": "1.0"}})",
         {{"Key orvo is not defined", kParser}, {"Look file version is not defined", kParser}}, true},
        {"root not an object", "[1, 2]",
         {{"Key orvo is not defined", kParser}, {"Look file version is not defined", kParser}}, true},
        {"version a number", R"({"orvo": {"version": 1.0}})", {{"Look file version is not defined", kParser}}, true},
        {"version 1.1 read on", R"({"orvo": {"version": "1.1", "height": 300, "views": [)" + View("") + "]}}",
         {{"Version1.1 not supported", kParser}}, false,
         [](const LookParser& look) {
             // Version "1.1" logs that it is unsupported, yet parsing goes on and reads the height
             // and the view.
             EXPECT_EQ(look.window.height, 300);
             EXPECT_EQ(look.viewareaLooks.size(), 1u);
         }},
        {"window keys",
         Doc(R"("caption": "Viewer", "maximized": true, "fullscreen": true, "width": 800, "height": 600,
                "options-enabled": false, "background": "00ff80", "key-shortcuts-enabled": false)"),
         {}, false,
         [](const LookParser& look) {
             EXPECT_EQ(look.window.caption, "Viewer");
             EXPECT_TRUE(look.window.maximized);
             EXPECT_TRUE(look.window.fullscreen);
             EXPECT_EQ(look.window.width, 800);
             EXPECT_EQ(look.window.height, 600);
             EXPECT_FALSE(look.optionsEnabled);
             EXPECT_FALSE(look.keyShortcutsEnabled);
             EXPECT_STREQ(look.backgroundColor.text, "00ff80");
         }},
        {"wrong json types ignored",
         Doc(R"("caption": 5, "maximized": 1, "width": 800.0, "height": "600", "options-enabled": "no",
                "background": 255, "key-shortcuts-enabled": 0)"),
         {}, false,
         [](const LookParser& look) {
             // Keys of the wrong JSON type are ignored without a log and keep their defaults; even
             // 800.0 for the integer width leaves 640.
             EXPECT_EQ(look.window.caption, DefaultCaption());
             EXPECT_FALSE(look.window.maximized);
             EXPECT_EQ(look.window.width, 640);
             EXPECT_EQ(look.window.height, 480);
             EXPECT_TRUE(look.optionsEnabled);
             EXPECT_TRUE(look.keyShortcutsEnabled);
             EXPECT_STREQ(look.backgroundColor.text, "3D3D3D");
         }},
        {"view keys",
         Views("[" +
               View(R"("sidebar-enabled": false, "sidebar-visible": false, "axes": false,
                       "enable-camera-animator": false, "enable-settings": false, "grid-mode": "zx")") +
               R"(, {"position": "0.5, 10; 0.25, -4", "size": "0.5,-20;0.75,30"}])"),
         {}, false,
         [](const LookParser& look) {
             // The second view shows that spaces around numbers in position and size are accepted,
             // and the defaults of a view given only those keys: axes and sidebar on, grid mode 0,
             // grid units 1, near 0.001, far 20, no units.
             ASSERT_EQ(look.viewareaLooks.size(), 2u);
             const orvo::ViewareaLook& first = look.viewareaLooks[0];
             EXPECT_FALSE(first.sidebarEnabled);
             EXPECT_FALSE(first.sidebarVisible);
             EXPECT_FALSE(first.axes);
             EXPECT_FALSE(first.enableCameraAnimator);
             EXPECT_FALSE(first.enableSettings);
             EXPECT_EQ(first.gridMode, 3u);
             const orvo::ViewareaLook& second = look.viewareaLooks[1];
             EXPECT_EQ(second.position, glm::vec4(0.5f, 10.0f, 0.25f, -4.0f));
             EXPECT_EQ(second.size, glm::vec4(0.5f, -20.0f, 0.75f, 30.0f));
             EXPECT_TRUE(second.axes);
             EXPECT_TRUE(second.sidebarEnabled);
             EXPECT_EQ(second.gridMode, 0u);
             EXPECT_EQ(second.gridUnits, 1.0f);
             EXPECT_EQ(second.nearPlane, 0.001f);
             EXPECT_EQ(second.farPlane, 20.0f);
             EXPECT_TRUE(second.units.empty());
         }},
        {"grid-mode xy", Views("[" + View(R"("grid-mode": "xy")") + "]"), {}, false, GridMode(1)},
        {"grid-mode yz", Views("[" + View(R"("grid-mode": "yz")") + "]"), {}, false, GridMode(2)},
        {"grid-mode XY", Views("[" + View(R"("grid-mode": "XY")") + "]"), {}, false, GridMode(0)},
        {"grid-mode xyz", Views("[" + View(R"("grid-mode": "xyz")") + "]"), {}, false, GridMode(0)},
        {"grid-mode a number", Views("[" + View(R"("grid-mode": 1)") + "]"), {}, false, GridMode(0)},
        {"grid-units 2", Views("[" + View(R"("grid-units": 2)") + "]"), {}, false, GridUnits(2.0f)},
        {"grid-units 2.0", Views("[" + View(R"("grid-units": 2.0)") + "]"), {}, false, GridUnits(2.0f)},
        {"grid-units text", Views("[" + View(R"("grid-units": "2")") + "]"), {}, false, GridUnits(1.0f)},
        {"grid-units beyond float", Views("[" + View(R"("grid-units": 1e300)") + "]"), {}, false, GridUnits(1.0f)},
        {"unit id only", Unit("{" + kUnitId + "}"), {}, false,
         [](const LookParser& look) { ExpectUnit(look, SelectMode::None, true, true); }},
        {"unit permanent", Unit("{" + kUnitId + R"(, "permanent": true, "gui-enabled": false})"), {}, false,
         [](const LookParser& look) { ExpectUnit(look, SelectMode::Permanent, false, true); }},
        {"unit permanent and auto-select", Unit("{" + kUnitId + R"(, "permanent": true, "auto-select": true})"), {},
         false, [](const LookParser& look) { ExpectUnit(look, SelectMode::AutoSelect, true, true); }},
        {"unit auto-select without selection",
         Unit("{" + kUnitId + R"(, "permanent": true, "auto-select": true, "select-enabled": false})"), {}, false,
         [](const LookParser& look) { ExpectUnit(look, SelectMode::Permanent, true, false); }},
        {"unit flags of wrong type", Unit("{" + kUnitId + R"(, "permanent": 1, "auto-select": "true"})"), {}, false,
         [](const LookParser& look) { ExpectUnit(look, SelectMode::None, true, true); }},
        {"views an object", Doc(R"("views": {"position": "0,0;0,0", "size": "1,0;1,0"})"), {}, false, NoViews()},
        {"units an object", Views("[" + View(R"("units": {"id": "A:b"})") + "]"), {}, false,
         [](const LookParser& look) {
             // A "units" object rather than an array leaves the view without units and logs
             // nothing.
             ASSERT_EQ(look.viewareaLooks.size(), 1u);
             EXPECT_TRUE(look.viewareaLooks[0].units.empty());
         }},
        {"view not an object", Views("[5, " + View("") + "]"), {{"Key position is required", kViews}}, false,
         [](const LookParser& look) {
             // With 5 in place of the first view, only the missing position is logged and a single
             // view with size (1, 0, 1, 0) results.
             ASSERT_EQ(look.viewareaLooks.size(), 1u);
             EXPECT_EQ(look.viewareaLooks[0].size, glm::vec4(1, 0, 1, 0));
         }},
        {"second view without size",
         Views("[" + View(R"("axes": false)") + R"(, {"position": "0.5,0;0,0"}, )" + View("") + "]"),
         {{"Key size is required", kViews}}, false,
         [](const LookParser& look) {
             // The view missing "size" logs once and is kept with size (1, 0, 1, 0) and axes at
             // their default rather than the first view's false, but reading stops there: the
             // third view is not added.
             ASSERT_EQ(look.viewareaLooks.size(), 2u);
             EXPECT_FALSE(look.viewareaLooks[0].axes);
             EXPECT_EQ(look.viewareaLooks[1].position, glm::vec4(0.5f, 0, 0, 0));
             EXPECT_EQ(look.viewareaLooks[1].size, glm::vec4(1, 0, 1, 0));
             EXPECT_TRUE(look.viewareaLooks[1].axes);
         }},
        {"unit without id",
         Views("[" + View(R"("units": [{"id": "A:b"}, {"permanent": true}, {"id": "C:d"}])") + ", " + View("") + "]") ,
         {{"Key id is required", kViews}}, false,
         [](const LookParser& look) {
             // The unit missing "id" logs once and reading stops there: only "A:b" is kept, and
             // neither "C:d" nor the second view is added.
             ASSERT_EQ(look.viewareaLooks.size(), 1u);
             ASSERT_EQ(look.viewareaLooks[0].units.size(), 1u);
             EXPECT_EQ(look.viewareaLooks[0].units[0].id.ToString(), "A:b");
         }},
        {"position not a composite", Views(R"([{"position": "0,0", "size": "1,0;1,0"}])"),
         {{"Position must contain two composites (x and y) separated by a \";\"", "orvo::StringToCompositePosition"}},
         true},
    };
}

TEST(LookParserTest, DocumentTable)
{
    // Each row builds a fresh LookParser from its document under a fresh recorder.
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        orvo_test::LogRecorder log;
        // Held by pointer, so a row that throws leaves it empty and its check is skipped.
        std::unique_ptr<LookParser> look;
        bool threw = false;
        try {
            look = std::make_unique<LookParser>(c.document);
        } catch (const std::exception&) {
            threw = true;
        }
        EXPECT_EQ(threw, c.throws);
        const std::vector<orvo_test::LogMessage> messages = log.Messages();
        // The count must match before the texts are compared one by one in order; every message
        // must be an error.
        ASSERT_EQ(messages.size(), c.logs.size()) << log.Dump();
        for (size_t i = 0; i < messages.size(); ++i) {
            EXPECT_EQ(messages[i].type, Type::Error) << log.Dump();
            EXPECT_EQ(messages[i].caller, c.logs[i].source);
            // rfind at position 0 returns 0 exactly when the message starts with the expected
            // text.
            if (c.logs[i].prefix)
                EXPECT_EQ(messages[i].message.rfind(c.logs[i].message, 0), 0u) << messages[i].message;
            else
                EXPECT_EQ(messages[i].message, c.logs[i].message);
        }
        if (look)
            c.check(*look);
    }
}

} // namespace
