// The twelve controls on the toolkit's null renderer: ranges and their
// mapping, drop-list values, the check-box list's ids and order of calls, and
// which changes in code notify.
#include <orvo/gui/Button.h>
#include <orvo/gui/Checkbox.h>
#include <orvo/gui/CheckboxList.h>
#include <orvo/gui/Droplist.h>
#include <orvo/gui/Label.h>
#include <orvo/gui/NumericFloat.h>
#include <orvo/gui/NumericInt.h>
#include <orvo/gui/Panel.h>
#include <orvo/gui/ProgressBar.h>
#include <orvo/gui/Separator.h>
#include <orvo/gui/SlidingFloat.h>
#include <orvo/gui/SlidingInt.h>

#include <ZELM/src/ArrayPanel.h>
#include <ZELM/src/Combobox.h>
#include <ZELM/tests/TestUtil.h>

#include <CEGUI/CEGUI.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace orvo::gui;

// Each test gets a fresh fixture, so the windows it makes start from the toolkit's defaults.
class ControlsTest : public ::testing::Test
{
protected:
    // The caller must name the class that the type string actually creates; the cast does not
    // check.
    template <typename W>
    W* Make(const char* type)
    {
        return static_cast<W*>(gui.Make(type));
    }
    CEGUI::Slider* Slider() { return Make<CEGUI::Slider>("DarkOrvo/Slider"); }
    CEGUI::Spinner* Spinner() { return Make<CEGUI::Spinner>("DarkOrvo/Spinner"); }

    // Fires the clicked event straight on the button, with no pointer, so handlers run as they
    // would for a click.
    static void Click(CEGUI::Window* button)
    {
        CEGUI::WindowEventArgs args(button);
        button->fireEvent(CEGUI::PushButton::EventClicked, args, CEGUI::PushButton::EventNamespace);
    }

    zelm_test::NullGui gui;
};

// Range and shown value after a sequence of calls on a fresh slider.
template <typename V, typename E>
struct SliderCase
{
    // Names the case in the trace output when an expectation fails.
    const char* name;
    // Runs on a freshly made control; its results are then compared with min, max and value.
    std::function<void(E&)> calls;
    V min, max, value;
};

TEST_F(ControlsTest, SlidingIntRanges)
{
    using Case = SliderCase<int, SlidingInt>;
    // In "minimum above maximum" SetMinMax(5, 2) leaves min, max and value all at 2; in "second
    // SetMinMax" the value 100 is clamped to the new maximum 60.
    const std::vector<Case> cases = {
        {"fresh", [](SlidingInt&) {}, 0, 10, 0},
        {"clamped set", [](SlidingInt& s) { s.SetMinMax(-5, 5)->Set(7); }, -5, 5, 5},
        {"below the range", [](SlidingInt& s) { s.SetMinMax(-5, 5)->Set(-9); }, -5, 5, -5},
        {"minimum above maximum", [](SlidingInt& s) { s.SetMinMax(5, 2); }, 2, 2, 2},
        {"fresh SetMin", [](SlidingInt& s) { s.SetMin(3); }, 3, 10, 3},
        {"SetMin past the maximum", [](SlidingInt& s) { s.SetMin(12); }, 10, 10, 10},
        {"SetMax below the minimum", [](SlidingInt& s) { s.SetMin(3)->SetMax(1); }, 3, 3, 3},
        {"SetMax keeps the value", [](SlidingInt& s) { s.Set(4)->SetMax(20); }, 0, 20, 4},
        // The shown value and maximum stay where they were.
        {"SetMin keeps the value", [](SlidingInt& s) { s.Set(9)->SetMin(5); }, 5, 10, 9},
        {"SetMin after a minimum", [](SlidingInt& s) { s.SetMinMax(2, 10)->Set(6)->SetMin(5); }, 5, 10, 6},
        {"second SetMinMax", [](SlidingInt& s) { s.SetMinMax(1, 512)->Set(100)->SetMinMax(50, 60); }, 50, 60,
         60},
        {"second SetMinMax inside", [](SlidingInt& s) { s.SetMinMax(10, 20)->Set(15)->SetMinMax(12, 30); },
         12, 30, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new slider per case, so no range or value carries over.
        CEGUI::Slider* slider = Slider();
        SlidingInt s(slider, nullptr);
        c.calls(s);
        EXPECT_EQ(s.GetMin(), c.min);
        EXPECT_EQ(s.GetMax(), c.max);
        EXPECT_EQ(s.Get(), c.value);
        EXPECT_EQ(s.GetStep(), 1);
        // The toolkit slider itself always starts at 0.
        EXPECT_FLOAT_EQ(slider->getMaxValue(), float(c.max - c.min));
    }
    // Get rounds half away from zero.
    CEGUI::Slider* slider = Slider();
    SlidingInt s(slider, nullptr);
    // The raw slider value is rounded first and then offset by the minimum: 3.5 becomes 4, so -5 +
    // 4 = -1; 6.5 becomes 7, so 2; 4.49 becomes 4, so -1.
    s.SetMinMax(-5, 5);
    for (const auto& [raw, expected] :
         std::vector<std::pair<float, int>>{{3.5f, -1}, {6.5f, 2}, {4.49f, -1}}) {
        slider->setCurrentValue(raw);
        EXPECT_EQ(s.Get(), expected) << raw;
    }
}

TEST_F(ControlsTest, SlidingFloatRanges)
{
    using Case = SliderCase<float, SlidingFloat>;
    // In "set below", Set(0) on 1..512 is clamped up to 1; a fresh SlidingFloat spans 0..1 with
    // step 0.1.
    const std::vector<Case> cases = {
        {"fresh", [](SlidingFloat&) {}, 0, 1, 0},
        {"set below", [](SlidingFloat& s) { s.SetMinMax(1, 512)->Set(0); }, 1, 512, 1},
        {"minimum above maximum", [](SlidingFloat& s) { s.SetMinMax(3, 2); }, 2, 2, 2},
        {"fresh SetMin", [](SlidingFloat& s) { s.SetMin(0.5f); }, 0.5f, 1, 0.5f},
        {"SetMin keeps the maximum", [](SlidingFloat& s) { s.SetMin(0.2f)->SetMin(0.5f); }, 0.5f, 1, 0.5f},
        {"SetMin keeps the value", [](SlidingFloat& s) { s.Set(0.9f)->SetMin(0.5f); }, 0.5f, 1, 0.9f},
        {"SetMax", [](SlidingFloat& s) { s.SetMin(0.5f)->SetMax(4); }, 0.5f, 4, 0.5f},
        {"second SetMinMax", [](SlidingFloat& s) { s.SetMinMax(1, 512)->Set(100)->SetMinMax(50, 60); }, 50,
         60, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlidingFloat s(Slider(), nullptr);
        c.calls(s);
        EXPECT_FLOAT_EQ(s.GetMin(), c.min);
        EXPECT_FLOAT_EQ(s.GetMax(), c.max);
        EXPECT_FLOAT_EQ(s.Get(), c.value);
        EXPECT_FLOAT_EQ(s.GetStep(), 0.1f);
    }
}

TEST_F(ControlsTest, SpinnerRanges)
{
    // A fresh NumericFloat spans 0..1 with step 0.1.
    NumericFloat f(Spinner(), nullptr);
    EXPECT_FLOAT_EQ(f.GetMin(), 0);
    EXPECT_FLOAT_EQ(f.GetMax(), 1);
    EXPECT_FLOAT_EQ(f.GetStep(), 0.1f);
    f.SetMinMax(-2, 8)->SetStep(0.25f)->Set(2.75f);
    EXPECT_FLOAT_EQ(f.Get(), 2.75f);
    EXPECT_FLOAT_EQ(f.GetMin(), -2);
    EXPECT_FLOAT_EQ(f.GetStep(), 0.25f);

    CEGUI::Spinner* spinner = Spinner();
    NumericInt n(spinner, nullptr);
    // A fresh NumericInt spans the signed 16-bit range and puts the spinner in integer text mode.
    EXPECT_EQ(n.GetMin(), -32768);
    EXPECT_EQ(n.GetMax(), 32767);
    EXPECT_EQ(n.GetStep(), 1);
    EXPECT_EQ(spinner->getTextInputMode(), CEGUI::Spinner::Integer);
    n.SetMin(-3)->SetMax(40)->SetStep(4);
    EXPECT_EQ(n.GetMin(), -3);
    EXPECT_EQ(n.GetMax(), 40);
    EXPECT_EQ(n.GetStep(), 4);
    // Get truncates toward zero.
    for (const auto& [raw, expected] : std::vector<std::pair<double, int>>{{2.7, 2}, {-2.7, -2}}) {
        // The raw value is set on the toolkit spinner directly, bypassing the control's own Set.
        spinner->setCurrentValue(raw);
        EXPECT_EQ(n.Get(), expected) << raw;
    }
}

// Set in code notifies the link and the subscribers wherever the toolkit
// raises the forwarded event, and a link to a value outside the range gets the
// clamped value back at once.
TEST_F(ControlsTest, ChangesInCodeNotify)
{
    // Each case changes what the control shows twice, once through SetLink and once through Set,
    // and expects one notification per change.
    struct Case
    {
        const char* name;
        std::function<void(int& calls)> run;
    };
    const std::vector<Case> cases = {
        {"NumericInt",
         [&](int& calls) {
             NumericInt e(Spinner(), nullptr);
             e.SetMinMax(0, 10)->Subscribe([&](const NumericInt*) { ++calls; });
             // 50 lies above the maximum 10, so SetLink writes the clamped 10 back into v.
             int v = 50;
             e.SetLink(&v);
             EXPECT_EQ(v, 10);
             e.Set(4);
             EXPECT_EQ(v, 4);
         }},
        {"NumericFloat",
         [&](int& calls) {
             NumericFloat e(Spinner(), nullptr);
             e.Subscribe([&](const NumericFloat*) { ++calls; });
             // A fresh NumericFloat's maximum is 1, so 5 comes back as 1.
             float v = 5;
             e.SetLink(&v);
             EXPECT_EQ(v, 1);
             e.Set(0.5f);
             EXPECT_EQ(v, 0.5f);
         }},
        {"SlidingInt",
         [&](int& calls) {
             SlidingInt e(Slider(), nullptr);
             e.Subscribe([&](const SlidingInt*) { ++calls; });
             int v = 50;
             e.SetLink(&v);
             EXPECT_EQ(v, 10);
             e.Set(4);
             EXPECT_EQ(v, 4);
         }},
        {"SlidingFloat",
         [&](int& calls) {
             SlidingFloat e(Slider(), nullptr);
             // SetMin(-1) lowers the range so that the linked -3 is clamped to -1, not to 0.
             e.SetMin(-1)->Subscribe([&](const SlidingFloat*) { ++calls; });
             float v = -3;
             e.SetLink(&v);
             EXPECT_EQ(v, -1);
             e.Set(0.5f);
             EXPECT_EQ(v, 0.5f);
         }},
        {"Checkbox",
         [&](int& calls) {
             Checkbox e(Make<CEGUI::ToggleButton>("DarkOrvo/Checkbox"));
             e.Subscribe([&](const Checkbox*) { ++calls; });
             // The box starts unticked, so linking to true is itself a change.
             bool v = true;
             e.SetLink(&v);
             EXPECT_TRUE(v);
             e.Set(false);
             EXPECT_FALSE(v);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        c.run(calls);
        EXPECT_EQ(calls, 2);
    }
}

TEST_F(ControlsTest, DroplistSpeaksInValues)
{
    auto* combobox = Make<zelm::Combobox>("DarkOrvo/Combobox");
    Droplist list(combobox, nullptr);
    // With no items, Get gives -1 and GetText an empty string.
    EXPECT_EQ(list.Get(), -1);
    EXPECT_EQ(list.GetText(), "");

    int linked = 0;
    int notified = 0;
    list.SetLink(&linked)->Subscribe([&](const Droplist*) { ++notified; });
    // Items carry values, not indexes: A is 5, B is 2.
    list.AddItem("A", 5)->AddItem("B", 2);
    struct Case
    {
        int set;
        int value;
        const char* text;
    };
    // Set(3) matches no item, so B stays selected from Set(2); Set(5) then selects A.
    for (const Case& c : {Case{2, 2, "B"}, Case{3, 2, "B"}, Case{5, 5, "A"}}) {
        list.Set(c.set);
        EXPECT_EQ(list.Get(), c.value) << c.set;
        EXPECT_EQ(list.GetText(), c.text) << c.set;
    }
    // A selection in code is no user's choice: nothing notified.
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(linked, 0);
    CEGUI::WindowEventArgs args(combobox);
    // Raising selection-accepted stands in for a user's choice: one notification, and the link
    // gets A's value 5.
    combobox->fireEvent(CEGUI::Combobox::EventListSelectionAccepted, args, CEGUI::Combobox::EventNamespace);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(linked, 5);

    // Indexed items take their position as value: C at index 2 is 2, D 3, E 4; F and G carry 2 and
    // -7.
    list.AddItemIndexed("C")->AddItemsIndexed({"D", "E"})->AddItems({{"F", 2}, {"G", -7}});
    for (const auto& [text, value] :
         std::vector<std::pair<std::string, int>>{{"C", 2}, {"E", 4}, {"G", -7}}) {
        list.Set(value);
        EXPECT_EQ(list.Get(), value);
        // Value 2 is B's too, and B comes first.
        EXPECT_EQ(list.GetText(), value == 2 ? "B" : text);
    }

    int opened = 0;
    // Counts only the calls whose argument is this list.
    list.SubscribeOnOpen([&](const Droplist* d) { opened += d == &list; });
    combobox->fireEvent(CEGUI::Combobox::EventDropListDisplayed, args, CEGUI::Combobox::EventNamespace);
    EXPECT_EQ(opened, 1);

    // Clearing resets the selection, the text and the combobox's own text.
    list.ClearItems();
    EXPECT_EQ(list.Get(), -1);
    EXPECT_EQ(list.GetText(), "");
    EXPECT_EQ(combobox->getText(), "");
}

TEST_F(ControlsTest, CheckboxListIdsAndOrderOfCalls)
{
    auto* panel = Make<zelm::ArrayPanel>("DarkOrvo/ArrayPanel");
    CheckboxList list(panel);
    EXPECT_EQ(panel->GetElementSpacing(), 10);
    // CheckboxList adds a wrapper holding the two select buttons, and sets element spacing to 10.
    CEGUI::Window* wrapper = panel->getChild("button-control-wrapper");
    EXPECT_EQ(wrapper->getChild("sel-all")->getText(), "Select all");
    EXPECT_EQ(wrapper->getChild("unsel-all")->getText(), "Unselect all");

    // Without an id, items get 0, 1, 2 in turn; an explicit id is used as given, names the item
    // "item-9" and becomes the checkbox's window ID.
    EXPECT_EQ(list.AddItem("a", false), 0u);
    EXPECT_EQ(list.AddItem("b", false), 1u);
    EXPECT_EQ(list.AddItem("c", false), 2u);
    EXPECT_EQ(list.AddItem("d", true, 9u), 9u);
    EXPECT_EQ(panel->getChild("item-9/checkbox")->getID(), 9u);
    EXPECT_TRUE(static_cast<CEGUI::ToggleButton*>(panel->getChild("item-9/checkbox"))->isSelected());

    std::vector<std::string> calls;
    list.SubscribeItems(
        [&](unsigned id, bool on) { calls.push_back("first " + std::to_string(id) + (on ? "+" : "-")); });
    // Passing nullptr neither clears the first callback nor adds one: both item callbacks still
    // run below.
    list.SubscribeItems(nullptr);
    list.SubscribeItems([&](unsigned id, bool) { calls.push_back("second " + std::to_string(id)); });
    list.Subscribe([&](const CheckboxList* l) { calls.push_back(l == &list ? "sub" : "?"); });

    // Only a, b and c change; d is already ticked, so id 9 brings no calls.
    Click(wrapper->getChild("sel-all"));
    // One toggle per box that changed, in item order; the item callbacks first.
    EXPECT_EQ(calls, (std::vector<std::string>{"first 0+", "second 0", "sub", "first 1+", "second 1", "sub",
                                               "first 2+", "second 2", "sub"}));
    calls.clear();
    // Unticking the toolkit box directly notifies like any other change.
    static_cast<CEGUI::ToggleButton*>(panel->getChild("item-1/checkbox"))->setSelected(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1-", "second 1", "sub"}));

    // Colours go by position in the list, whatever the ids.
    list.SetItemColor(0, tesk::Color3f(1, 0, 0))->SetItemColor(3, tesk::Color3f(0, 0.5f, 1));
    EXPECT_EQ(zelm_test::ColourOf(panel->getChild("item-0/colorstripe"), "Color"), "FFFF0000");
    EXPECT_EQ(zelm_test::ColourOf(panel->getChild("item-9/colorstripe"), "Color"), "FF007FFF");
}

TEST_F(ControlsTest, TextsButtonsAndProgress)
{
    Label label(gui.Make("DarkOrvo/Label"));
    // Outside bytes reach the toolkit decoded, a Latin-1 byte replaced.
    EXPECT_EQ(label
                  .Set("Gr\xC3\xB6\xC3\x9F"
                       "e")
                  ->Get(),
              "Gr\xC3\xB6\xC3\x9F"
              "e");
    // The lone 0xE9 is not valid UTF-8 and comes back as the replacement character U+FFFD.
    EXPECT_EQ(label.Set("caf\xE9")->Get(), "caf\xEF\xBF\xBD");

    auto* push = Make<CEGUI::PushButton>("DarkOrvo/PushButton");
    Button button(push);
    int clicks = 0;
    // A multi-byte UTF-8 caption comes back unchanged.
    button.SetCaption("\xE2\x82\xAC")->Subscribe([&](const Button*) { ++clicks; });
    EXPECT_EQ(button.GetCaption(), "\xE2\x82\xAC");
    Click(push);
    Click(push);
    EXPECT_EQ(clicks, 2);

    ProgressBar bar(Make<CEGUI::ProgressBar>("DarkOrvo/ProgressBar"), nullptr);
    int changes = 0;
    bar.Subscribe([&](const ProgressBar*) { ++changes; });
    struct Case
    {
        const char* name;
        std::function<void()> call;
        float progress;
        int changes; // at 1 the toolkit raises "changed" and "done"
    };
    // Setting the same progress again raises no change; stepping from 0.75 by 0.25 reaches 1 and
    // raises two.
    const std::vector<Case> cases = {
        {"SetProgress", [&] { bar.SetProgress(0.5f); }, 0.5f, 1},
        {"same again", [&] { bar.SetProgress(0.5f); }, 0.5f, 0},
        {"Step", [&] { bar.SetStep(0.25f)->Step(); }, 0.75f, 1},
        {"Step to the end", [&] { bar.Step(); }, 1, 2},
        {"Clear", [&] { bar.Clear(); }, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        changes = 0;
        c.call();
        EXPECT_FLOAT_EQ(bar.GetProgress(), c.progress);
        EXPECT_EQ(changes, c.changes);
    }
    // Clear resets progress but keeps the step.
    EXPECT_FLOAT_EQ(bar.GetStep(), 0.25f);

    bool shown = false;
    Separator separator(gui.Make("DarkOrvo/SeparatorHor"));
    Panel nested(gui.Make("DarkOrvo/ArrayPanel"));
    // The panel shows only while shown is true and the separator only while it is false; with
    // shown false, the panel's test fails and the separator's passes.
    nested.SetConditionBool(&shown, orvo::BoolFunc::WhenTrue);
    separator.SetConditionBool(&shown, orvo::BoolFunc::WhenFalse);
    EXPECT_FALSE(nested.TestCondition());
    EXPECT_TRUE(separator.TestCondition());
}

} // namespace
