// The element layers on the toolkit's null renderer: labels, enabling, show
// conditions, the link and the order of the change subscribers.
#include <orvo/gui/Checkbox.h>
#include <orvo/gui/Label.h>
#include <orvo/gui/NumericInt.h>

#include <ZELM/tests/TestUtil.h>

#include <CEGUI/CEGUI.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using orvo::BoolFunc;
using orvo::gui::Checkbox;
using orvo::gui::NumericInt;

// The tests make their toolkit windows through a NullGui, by the scheme's type names.
class ElementTest : public ::testing::Test
{
protected:
    // The casts are static, so these type names must give a spinner and a toggle button.
    CEGUI::Spinner* Spinner() { return static_cast<CEGUI::Spinner*>(gui.Make("DarkOrvo/Spinner")); }
    CEGUI::ToggleButton* Box() { return static_cast<CEGUI::ToggleButton*>(gui.Make("DarkOrvo/Checkbox")); }

    zelm_test::NullGui gui;
};

TEST_F(ElementTest, LabelAndEnablingActOnBothWindows)
{
    // Each check runs once with a caption window and once without; without one, the label calls
    // read an empty text.
    for (const bool withLabel : {true, false}) {
        SCOPED_TRACE(withLabel ? "labelled" : "no label");
        CEGUI::Window* caption = withLabel ? gui.Make("DarkOrvo/Label") : nullptr;
        if (caption)
            caption->setText("Size");
        CEGUI::Spinner* spinner = Spinner();
        spinner->setID(7);
        NumericInt element(spinner, caption);
        EXPECT_EQ(element.GetId(), 7u);

        EXPECT_EQ(element.GetLabel(), withLabel ? "Size" : "");
        // The literal is split so that the \x9F escape does not swallow the following e, which is
        // also a hex digit.
        element.SetLabel("Gr\xC3\xB6\xC3\x9F"
                         "e");
        EXPECT_EQ(element.GetLabel(), withLabel ? "Gr\xC3\xB6\xC3\x9F"
                                                  "e"
                                                : "");

        EXPECT_TRUE(element.IsEnabled());
        // Each call is made twice: a repeated Disable or Enable leaves both windows as they were.
        for (int i = 0; i < 2; ++i) {
            element.Disable();
            EXPECT_FALSE(element.IsEnabled());
            EXPECT_TRUE(spinner->isDisabled());
            if (caption) {
                EXPECT_TRUE(caption->isDisabled());
            }
        }
        for (int i = 0; i < 2; ++i) {
            element.Enable();
            EXPECT_TRUE(element.IsEnabled());
            EXPECT_FALSE(spinner->isDisabled());
            if (caption) {
                EXPECT_FALSE(caption->isDisabled());
            }
        }
        if (!caption)
            continue;
        // Only a change of the control's state reaches the label.
        spinner->disable();
        // The spinner was already disabled by hand, so Disable changes nothing and leaves the
        // caption enabled.
        element.Disable();
        EXPECT_FALSE(caption->isDisabled());
        spinner->enable();
        // In the same way, Enable on an already enabled spinner leaves the hand-disabled caption
        // disabled.
        caption->disable();
        element.Enable();
        EXPECT_TRUE(caption->isDisabled());
    }
}

TEST_F(ElementTest, ConditionsFollowTheirFlag)
{
    Checkbox element(Box());
    EXPECT_TRUE(element.TestCondition());

    struct Case
    {
        BoolFunc mode;
        bool whileTrue;
        bool whileFalse;
    };
    for (const Case& c : {Case{BoolFunc::WhenTrue, true, false}, Case{BoolFunc::WhenFalse, false, true}}) {
        bool flag = false;
        // The setter returns the element for chaining. The flag is read through its pointer on
        // each test, so later writes to it count.
        EXPECT_EQ(element.SetConditionBool(&flag, c.mode), &element);
        EXPECT_EQ(element.TestCondition(), c.whileFalse);
        flag = true;
        EXPECT_EQ(element.TestCondition(), c.whileTrue);
        flag = false;
        EXPECT_EQ(element.TestCondition(), c.whileFalse);
    }
    int calls = 0;
    // A function takes the flag's place and is called on every test: the first call gives 1 > 1,
    // which is false, and the second gives 2 > 1, which is true.
    element.SetConditionFunc([&calls] { return ++calls > 1; });
    EXPECT_FALSE(element.TestCondition());
    EXPECT_TRUE(element.TestCondition());
}

TEST_F(ElementTest, SubscribersRunLastToFirstAfterTheLinkIsWritten)
{
    CEGUI::ToggleButton* box = Box();
    Checkbox element(box);
    bool linked = false;
    element.SetLink(&linked);
    std::vector<std::string> calls;
    for (const char* name : {"A", "B", "", "C"}) {
        if (!*name) {
            // A null subscriber is accepted and skipped when the change fires, so only three calls
            // arrive.
            element.Subscribe(nullptr);
            continue;
        }
        element.Subscribe([&, name](const Checkbox* sender) {
            EXPECT_EQ(sender, &element);
            calls.push_back(std::string(name) + (linked ? "1" : "0"));
        });
    }
    // Selecting the box writes the link first, so each subscriber sees 1; then the subscribers run
    // from last to first.
    box->setSelected(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"C1", "B1", "A1"}));
    EXPECT_TRUE(linked);

    // A copy keeps the subscribers but the toolkit still calls the original.
    Checkbox copy(element);
    int copyCalls = 0;
    copy.Subscribe([&](const Checkbox*) { ++copyCalls; });
    calls.clear();
    box->setSelected(false);
    // The toolkit still calls the original, which runs only its own three subscribers; the copy's
    // new one never runs.
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(copyCalls, 0);
}

TEST_F(ElementTest, LinkShowsTheVariableAndNullUnlinks)
{
    CEGUI::Spinner* spinner = Spinner();
    NumericInt element(spinner, nullptr);
    int value = 5;
    element.SetLink(&value);
    EXPECT_EQ(spinner->getCurrentValue(), 5);

    // Unlinking leaves the spinner's value as it was and stops writes to the variable: 9 reaches
    // the subscriber through Get, while value stays 5.
    element.SetLink(nullptr);
    EXPECT_EQ(spinner->getCurrentValue(), 5);
    int seen = 0;
    element.Subscribe([&](const NumericInt* e) { seen = e->Get(); });
    spinner->setCurrentValue(9);
    EXPECT_EQ(seen, 9);
    EXPECT_EQ(value, 5);
}

TEST_F(ElementTest, SubscriberMayDestroyTheElement)
{
    CEGUI::ToggleButton* box = Box();
    // The owner, as a generator's row list holds its elements.
    std::vector<std::shared_ptr<Checkbox>> rows{std::make_shared<Checkbox>(box)};
    bool linked = false;
    int earlier = 0;
    rows[0]->SetLink(&linked);
    rows[0]->Subscribe([&](const Checkbox*) { ++earlier; });
    // The subscribers run last to first: the third checks Get, this one destroys the element, and
    // the first one still runs after it.
    rows[0]->Subscribe([&](const Checkbox*) { rows.clear(); });
    rows[0]->Subscribe([&](const Checkbox* e) { EXPECT_TRUE(e->Get()); });
    box->setSelected(true);
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(linked);
    // The subscribers after the one that destroyed it still ran.
    EXPECT_EQ(earlier, 1);
}

} // namespace
