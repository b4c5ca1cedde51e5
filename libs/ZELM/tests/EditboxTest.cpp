// The edit box's validation on the null renderer: what a paste may bring in.
#include "TestUtil.h"

#include <ZELM/src/Editbox.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Editbox, LongPastesNeitherCrashNorSlipPastAPattern)
{
    zelm_test::NullGui gui;
    CEGUI::Clipboard* clipboard = CEGUI::System::getSingleton().getClipboard();
    // Long enough that, with a pattern set, the paste is refused whole, while 4096 letters under
    // the same pattern pass; with the default it goes in whole.
    const std::string longText(100000, 'a');
    struct Case
    {
        const char* pattern; // null: the default
        std::string pasted;
        bool accepted;
    };
    const Case cases[] = {
        {nullptr, longText, true},
        {nullptr, "a path\twith tabs", true},
        {"[a-z]*", longText, false},
        {"[a-z]*", std::string(4096, 'b'), true},
        {"[a-z]*", "abc", true},
        {"[a-z]*", "ab1", false},
    };
    for (const Case& c : cases) {
        // Names the row by its pattern, or "default", and by the pasted length.
        SCOPED_TRACE(std::string(c.pattern ? c.pattern : "default") + ", " + std::to_string(c.pasted.size()));
        auto* box = static_cast<zelm::Editbox*>(gui.Make("DarkOrvo/Editbox"));
        if (c.pattern)
            box->setValidationString(c.pattern);
        clipboard->setText(CEGUI::String(c.pasted.c_str()));
        box->performPaste(*clipboard);
        // A refused paste leaves the new box empty: "ab1" fails "[a-z]*", so the length stays 0
        // instead of 3.
        EXPECT_EQ(box->getText().length(), c.accepted ? c.pasted.size() : 0u);
    }
}

} // namespace
