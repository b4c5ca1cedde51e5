// Which class the toolkit makes for each type name once the widget classes are
// registered, and that the scheme's looks stay with their types.
#include "TestUtil.h"

#include <ZELM/src/ArrayPanel.h>
#include <ZELM/src/Combobox.h>
#include <ZELM/src/Editbox.h>
#include <ZELM/src/Spinner.h>
#include <ZELM/src/StatusIcon.h>
#include <ZELM/src/WaitCircle.h>

#include <kbr/tests/support/LogRecorder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <unistd.h>

namespace {

// One expectation per type name: the name given to the window manager, the look-and-feel the
// window must report, and a check for the class it must be.
struct Case
{
    const char* type;
    const char* look;
    std::function<bool(CEGUI::Window*)> isClass;
};

// True only when the window is a T or derives from it; a null window yields false, since
// dynamic_cast of a null pointer is null.
template <class T>
bool Is(CEGUI::Window* window)
{
    return dynamic_cast<T*>(window) != nullptr;
}

TEST(Registration, EachTypeMakesItsClassWithTheSchemesLook)
{
    orvo_test::LogRecorder log;
    zelm_test::NullGui gui;
    const Case cases[] = {
        {"DarkOrvo/WaitCircle", "DarkOrvo/WaitCircle", Is<zelm::WaitCircle>},
        {"DarkOrvo/WaitCircleLarge", "DarkOrvo/WaitCircleLarge", Is<zelm::WaitCircleLarge>},
        {"DarkOrvo/ArrayPanel", "DarkOrvo/ArrayPanel", Is<zelm::ArrayPanel>},
        {"DarkOrvo/StatusIcon", "DarkOrvo/StatusIcon", Is<zelm::StatusIcon>},
        {"DarkOrvo/Combobox", "DarkOrvo/Combobox", Is<zelm::Combobox>},
        // The toolkit's own types now name ours, and with them our looks.
        {"CEGUI/Combobox", "DarkOrvo/Combobox", Is<zelm::Combobox>},
        {"DarkOrvo/Editbox", "DarkOrvo/Editbox", Is<zelm::Editbox>},
        {"CEGUI/Editbox", "DarkOrvo/Editbox", Is<zelm::Editbox>},
        {"DarkOrvo/Spinner", "DarkOrvo/Spinner", Is<zelm::Spinner>},
        {"CEGUI/Spinner", "DarkOrvo/Spinner", Is<zelm::Spinner>},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Make attaches the window to the root; its result is used unchecked, so an unknown type
        // surfaces as an exception from the window manager.
        CEGUI::Window* window = gui.Make(c.type);
        EXPECT_TRUE(c.isClass(window));
        EXPECT_EQ(c.look, std::string(window->getLookNFeel().c_str()));
    }
    // A large wait circle is a wait circle, never the other way round.
    EXPECT_FALSE(Is<zelm::WaitCircleLarge>(gui.Make("DarkOrvo/WaitCircle")));

    // Both composite widgets hold an inner editbox named __auto_editbox__, and that child must
    // itself be our Editbox class.
    for (const char* owner : {"DarkOrvo/Combobox", "DarkOrvo/Spinner"}) {
        SCOPED_TRACE(owner);
        CEGUI::Window* window = gui.Make(owner);
        EXPECT_TRUE(Is<zelm::Editbox>(window->getChild("__auto_editbox__")));
    }
    // Creating the types above may warn, but any error entry fails the test.
    for (const auto& m : log.Messages())
        EXPECT_NE(utils::LogEntry::Error, m.type) << m.message;
}

TEST(Registration, SchemeWithoutAMappingStartsAndLeavesThatTypeUnknown)
{
    namespace fs = std::filesystem;
    // A per-process folder under the temp directory, cleared first in case an earlier run left it
    // behind.
    const fs::path dir = fs::temp_directory_path() / ("zelm_scheme_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::copy(zelm_test::ResourceDir(), dir);
    const fs::path scheme = dir / "DarkOrvo.scheme";
    std::stringstream kept;
    {
        std::ifstream in(scheme);
        std::string line;
        // Drops each line holding the exact mapping attribute; the closing quote in the pattern
        // keeps the DarkOrvo/WaitCircleLarge line, whose name runs on past WaitCircle.
        while (std::getline(in, line))
            if (line.find("windowType=\"DarkOrvo/WaitCircle\"") == std::string::npos)
                kept << line << "\n";
    }
    // A temporary ofstream truncates the scheme and writes the kept lines back.
    std::ofstream(scheme) << kept.str();

    {
        zelm_test::NullGui gui(dir.string() + "/");
        // With its mapping gone the scheme type is unknown, yet the bare class name still builds a
        // WaitCircle with an empty look, and the Large mapping still works.
        EXPECT_THROW(gui.Make("DarkOrvo/WaitCircle"), CEGUI::UnknownObjectException);
        CEGUI::Window* bare = gui.Make("WaitCircle");
        EXPECT_TRUE(Is<zelm::WaitCircle>(bare));
        EXPECT_EQ("", std::string(bare->getLookNFeel().c_str()));
        EXPECT_TRUE(Is<zelm::WaitCircleLarge>(gui.Make("DarkOrvo/WaitCircleLarge")));
    }
    fs::remove_all(dir);
}

// The packaged toolkit has no regular-expression matcher; ours lets a spinner
// be made and validates what is typed into it.
TEST(Registration, SpinnerFromTheSchemeValidatesTypedText)
{
    zelm_test::NullGui gui;
    auto* spinner = static_cast<zelm::Spinner*>(gui.Make("DarkOrvo/Spinner"));
    spinner->setTextInputMode(CEGUI::Spinner::FloatingPoint);
    spinner->setSize(CEGUI::USize(CEGUI::UDim(0, 100), CEGUI::UDim(0, 24)));
    auto* edit = static_cast<CEGUI::Editbox*>(spinner->getChild("__auto_editbox__"));
    struct Typed
    {
        const char* text;
        const char* result;
    };
    // A number is taken whole; each letter is refused, so the text stays empty.
    for (const Typed& t : {Typed{"12.5", "12.5"}, Typed{"abc", ""}}) {
        SCOPED_TRACE(t.text);
        edit->setText("");
        // Injected characters go to the active window, so the editbox is activated and its caret
        // put at the start of the emptied text.
        edit->activate();
        edit->setCaretIndex(0);
        for (const char* c = t.text; *c; ++c)
            gui.Context().injectChar(static_cast<unsigned char>(*c));
        EXPECT_EQ(t.result, std::string(edit->getText().c_str()));
    }
}

} // namespace
