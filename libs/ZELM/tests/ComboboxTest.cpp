// Combo box values and list size, list rows, select-all and the spinner's
// accept-only typing, on the null renderer with the real scheme and fonts.
#include "TestUtil.h"

#include <ZELM/src/Combobox.h>
#include <ZELM/src/Editbox.h>
#include <ZELM/src/ListboxTextItem.h>
#include <ZELM/src/Spinner.h>

#include <kbr/tests/support/LogRecorder.h>

#include <gtest/gtest.h>

namespace {

using CEGUI::UDim;

// Builds combo boxes, edit boxes and spinners through the shared GUI and drives them with injected
// key and character input.
class ComboboxTest : public ::testing::Test
{
protected:
    // Placed at pixel (10, y) with size 200 x 300; the y argument lets a box sit near the root's
    // bottom.
    zelm::Combobox* MakeBox(float y = 10)
    {
        auto* box = static_cast<zelm::Combobox*>(gui.Make("DarkOrvo/Combobox"));
        box->setPosition(CEGUI::UVector2(UDim(0, 10), UDim(0, y)));
        box->setSize(CEGUI::USize(UDim(0, 200), UDim(0, 300)));
        return box;
    }
    // The drop list is the box's child under the toolkit's own name.
    static CEGUI::Window* DropList(zelm::Combobox* box) { return box->getChild(CEGUI::Combobox::DropListName); }
    // The height the toolkit's own text row has in the list's font.
    static float StockRowHeight(zelm::Combobox* box, const char* text)
    {
        // A stock row owned by the drop list is measured in that list's font and serves as the
        // baseline for this library's rows.
        CEGUI::ListboxTextItem stock(text);
        stock.setOwnerWindow(DropList(box));
        return stock.getPixelSize().d_height;
    }
    void TypeText(const std::string& text)
    {
        // Each byte becomes one injected character; the tests type only ASCII.
        for (unsigned char c : text)
            gui.Context().injectChar(c);
    }
    void Key(CEGUI::Key::Scan scan)
    {
        gui.Context().injectKeyDown(scan);
        gui.Context().injectKeyUp(scan);
    }
    void SelectAll()
    {
        // Control is held across A's press and release.
        gui.Context().injectKeyDown(CEGUI::Key::LeftControl);
        Key(CEGUI::Key::A);
        gui.Context().injectKeyUp(CEGUI::Key::LeftControl);
    }

    orvo_test::LogRecorder log;
    zelm_test::NullGui gui;
};

TEST_F(ComboboxTest, ValuesTextsAndSelection)
{
    zelm::Combobox* box = MakeBox();
    // An empty box reports value -1 and empty text.
    EXPECT_EQ(-1, box->GetValueOfSelected());
    EXPECT_EQ("", box->GetTextOfSelected());

    box->AddItems({"a", "b", "c"});
    box->AddItem("d");
    box->AddItems({"e", "f"});
    // The value cases show AddItems numbering rows 0 to 5 by position; these rows carry explicit
    // values, two of them 7.
    box->AddValueItems({{"Gr\xC3\xB6\xC3\x9F" "e", 7}, {"again", 7}, {"A", 1}});
    struct Case
    {
        const char* how;
        std::string text;
        int value;
        int expectValue;
        std::string expectText;
    };
    // Cases run in order on one box, so a case that keeps the selection expects what the case
    // before it chose, as 42 keeps 7.
    const Case cases[] = {
        {"by value", "", 3, 3, "d"},
        {"by value, later rows", "", 5, 5, "f"},
        {"first of repeated values", "", 7, 7, "Gr\xC3\xB6\xC3\x9F" "e"},
        {"unknown value keeps it", "", 42, 7, "Gr\xC3\xB6\xC3\x9F" "e"},
        {"by text, case-sensitive", "A", 0, 1, "A"},
        {"by text", "a", 0, 0, "a"},
        {"unknown text keeps it", "B", 0, 0, "a"},
        {"no prefix match", "agai", 0, 0, "a"},
        {"UTF-8 text", "Gr\xC3\xB6\xC3\x9F" "e", 0, 7, "Gr\xC3\xB6\xC3\x9F" "e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        if (c.text.empty())
            box->SetSelectedByValue(c.value);
        else
            box->SetSelectedByText(c.text);
        EXPECT_EQ(c.expectValue, box->GetValueOfSelected());
        EXPECT_EQ(c.expectText, box->GetTextOfSelected());
    }
    // Rows are this library's text item, with vertical padding 5 and a fixed selection colour.
    auto* row = dynamic_cast<zelm::ListboxTextItem*>(box->getListboxItemFromIndex(0));
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(5.0f, row->GetVertPadding());
    const CEGUI::ColourRect selection = row->getSelectionColours();
    EXPECT_EQ(0xFF435B72u, selection.d_top_left.getARGB());
    EXPECT_EQ(0xFF435B72u, selection.d_bottom_right.getARGB());

    box->ClearItems();
    EXPECT_EQ(0u, box->getItemCount());
    EXPECT_EQ("", std::string(box->getText().c_str()));
    EXPECT_EQ(-1, box->GetValueOfSelected());
    // With no rows the drop list is 8 pixels high.
    EXPECT_EQ(UDim(0, 8), DropList(box)->getHeight());
}

TEST_F(ComboboxTest, DropListFitsItsRowsAndStaysInsideTheRoot)
{
    zelm::Combobox* box = MakeBox();
    box->AddItems({"one", "two", "Hg"});
    // Each row adds its stock height plus 10; the EXPECT_GT confirms the stock heights are not
    // zero.
    float expected = 8;
    for (const char* t : {"one", "two", "Hg"})
        expected += StockRowHeight(box, t) + 10;
    EXPECT_GT(expected, 8 + 3 * 10);
    EXPECT_EQ(UDim(0, expected), DropList(box)->getHeight());
    // The list starts 22 pixels down in the box.
    EXPECT_EQ(UDim(0, 22), DropList(box)->getYPosition());

    const float rootHeight = gui.Root()->getPixelSize().d_height;
    // Sixty more rows overflow, so the list is capped at the root's height and its bottom meets
    // the root's bottom.
    for (int i = 0; i < 60; ++i)
        box->AddItem("row");
    EXPECT_EQ(UDim(0, rootHeight), DropList(box)->getHeight());
    const CEGUI::Window* list = DropList(box);
    EXPECT_EQ(rootHeight, list->getPixelPosition().d_y + list->getPixelSize().d_height);

    // A box 40 pixels above the root's bottom keeps its list inside by moving it above 22.
    zelm::Combobox* low = MakeBox(rootHeight - 40);
    low->AddItems({"x", "y", "z"});
    const CEGUI::Window* lowList = DropList(low);
    EXPECT_EQ(rootHeight, lowList->getPixelPosition().d_y + lowList->getPixelSize().d_height);
    EXPECT_LT(lowList->getYPosition().d_offset, 22);
}

TEST_F(ComboboxTest, OneMouseMoveHandlerWhateverTheRowsAndOpenings)
{
    zelm::Combobox* box = MakeBox();
    for (int i = 0; i < 20; ++i)
        box->AddItem("row");
    box->AddItems({"a", "b"});
    for (int i = 0; i < 5; ++i) {
        box->showDropList();
        box->hideDropList();
    }
    box->ClearItems();
    box->AddItem("last");
    // Every handler that runs counts itself in the event's arguments.
    CEGUI::Window* list = DropList(box);
    CEGUI::MouseEventArgs args(list);
    list->fireEvent(CEGUI::Window::EventMouseMove, args, CEGUI::Window::EventNamespace);
    // Exactly one handler ran, so adding rows, reopening and clearing never subscribed a second
    // one.
    EXPECT_EQ(args.handled, 1u);
}

TEST_F(ComboboxTest, DisablingGreysTheEditText)
{
    zelm::Combobox* box = MakeBox();
    CEGUI::Window* edit = box->getChild(CEGUI::Combobox::EditboxName);
    using zelm_test::ColourOf;
    box->disable();
    // Disabled, both edit text colours take one value; enabling restores the two separate ones.
    EXPECT_EQ("FF828282", ColourOf(edit, "NormalTextColour"));
    EXPECT_EQ("FF828282", ColourOf(edit, "SelectedTextColour"));
    box->enable();
    EXPECT_EQ("FFBEBEBE", ColourOf(edit, "NormalTextColour"));
    EXPECT_EQ("FFF0F0F0", ColourOf(edit, "SelectedTextColour"));
}

TEST_F(ComboboxTest, ControlASelectsAllInEveryKindOfEditBox)
{
    CEGUI::Window* plain = gui.Make("DarkOrvo/Editbox");
    zelm::Combobox* box = MakeBox(100);
    auto* spinner = static_cast<zelm::Spinner*>(gui.Make("DarkOrvo/Spinner"));
    for (CEGUI::Window* w : {plain, static_cast<CEGUI::Window*>(spinner)})
        w->setSize(CEGUI::USize(UDim(0, 120), UDim(0, 24)));
    struct Case
    {
        const char* name;
        CEGUI::Editbox* edit;
    };
    const Case cases[] = {
        {"edit box", static_cast<CEGUI::Editbox*>(plain)},
        {"combo box", box->getEditbox()},
        {"spinner", static_cast<CEGUI::Editbox*>(spinner->getChild("__auto_editbox__"))},
    };
    // Each edit box starts with the caret at 2 and no selection; Ctrl+A must select all five
    // characters.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit->setText("12345");
        c.edit->activate();
        c.edit->setCaretIndex(2);
        c.edit->setSelection(0, 0);
        SelectAll();
        EXPECT_EQ(0u, c.edit->getSelectionStartIndex());
        EXPECT_EQ(5u, c.edit->getSelectionLength());
    }
    // Control alone, or A alone, selects nothing.
    CEGUI::Editbox* edit = cases[0].edit;
    edit->activate();
    edit->setSelection(0, 0);
    Key(CEGUI::Key::A);
    EXPECT_EQ(0u, edit->getSelectionLength());
}

TEST_F(ComboboxTest, SpinnerTakesTypedValuesOnlyWhenAccepted)
{
    auto* spinner = static_cast<zelm::Spinner*>(gui.Make("DarkOrvo/Spinner"));
    spinner->setSize(CEGUI::USize(UDim(0, 120), UDim(0, 24)));
    CEGUI::Window* elsewhere = gui.Make("DarkOrvo/Editbox");
    spinner->setCurrentValue(3);
    // The spinner's text field is the auto child the toolkit names "__auto_editbox__".
    CEGUI::Editbox* edit = static_cast<CEGUI::Editbox*>(spinner->getChild("__auto_editbox__"));

    edit->activate();
    SelectAll();
    // Typed text alone leaves the value at 3; Return accepts it and resets the caret to 0.
    TypeText("12");
    EXPECT_EQ("12", std::string(edit->getText().c_str()));
    EXPECT_EQ(3, spinner->getCurrentValue());
    Key(CEGUI::Key::Return);
    EXPECT_EQ(12, spinner->getCurrentValue());
    EXPECT_EQ(0u, edit->getCaretIndex());

    edit->activate();
    SelectAll();
    TypeText("7");
    EXPECT_EQ(12, spinner->getCurrentValue());
    // Moving activation to another edit box also accepts the typed 7.
    elsewhere->activate();
    EXPECT_EQ(7, spinner->getCurrentValue());
    EXPECT_EQ(0u, edit->getCaretIndex());
    // No step may log an error.
    for (const auto& m : log.Messages())
        EXPECT_NE(utils::LogEntry::Error, m.type) << m.message;
}

} // namespace
