// The GUI generator on the toolkit's null renderer: its rows' windows and
// geometry, nested panels, show conditions, its announcements to the engine
// and the composite rows, with clicks through the toolkit's input path.
#include "GuiTestUtil.h"

#include <orvo/core/Engine.h>
#include <orvo/gui/GuiGenerator.h>

#include <orvo_draw/Material.h>
#include <tesk/core/ColorMap.h>

#include <ZELM/src/ArrayPanel.h>
#include <ZELM/src/Combobox.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using orvo_test::Click;
using orvo_test::ProcessGui;
using orvo_test::Rect;

class GuiGeneratorTest : public ::testing::Test
{
protected:
    // Touching ProcessGui() here brings the shared toolkit GUI up before any test body runs, so
    // Make can create windows from it at once.
    GuiGeneratorTest() { ProcessGui(); }
    ~GuiGeneratorTest() override
    {
        // The announcement handler that RecordAnnouncements installs captures this. So it is
        // dropped before anything else, while the fixture is still whole.
        orvo::Engine::Instance().Unsubscribe(this);
        Clear();
    }
    // The owner's order: the generator, then the windows.
    void Clear()
    {
        generator.reset();
        // The panel is null when a test never called Make. The generator may already be gone too,
        // as when a subscriber reset it, and then the reset is a no-op.
        if (panel)
            CEGUI::WindowManager::getSingleton().destroyWindow(panel);
        panel = nullptr;
    }

    // A generator on a fresh panel of 300 px width.
    orvo::GuiGenerator& Make(const orvo::ResourceId& id = orvo::ResourceId())
    {
        // Each call throws away the previous generator and panel, so a test may call Make once per
        // case in a loop. The returned reference stays valid only until the next Make or Clear.
        Clear();
        panel = static_cast<zelm::ArrayPanel*>(ProcessGui().Make("DarkOrvo/ArrayPanel"));
        panel->setWidth(CEGUI::UDim(0, 300));
        // A default ResourceId carries no name or type. The "no id" case shows that such a
        // generator sends no announcement.
        generator = std::make_unique<orvo::GuiGenerator>(id, panel);
        return *generator;
    }
    // Every kind-4 announcement lands in calls as "4 <type:name>".
    void RecordAnnouncements()
    {
        // The subscription is keyed on this fixture, which lets the destructor remove it. The
        // argument of a kind-4 event is read as a ResourceId.
        orvo::Engine::Instance().Subscribe(this, 4, [this](const void* argument) {
            calls.push_back("4 " + static_cast<const orvo::ResourceId*>(argument)->ToString());
        });
    }
    CEGUI::Window* Row(unsigned int n) const
    {
        // The search is recursive, so rows inside nested panels are found as well. It gives null
        // when no row carries that number, and NestedPanel relies on this for Row(4).
        return static_cast<CEGUI::Window*>(panel)->getChildRecursive("generated_element_" + std::to_string(n));
    }
    // Control and the pixel helpers dereference Row's result, so they expect the row to exist.
    CEGUI::Window* Control(unsigned int n) const { return Row(n)->getChild("dynamic_control"); }
    float RowTop(unsigned int n) const { return Rect(Row(n)).top(); }
    float RowHeight(unsigned int n) const { return Row(n)->getPixelSize().d_height; }

    zelm::ArrayPanel* panel = nullptr;
    std::unique_ptr<orvo::GuiGenerator> generator;
    std::vector<std::string> calls;
};

// One row is added per kind in the case order, so case n creates row n. Its row and control both
// carry id n.
TEST_F(GuiGeneratorTest, RowsOfEveryKind)
{
    orvo::GuiGenerator& g = Make();
    // The panel's automatic layout is off while the generator builds. It is on only after the
    // first condition test.
    EXPECT_FALSE(panel->IsAutoUpdateLayoutEnabled());
    EXPECT_FLOAT_EQ(panel->GetPadding(), 10);
    EXPECT_FLOAT_EQ(panel->GetElementSpacing(), 2);

    struct Case
    {
        const char* kind;
        std::function<orvo::gui::Element*()> add;
        const char* type;
        bool labelled;
        float height;
        // For example, {0.5, 15} is half the row plus 15 px, the check box's width.
        float controlWidth[2]; // scale, pixels
    };
    const std::vector<Case> cases = {
        {"label", [&] { return g.AddLabel("Title"); }, "DarkOrvo/Label", false, 20, {1, 0}},
        {"int spinner", [&] { return g.AddNumericInt("Count"); }, "DarkOrvo/Spinner", true, 26, {0.5f, 0}},
        {"float spinner", [&] { return g.AddNumericFloat("Size"); }, "DarkOrvo/Spinner", true, 26, {0.5f, 0}},
        {"drop list", [&] { return g.AddDroplist("Mode"); }, "DefaultWindow", true, 26, {0.5f, 0}},
        {"float slider", [&] { return g.AddSlidingFloat("Alpha"); }, "DarkOrvo/Slider", true, 26, {0.5f, 0}},
        {"int slider", [&] { return g.AddSlidingInt("Steps"); }, "DarkOrvo/Slider", true, 26, {0.5f, 0}},
        {"check box", [&] { return g.AddCheckbox("Show"); }, "DarkOrvo/Checkbox", false, 26, {0.5f, 15}},
        {"button", [&] { return g.AddButton("Reset"); }, "DarkOrvo/PushButton", false, 26, {1, 0}},
        {"bar without caption", [&] { return g.AddProgressBar(""); }, "DarkOrvo/ProgressBar", false, 26, {1, 0}},
        {"bar with caption", [&] { return g.AddProgressBar("Loading"); }, "DarkOrvo/ProgressBar", true, 26,
         {0.5f, 0}},
        {"check-box list", [&] { return g.AddCheckboxList(); }, "DarkOrvo/ArrayPanel", false, 0, {1, 0}},
        {"separator", [&] { return g.AddSeparator(); }, "DarkOrvo/SeparatorHor", false, 15, {1, 0}},
    };
    const CEGUI::UDim zero(0, 0);
    for (unsigned int n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.kind);
        // The add calls run in order, so this is the n-th row the generator has made.
        const orvo::gui::Element* element = c.add();
        CEGUI::Window* row = Row(n);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->getParent(), panel);
        EXPECT_EQ(row->getType(), "DefaultWindow");
        EXPECT_EQ(row->getID(), n);
        // The row width is the panel less 20 px, a padding of 10 on each side. On the 300 px panel
        // that is 280 px, as checked after layout.
        EXPECT_EQ(row->getSize(), CEGUI::USize(CEGUI::UDim(1, -20), CEGUI::UDim(0, c.height)));
        CEGUI::Window* control = row->getChild("dynamic_control");
        EXPECT_EQ(control->getType(), c.type);
        EXPECT_EQ(control->getID(), n);
        EXPECT_EQ(control->getWidth(), CEGUI::UDim(c.controlWidth[0], c.controlWidth[1]));
        // The check-box list's height is its own layout's.
        if (c.height > 0) {
            EXPECT_EQ(control->getHeight(), CEGUI::UDim(0, c.height));
        }
        // A labelled control starts at the row's midpoint, with the caption filling the left half.
        // An unlabelled one starts at the left edge.
        EXPECT_EQ(control->getPosition(), CEGUI::UVector2(c.labelled ? CEGUI::UDim(0.5f, 0) : zero, zero));
        ASSERT_EQ(row->isChild("dynamic_label"), c.labelled);
        if (c.labelled) {
            CEGUI::Window* label = row->getChild("dynamic_label");
            EXPECT_EQ(label->getType(), "DarkOrvo/Label");
            EXPECT_EQ(label->getPosition(), CEGUI::UVector2(zero, zero));
            EXPECT_EQ(label->getSize(), CEGUI::USize(CEGUI::UDim(0.5f, 0), CEGUI::UDim(0, c.height)));
            EXPECT_EQ(element->GetLabel(), label->getText().c_str());
        }
        if (std::string(c.kind) == "drop list") {
            // The drop list speaks for its combo box, which sits inside the control.
            CEGUI::Window* combo = control->getChild("combo_element");
            EXPECT_EQ(combo->getSize(), CEGUI::USize(CEGUI::UDim(1, 0), CEGUI::UDim(0, 50)));
            EXPECT_EQ(element->GetId(), combo->getID());
            // The element's id is the combo box's id, not the row number n.
            EXPECT_NE(element->GetId(), n);
        } else {
            EXPECT_EQ(element->GetId(), n);
        }
    }
    // Row 0 is the label kind: its control shows the text itself, in the look's colour and italic
    // font.
    EXPECT_EQ(Control(0)->getText(), "Title");
    EXPECT_EQ(zelm_test::ColourOf(Control(0), "NormalTextColor"), "FF5F96C9");
    EXPECT_EQ(Control(0)->getFont()->getName(), "InriaSans-9-Italic");
    EXPECT_EQ(Control(6)->getText(), "Show");
    EXPECT_EQ(Control(7)->getText(), "Reset");

    // Laid out: rows from the padding down, 2 px apart, 280 px wide; the
    // check-box list as high as its own layout made it.
    g.SetAutoTestConditionsEnabled(true);
    g.TestElementConditions();
    EXPECT_TRUE(panel->IsAutoUpdateLayoutEnabled());
    // The case table gives the check-box list a height of 0, so its real height is read after
    // layout. It must be above zero for the spacing check to mean anything.
    EXPECT_GT(Control(10)->getPixelSize().d_height, 0);
    // Rows start at the top padding of 10. Each step adds the row height plus 2 px of spacing. For
    // example, row 0 (label, 20 px) sits at 10, row 1 at 10 + 20 + 2 = 32, and row 2 at 32 + 26 +
    // 2 = 60.
    float y = 10;
    for (unsigned int n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_FLOAT_EQ(RowTop(n), y);
        EXPECT_FLOAT_EQ(Rect(Row(n)).left(), 10);
        EXPECT_FLOAT_EQ(Row(n)->getPixelSize().d_width, 280);
        // Row 10 is the check-box list, whose height is its control's.
        EXPECT_FLOAT_EQ(RowHeight(n), n == 10 ? Control(10)->getPixelSize().d_height : cases[n].height);
        y += RowHeight(n) + 2;
    }
    // The labelled spinner row in pixels: caption on the left half, control on the right.
    EXPECT_FLOAT_EQ(Rect(Row(1)->getChild("dynamic_label")).getWidth(), 140);
    // The control's left edge is the padding of 10 plus half of the 280 px row, 150. Its width is
    // the other half, 140.
    EXPECT_FLOAT_EQ(Rect(Control(1)).left(), 150);
    EXPECT_FLOAT_EQ(Rect(Control(1)).getWidth(), 140);
    // The panel is as tall as the last row's bottom (y less the trailing 2 px spacing) plus the
    // bottom padding of 10.
    EXPECT_FLOAT_EQ(panel->getPixelSize().d_height, y - 2 + 10);
}

// A check box gets half its row and 15 px; a caption that needs more takes
// what it needs, up to the whole row, and only while the row is too narrow.
TEST_F(GuiGeneratorTest, CheckBoxCaptionsAreNotCut)
{
    // A panel of the view area's sidebar beside the scroll bar is 244 px
    // wide: rows of 224 px.
    orvo::GuiGenerator& g = Make();
    // The width is 244 px, so rows are 244 - 20 = 224 px wide.
    panel->setWidth(CEGUI::UDim(0, 244));
    const std::vector<std::string> captions = {"Show", "White background", "Optimized rendering",
                                               "A caption far too long for any row of the sidebar"};
    for (const std::string& caption : captions)
        g.AddCheckbox(caption);
    g.SetAutoTestConditionsEnabled(true);
    g.TestElementConditions();

    // The look draws the caption from 20 px right of the box's left edge.
    auto needed = [&](unsigned int n) {
        return 20 + Control(n)->getFont()->getTextExtent(Control(n)->getText());
    };
    // The panel is widened and then narrowed back. After the wide pass, the boxes must again take
    // the width their captions need at 244 px.
    for (float width : {244.0f, 600.0f, 244.0f}) {
        panel->setWidth(CEGUI::UDim(0, width));
        for (unsigned int n = 0; n < captions.size(); ++n) {
            SCOPED_TRACE(std::to_string(width) + " px, " + captions[n]);
            const float row = Row(n)->getPixelSize().d_width;
            const float box = Control(n)->getPixelSize().d_width;
            EXPECT_FLOAT_EQ(row, width - 20);
            EXPECT_LE(box, row);
            // The threshold is half the row plus 15 px. At 224 px that is 127 px, and at 600 px
            // (rows of 580) it is 305 px.
            if (needed(n) <= row / 2 + 15)
                EXPECT_EQ(Control(n)->getWidth(), CEGUI::UDim(0.5f, 15));
            else
                EXPECT_GE(box, std::min(needed(n), row));
        }
    }
    // The captions of the global options need more than their share here.
    EXPECT_GT(needed(1), 224.0f / 2 + 15);
    EXPECT_GT(needed(2), 224.0f / 2 + 15);
    // The fourth caption is longer than any row, so its box is capped at the full 224 px row.
    EXPECT_FLOAT_EQ(Control(3)->getPixelSize().d_width, 224);
}

TEST_F(GuiGeneratorTest, NestedPanel)
{
    orvo::GuiGenerator& g = Make();
    // PanelEnd with no panel open is ignored, and no row is made.
    g.PanelEnd(); // nothing open: ignored
    // The nested panel itself becomes row 0. Its control is the inner ArrayPanel that holds the
    // rows added until PanelEnd.
    g.PanelBegin();
    g.AddCheckbox("a");
    try {
        // A second PanelBegin while one is open throws std::logic_error. The "b" check box that
        // follows still goes into the first nested panel.
        g.PanelBegin();
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "PanelBegin called multiple times in row without calling PanelEnd.");
    }
    g.AddCheckbox("b");
    g.PanelEnd();
    // After PanelEnd, rows go to the outer panel again; this one is row 3.
    g.AddSeparator();

    CEGUI::Window* nested = Control(0);
    EXPECT_EQ(Row(0)->getParent(), panel);
    EXPECT_EQ(Row(1)->getParent(), nested);
    EXPECT_EQ(Row(2)->getParent(), nested);
    EXPECT_EQ(Row(3)->getParent(), panel);
    // The refused call made no row.
    EXPECT_EQ(Row(4), nullptr);
    // The nested panel holds exactly its two check-box rows, and it inherits the outer padding and
    // spacing.
    EXPECT_EQ(nested->getChildCount(), 2u);
    auto* inner = static_cast<zelm::ArrayPanel*>(nested);
    EXPECT_FLOAT_EQ(inner->GetPadding(), 10);
    EXPECT_FLOAT_EQ(inner->GetElementSpacing(), 2);

    // A new nested panel after PanelEnd.
    EXPECT_NO_THROW(g.PanelBegin());
    g.AddLabel("c");
    // The new nested panel took number 4, which shows the refused PanelBegin used no number. The
    // label "c" is row 5 inside it.
    EXPECT_EQ(Row(5)->getParent(), Control(4));
}

TEST_F(GuiGeneratorTest, ConditionsCollapseRowsThatStillCountForTheSpacing)
{
    orvo::GuiGenerator& g = Make();
    bool shown = true;
    g.AddCheckbox("first");
    // The slider (row 1) and the nested panel (row 2) both show only while shown is true.
    g.AddSlidingFloat("hidden when off")->SetConditionBool(&shown, orvo::BoolFunc::WhenTrue);
    g.PanelBegin()->SetConditionBool(&shown, orvo::BoolFunc::WhenTrue);
    g.AddCheckbox("inner a");
    g.AddCheckbox("inner b");
    g.PanelEnd();
    g.AddCheckbox("last");
    g.TestElementConditions();
    // The nested panel's height is 10 padding + 26 + 2 spacing + 26 + 10 padding = 74 px.
    const float nestedHeight = 10 + 26 + 2 + 26 + 10;
    ASSERT_FLOAT_EQ(RowHeight(2), nestedHeight);
    const float lastTop = RowTop(5);
    // Row 5's top is 10 + row 0 (26) + 2 + row 1 (26) + 2 + row 2 (74) + 2 = 142.
    EXPECT_FLOAT_EQ(lastTop, 10 + 26 + 2 + 26 + 2 + nestedHeight + 2);

    shown = false;
    EXPECT_FLOAT_EQ(RowTop(5), lastTop); // only on the next test
    g.TestElementConditions();
    // Hidden rows shrink to zero height: 10 + 26 + 2 + 0 + 2 + 0 + 2 = 42 for row 5.
    EXPECT_FLOAT_EQ(RowHeight(1), 0);
    EXPECT_FLOAT_EQ(RowHeight(2), 0);
    // Collapsed, not removed: the spacing of both hidden rows stays.
    EXPECT_FLOAT_EQ(RowTop(5), 10 + 26 + 2 + 0 + 2 + 0 + 2);
    // A hidden row's control is collapsed, not hidden: the toolkit still reports it visible.
    EXPECT_TRUE(Control(1)->isVisible());

    shown = true;
    g.TestElementConditions();
    // Turning the condition back on restores both heights and row 5's old top.
    EXPECT_FLOAT_EQ(RowHeight(1), 26);
    EXPECT_FLOAT_EQ(RowHeight(2), nestedHeight);
    EXPECT_FLOAT_EQ(RowTop(5), lastTop);
}

TEST_F(GuiGeneratorTest, AnnouncementsOfAClickedCheckBox)
{
    struct Case
    {
        const char* name;
        orvo::ResourceId id;
        bool autoTest;
        std::vector<std::string> expected;
    };
    // A click announces only when the id has both a name and a type and automatic testing is on.
    // The order is then the caller's subscriber, the kind-4 announcement, and then the condition
    // test.
    const std::vector<Case> cases = {
        {"valid id, testing", {"scans/a", "PointCloud"}, true, {"caller", "4 PointCloud:scans/a", "test"}},
        {"valid id, building", {"scans/a", "PointCloud"}, false, {"caller"}},
        {"no id", {}, true, {"caller"}},
        {"empty name", {"", "PointCloud"}, true, {"caller"}},
        {"empty type", {"scans/a", ""}, true, {"caller"}},
    };
    RecordAnnouncements();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        orvo::GuiGenerator& g = Make(c.id);
        g.SetAutoTestConditionsEnabled(true);
        g.AddLabel("tested")->SetConditionFunc([this] {
            calls.push_back("test");
            return true;
        });
        bool ticked = false;
        g.AddCheckbox("tick")->SetLink(&ticked)->Subscribe([&](const orvo::gui::Checkbox*) {
            calls.push_back("caller");
            EXPECT_TRUE(ticked);
        });
        g.SetAutoTestConditionsEnabled(c.autoTest);
        // The first condition test appends "test" before the click. The next clear makes only the
        // click's calls count.
        g.TestElementConditions();
        calls.clear();
        // This clicks the check box in row 1, below the label.
        Click(Control(1), 8);
        EXPECT_TRUE(ticked);
        EXPECT_EQ(calls, c.expected);
    }
}

// A panel's own control may end the panel: the caller's subscriber deletes
// the generator before the generator's own subscriber runs.
TEST_F(GuiGeneratorTest, SubscriberThatDeletesTheGeneratorEndsTheChange)
{
    RecordAnnouncements();
    orvo::GuiGenerator& g = Make({"scans/a", "PointCloud"});
    g.SetAutoTestConditionsEnabled(true);
    bool ticked = false;
    g.AddCheckbox("remove")->SetLink(&ticked)->Subscribe([this](const orvo::gui::Checkbox*) {
        calls.push_back("caller");
        // Resetting the generator here means its own subscriber must do nothing after this. So
        // neither an announcement nor a condition test follows "caller".
        generator.reset();
    });
    Click(Control(0), 8);
    EXPECT_TRUE(ticked);
    EXPECT_EQ(generator, nullptr);
    EXPECT_EQ(calls, std::vector<std::string>{"caller"});
}

TEST_F(GuiGeneratorTest, LinkingWhileBuildingAnnouncesNothing)
{
    RecordAnnouncements();
    orvo::GuiGenerator& g = Make({"scans/a", "PointCloud"});
    // With automatic testing off, the generator is treated as still building.
    g.SetAutoTestConditionsEnabled(false);
    int value = 7;
    int raised = 0;
    // SetLink after Subscribe shows the linked value 7 in the control. The toolkit's change event
    // reaches the subscriber once.
    g.AddNumericInt("Count")->Subscribe([&](const orvo::gui::NumericInt*) { ++raised; })->SetLink(&value);
    // The toolkit reports the value change, the generator keeps quiet.
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(calls.empty());
}

TEST_F(GuiGeneratorTest, ColorSliders)
{
    orvo::GuiGenerator& g = Make();
    tesk::Color3f colour(0.2f, 0.4f, 1);
    // There is one slider row per channel, in red, green and blue order, each linked to the
    // colour.
    orvo::gui::AddColorSliders(g, &colour);
    const std::vector<std::pair<const char*, float>> expected = {{"Red", 0.2f}, {"Green", 0.4f}, {"Blue", 1}};
    for (unsigned int n = 0; n < expected.size(); ++n) {
        SCOPED_TRACE(expected[n].first);
        EXPECT_EQ(Row(n)->getChild("dynamic_label")->getText(), expected[n].first);
        auto* slider = static_cast<CEGUI::Slider*>(Control(n));
        EXPECT_FLOAT_EQ(slider->getMaxValue(), 1);
        EXPECT_FLOAT_EQ(slider->getCurrentValue(), expected[n].second);
        // The sliders run from 0 to 1, with a click step of 0.2.
        EXPECT_FLOAT_EQ(slider->getClickStep(), 0.2f);
    }
    // The colour was shown, not overwritten.
    EXPECT_FLOAT_EQ(colour.r, 0.2f);
    EXPECT_FLOAT_EQ(colour.g, 0.4f);
    EXPECT_FLOAT_EQ(colour.b, 1);
    static_cast<CEGUI::Slider*>(Control(1))->setCurrentValue(0.8f);
    // Moving the green slider writes straight through the link into colour.g.
    EXPECT_FLOAT_EQ(colour.g, 0.8f);
}

TEST_F(GuiGeneratorTest, MaterialOptions)
{
    orvo::GuiGenerator& g = Make({"scans/a", "PointCloud"});
    orvo::shader::Material material;
    // Bytes the linked check boxes must not touch.
    std::memset(material.padding0, 0, sizeof material.padding0);
    // The options are added with testing off, then testing is enabled and the conditions run once,
    // so every row takes its conditional height before the clicks.
    g.SetAutoTestConditionsEnabled(false);
    orvo::gui::AddMaterialOptions(g, &material);
    g.SetAutoTestConditionsEnabled(true);
    g.TestElementConditions();

    const std::vector<const char*> captions = {"Red", "Green", "Blue", "Use lighting", "Metallic", "Specular",
                                               "Shininess"};
    for (unsigned int n = 0; n < captions.size(); ++n) {
        CEGUI::Window* row = Row(n);
        const CEGUI::String text = row->isChild("dynamic_label") ? row->getChild("dynamic_label")->getText()
                                                                   : Control(n)->getText();
        EXPECT_EQ(text, captions[n]);
    }
    auto* shininess = static_cast<CEGUI::Spinner*>(Control(6));
    // The Shininess spinner accepts values from 1 to 512.
    EXPECT_DOUBLE_EQ(shininess->getMinimumValue(), 1);
    EXPECT_DOUBLE_EQ(shininess->getMaximumValue(), 512);
    EXPECT_FLOAT_EQ(RowHeight(4), 26);

    // Row 4 is Metallic and row 3 is Use lighting. Lighting starts on, which is why this click
    // turns it off.
    Click(Control(4), 8); // "Metallic" ticked
    EXPECT_TRUE(material.metallic);
    Click(Control(3), 8); // "Use lighting" unticked
    EXPECT_FALSE(material.useLighting);
    // With lighting off, the Metallic, Specular and Shininess rows collapse to zero height.
    for (unsigned int n : {4u, 5u, 6u})
        EXPECT_FLOAT_EQ(RowHeight(n), 0) << captions[n];
    const uint8_t zeros[3] = {0, 0, 0};
    // The material's padding bytes stay zero after the linked boxes write their flags.
    EXPECT_EQ(std::memcmp(material.padding0, zeros, 3), 0);
    EXPECT_EQ(std::memcmp(material.padding1, zeros, 3), 0);
    unsigned char lighting = 0xff;
    // The raw byte of useLighting is read, so the check needs exactly 0, not just a false value.
    std::memcpy(&lighting, &material.useLighting, 1);
    EXPECT_EQ(lighting, 0);

    Click(Control(3), 8);
    EXPECT_TRUE(material.useLighting);
    // Ticking lighting again brings the dependent rows back; Specular is 26 px.
    EXPECT_FLOAT_EQ(RowHeight(5), 26);
}

TEST_F(GuiGeneratorTest, ColorMapDroplist)
{
    orvo::GuiGenerator& g = Make();
    // The check box above makes the drop list row 1, with three check-box rows (2 to 4) below it.
    g.AddCheckbox("above");
    orvo::gui::Droplist* list = orvo::gui::AddColorMapDroplist(g);
    for (int n = 0; n < 3; ++n)
        g.AddCheckbox("below " + std::to_string(n));
    g.TestElementConditions();

    auto* combo = static_cast<zelm::Combobox*>(Row(1)->getChildRecursive("combo_element"));
    // There are eight items, in the order of tesk::ColorMap, each captioned by ColorMapToString.
    ASSERT_EQ(combo->getItemCount(), 8u);
    for (int n = 0; n < 8; ++n) {
        const std::string text = tesk::ColorMapToString(static_cast<tesk::ColorMap>(n));
        EXPECT_EQ(combo->getListboxItemFromIndex(n)->getText(), text.c_str());
        list->Set(n);
        EXPECT_EQ(list->GetText(), text);
    }
    list->Set(5);
    // Index 5's text is expected to be "viridis", and Get returns the same index that Set
    // received.
    EXPECT_EQ(list->GetText(), "viridis");
    EXPECT_EQ(list->Get(), 5);

    // Open, the list lies over the rows below and is what the mouse finds there.
    Click(combo->getChild("__auto_button__"));
    ASSERT_TRUE(combo->isDropDownListVisible());
    CEGUI::Window* dropList = combo->getChild("__auto_droplist__");
    const CEGUI::Rectf open = Rect(dropList);
    // The open list reaches below row 4, and its clipper keeps the whole list height.
    EXPECT_GT(open.bottom(), Rect(Row(4)).bottom());
    EXPECT_EQ(dropList->getOuterRectClipper().getHeight(), open.getHeight());
    for (unsigned int n = 2; n <= 4; ++n) {
        const CEGUI::Rectf below = Rect(Row(n));
        // The probe point is 150 px right of each lower row's left edge, at its vertical middle.
        const CEGUI::Vector2f point(below.left() + 150, (below.top() + below.bottom()) / 2);
        CEGUI::Window* hit = ProcessGui().Root()->getTargetChildAtPosition(point);
        ASSERT_NE(hit, nullptr);
        // The toolkit's hit test must find the drop list or a window inside it, not the row
        // underneath.
        EXPECT_TRUE(hit == dropList || hit->isAncestor(dropList)) << hit->getNamePath();
    }
}

} // namespace
