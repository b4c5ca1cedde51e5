// The engine's own screens: message and confirmation dialogs, the
// application's custom dialog, the loading screen and the layout selection,
// each shown inside one of the input blockers. Kept apart from the engine's GL
// code: the toolkit's headers and glbinding do not mix.
#include <orvo/core/Engine.h>

#include <orvo/core/GeneralOptions.h>
#include <orvo/core/ViewControl.h>

#include <ZELM/src/Text.h>
#include <ZELM/src/WindowHelpers.h>

#include <kbr/Window.h>
#include <kitbase/Log.h>

#include <CEGUI/CEGUI.h>

#include <cmath>
#include <initializer_list>
#include <string>

namespace orvo {

namespace {

// Space above and below a dialog's text, in the toolkit's text markup.
const char* const TEXT_PADDING = "[padding='l:0 t:5 r:0 b:5']";

// A text window's scroll bars keep their arrow buttons hidden.
const std::string HIDDEN_SCROLL_BUTTONS = R"(            <AutoWindow namePath="__auto_hscrollbar__/__auto_incbtn__">
                <Property name="Visible" value="false" />
            </AutoWindow>
            <AutoWindow namePath="__auto_hscrollbar__/__auto_decbtn__">
                <Property name="Visible" value="false" />
            </AutoWindow>
            <AutoWindow namePath="__auto_vscrollbar__/__auto_incbtn__">
                <Property name="Visible" value="false" />
            </AutoWindow>
            <AutoWindow namePath="__auto_vscrollbar__/__auto_decbtn__">
                <Property name="Visible" value="false" />
            </AutoWindow>
)";

// The message and confirmation dialogs are made from this one window.
const std::string DIALOG_LAYOUT = R"(<?xml version="1.0" encoding="UTF-8"?>
<GUILayout version="4">
    <Window type="DarkOrvo/FrameWindow" name="DialogWindowTemplate">
        <Property name="Area" value="{{0,0},{0,0},{0,500},{0,124}}" />
        <Property name="Font" value="InriaSans-9-Italic" />
        <Property name="AlwaysOnTop" value="true" />
        <Property name="TitlebarFont" value="InriaSans-11-Bold" />
        <Property name="DragMovingEnabled" value="false" />
        <Property name="VerticalAlignment" value="Centre" />
        <Property name="CloseButtonEnabled" value="false" />
        <Property name="HorizontalAlignment" value="Centre" />
        <AutoWindow namePath="__auto_titlebar__">
            <Property name="Font" value="InriaSans-11-Bold" />
            <Property name="AlwaysOnTop" value="false" />
            <Property name="DraggingEnabled" value="false" />
        </AutoWindow>
        <Window type="DarkOrvo/StaticText" name="StaticText">
            <Property name="Area" value="{{0,9},{0,10},{1,-11},{1,-60}}" />
            <Property name="Font" value="InriaSans-10-Normal" />
            <Property name="MaxSize" value="{{1,0},{1,0}}" />
            <Property name="FrameEnabled" value="false" />
            <Property name="VertFormatting" value="TopAligned" />
            <Property name="BackgroundEnabled" value="false" />
            <Property name="HorzScrollPageSize" value="472" />
            <Property name="VertScrollPageSize" value="22" />
)" + HIDDEN_SCROLL_BUTTONS + R"(        </Window>
        <Window type="DarkOrvo/PushButton" name="PushButton">
            <Property name="Area" value="{{1,-100},{1,-40},{1,-10},{1,-10}}" />
        </Window>
        <Window type="DarkOrvo/PushButton" name="PushButton2">
            <Property name="Area" value="{{1,-200},{1,-40},{1,-110},{1,-10}}" />
        </Window>
    </Window>
</GUILayout>
)";

// The loading screen that BlockInputWait shows inside the user blocker: centred text, a progress
// bar and a wait circle. It is parsed on its first use and then kept in state.loadingScreen, so
// later calls only change its text and bar.
const std::string LOADING_LAYOUT = R"(<?xml version="1.0" encoding="UTF-8"?>
<GUILayout version="4">
    <Window type="DefaultWindow" name="LoadingScreen">
        <Property name="Area" value="{{0,0},{0,0},{1,0},{1,0}}" />
        <Property name="MaxSize" value="{{1,0},{1,0}}" />
        <Window type="DarkOrvo/StaticText" name="StaticText">
            <Property name="Area" value="{{0,0},{0,60},{0,500},{0,160}}" />
            <Property name="Font" value="InriaSans-10-Normal" />
            <Property name="Text" value="" />
            <Property name="MaxSize" value="{{1,0},{1,0}}" />
            <Property name="FrameEnabled" value="false" />
            <Property name="HorzFormatting" value="CentreAligned" />
            <Property name="VertFormatting" value="TopAligned" />
            <Property name="BackgroundEnabled" value="false" />
            <Property name="VerticalAlignment" value="Centre" />
            <Property name="HorzScrollPageSize" value="500" />
            <Property name="VertScrollPageSize" value="100" />
            <Property name="HorizontalAlignment" value="Centre" />
            <Property name="HorzScrollDocumentSize" value="69" />
            <Property name="VertScrollDocumentSize" value="11.3289" />
)" + HIDDEN_SCROLL_BUTTONS + R"(        </Window>
        <Window type="DarkOrvo/ProgressBar" name="ProgressBar">
            <Property name="Area" value="{{0,0},{0,-10},{0,300},{0,-6}}" />
            <Property name="StepSize" value="0.01" />
            <Property name="VerticalAlignment" value="Centre" />
            <Property name="HorizontalAlignment" value="Centre" />
        </Window>
        <Window type="DarkOrvo/WaitCircleLarge" name="WaitCircleLarge">
            <Property name="Area" value="{{0,0},{0,-50},{0,60},{0,10}}" />
            <Property name="MaxSize" value="{{1,0},{1,0}}" />
            <Property name="VerticalAlignment" value="Centre" />
            <Property name="HorizontalAlignment" value="Centre" />
        </Window>
    </Window>
</GUILayout>
)";

// One translucent panel of a layout button's sketch.
struct SketchPanel
{
    // The child's name inside its button; names repeat across buttons but not within one.
    const char* name;
    // A toolkit rectangle of scale and offset pairs, placed relative to the alignments below.
    const char* area;
    const char* verticalAlignment;   // nullptr: the toolkit's default
    const char* horizontalAlignment; // nullptr: the toolkit's default
};

// One indented XML property line. Name and value go in as they are, with no escaping, so they must
// already be valid attribute text; every caller here passes fixed strings.
std::string Property(const char* indent, const char* name, const std::string& value)
{
    return std::string(indent) + "<Property name=\"" + name + "\" value=\"" + value + "\" />\n";
}

// A layout button: its "ID" is the preset it selects, its label names the
// preset and its panels sketch the arrangement.
std::string LayoutButton(int index, const char* area, const char* label,
                         std::initializer_list<SketchPanel> panels)
{
    // Indents for nesting depths two, three and four, four spaces a level, matching the raw layout
    // text around the buttons.
    const char* const in2 = "        ";
    const char* const in3 = "            ";
    const char* const in4 = "                ";
    // The window is named "layout" plus the index, the name BuildLayoutSelection looks up for
    // indexes 0 to 3.
    std::string xml = std::string(in2) + "<Window type=\"DarkOrvo/PushButton\" name=\"layout" +
                      std::to_string(index) + "\">\n";
    // The ID is one more than the index: "layout2" gets ID 3, which ChooseLayout later receives as
    // preset 3, so the presets run from 1 to 4.
    xml += Property(in3, "ID", std::to_string(index + 1));
    xml += Property(in3, "Area", area);
    xml += Property(in3, "BackColorPushed", "FF16DF67");
    xml += Property(in3, "BackColorHovered", "FF11B252");
    xml += Property(in3, "VerticalAlignment", "Centre");
    xml += Property(in3, "HorizontalAlignment", "Centre");
    // The label sits at the button's bottom and is not clipped by it, so its text can reach past
    // the button's edge.
    xml += std::string(in3) + "<Window type=\"DarkOrvo/Label\" name=\"Label\">\n";
    xml += Property(in4, "Area", "{{0,0},{0,40},{0,200},{0,72}}");
    xml += Property(in4, "Font", "InriaSans-12-Normal");
    xml += Property(in4, "Text", label);
    xml += Property(in4, "ClippedByParent", "false");
    xml += Property(in4, "VerticalAlignment", "Bottom");
    xml += Property(in4, "HorizontalAlignment", "Centre");
    xml += Property(in4, "MaxSize", "{{1,0},{1,0}}");
    xml += std::string(in3) + "</Window>\n";
    for (const SketchPanel& panel : panels) {
        xml += std::string(in3) + "<Window type=\"DarkOrvo/Panel\" name=\"" + panel.name + "\">\n";
        xml += Property(in4, "Area", panel.area);
        xml += Property(in4, "Color", "55FFFFFF");
        xml += Property(in4, "MaxSize", "{{1,0},{1,0}}");
        // Clicks on a sketch panel pass through to the button, so a click anywhere on the button
        // still raises its Clicked event.
        xml += Property(in4, "MousePassThroughEnabled", "true");
        // A null alignment writes no property, which leaves the toolkit's default in place.
        if (panel.verticalAlignment)
            xml += Property(in4, "VerticalAlignment", panel.verticalAlignment);
        if (panel.horizontalAlignment)
            xml += Property(in4, "HorizontalAlignment", panel.horizontalAlignment);
        xml += std::string(in3) + "</Window>\n";
    }
    // Closes the button window opened at the start.
    return xml + in2 + "</Window>\n";
}

// Four buttons, one for each layout preset, on a screen over the whole window.
std::string LayoutSelectionLayout()
{
    // Shared alignment names for the sketch panels below.
    const char* const centre = "Centre";
    const char* const right = "Right";
    const char* const bottom = "Bottom";
    // Four buttons with IDs 1 to 4, placed in the four quadrants around the screen's centre by
    // relative areas.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<GUILayout version="4">
    <Window type="DefaultWindow" name="LayoutSelectionScreen">
        <Property name="Area" value="{{0,0},{0,0},{1,0},{1,0}}" />
        <Property name="MaxSize" value="{{1,0},{1,0}}" />
)" +
           LayoutButton(0, "{{-0.2,0},{-0.2,0},{0.05,0},{0.05,0}}", "Single View",
                        {{"Panel", "{{0,0},{0,-1},{1,-40},{1,-41}}", centre, centre}}) +
           LayoutButton(1, "{{0.2,0},{-0.2,0},{0.45,0},{0.05,0}}", "Dual Split",
                        {{"Panel", "{{0,20},{0,0},{0.5,-10},{1,-40}}", centre, nullptr},
                         {"Panel2", "{{0,-20},{0,0},{0.5,-50},{1,-40}}", centre, right}}) +
           LayoutButton(2, "{{-0.2,0},{0.2,0},{0.05,0},{0.45,0}}", "B Split",
                        {{"Panel2", "{{0,-20},{0,20},{0.5,-50},{0.5,-10}}", nullptr, right},
                         {"Panel22", "{{0,-20},{0,-20},{0.5,-50},{0.5,-50}}", bottom, right},
                         {"Panel", "{{0,20},{0,0},{0.5,-10},{1,-40}}", centre, nullptr}}) +
           LayoutButton(3, "{{0.2,0},{0.2,0},{0.45,0},{0.45,0}}", "Quad Split",
                        {{"Panel", "{{0,20},{0,20},{0.5,-10},{0.5,-10}}", nullptr, nullptr},
                         {"Panel2", "{{0,-20},{0,20},{0.5,-50},{0.5,-10}}", nullptr, right},
                         {"Panel3", "{{0,20},{0,-20},{0.5,-10},{0.5,-50}}", bottom, nullptr},
                         {"Panel22", "{{0,-20},{0,-20},{0.5,-50},{0.5,-50}}", bottom, right}}) +
           R"(    </Window>
</GUILayout>
)";
}

// Parses layout text into a new window tree that is attached to nothing; the caller keeps the
// pointer and attaches it when needed.
CEGUI::Window* Load(const char* layout)
{
    return CEGUI::WindowManager::getSingleton().loadLayoutFromString(layout);
}

// The dialog layout is parsed once; the message and the confirmation dialog
// are copies of that window. The template is the toolkit's, destroyed with it.
CEGUI::Window* MakeDialog(const char* name)
{
    // A function-local static, so the template is parsed on the first call only. The deep clone
    // gives each dialog its own text window and buttons, and the template itself is never
    // attached.
    static CEGUI::Window* const dialogTemplate = Load(DIALOG_LAYOUT.c_str());
    CEGUI::Window* dialog = dialogTemplate->clone(true);
    // The two dialogs get distinct names, since both are copies of one template.
    dialog->setName(name);
    return dialog;
}

// A dialog button with that caption; a click on it runs answer.
template <typename Answer> void SetAnswer(CEGUI::Window* button, const char* caption, Answer answer)
{
    // The handler keeps its own copy of answer, so the lambda's captures must outlive the button,
    // as this does for the engine.
    button->setText(caption);
    button->subscribeEvent(CEGUI::PushButton::EventClicked,
                           CEGUI::Event::Subscriber([answer](const CEGUI::EventArgs&) {
                               answer();
                               // Returning true marks the click as handled.
                               return true;
                           }));
}

// A title with an icon in the toolkit's image markup; null for a value outside the three cases.
const char* TitleOf(DialogClass dialogClass)
{
    switch (dialogClass) {
    case DialogClass::INFORMATION:
        return "[image='Icons18px/colored_info']   Information";
    case DialogClass::WARNING:
        return "[image='Icons18px/colored_warn']   Warning";
    case DialogClass::ERROR:
        return "[image='Icons18px/colored_error']  Error";
    }
    return nullptr;
}

} // namespace

// The message window is built on the first call and reused afterwards. Its second button is
// removed and destroyed, so only OK remains, and OK ends the modal loop by setting dialogAnswered.
void Engine::ShowMessageDialog(DialogClass dialogClass, const std::string& text)
{
    if (state.messageWindow == nullptr) {
        CEGUI::Window* dialog = MakeDialog("MessageWindow");
        CEGUI::Window* second = dialog->getChildRecursive("PushButton2");
        dialog->removeChild(second);
        CEGUI::WindowManager::getSingleton().destroyWindow(second);
        CEGUI::Window* ok = dialog->getChildRecursive("PushButton");
        SetAnswer(ok, "OK", [this] { state.dialogAnswered = true; });
        state.messageWindow = dialog;
    }
    // On a null title the window keeps whatever title it already had.
    if (const char* title = TitleOf(dialogClass))
        state.messageWindow->setText(title);
    RunModalDialog(state.messageWindow, text);
}

// Built on the first call and reused. Yes (teal) and No both set dialogAnswered, and the result is
// read after the modal loop ends.
bool Engine::ShowConfirmationDialog(const std::string& text)
{
    if (state.confirmationWindow == nullptr) {
        CEGUI::Window* dialog = MakeDialog("ConfirmationWindow");
        dialog->setText("[image='Icons18px/colored_question']   Confirmation");
        CEGUI::Window* yes = dialog->getChildRecursive("PushButton");
        zelm::SetTheme(zelm::Teal, yes);
        SetAnswer(yes, "Yes", [this] {
            state.confirmationResult = true;
            state.dialogAnswered = true;
        });
        CEGUI::Window* no = dialog->getChildRecursive("PushButton2");
        SetAnswer(no, "No", [this] {
            state.confirmationResult = false;
            state.dialogAnswered = true;
        });
        state.confirmationWindow = dialog;
    }
    // A dialog closed with the window has no answer: it must not report the
    // previous dialog's "Yes".
    state.confirmationResult = false;
    RunModalDialog(state.confirmationWindow, text);
    return state.confirmationResult;
}

void Engine::RunModalDialog(CEGUI::Window* dialog, const std::string& text)
{
    // This is a direct child lookup: the text window sits right under the dialog.
    CEGUI::Window* textWindow = dialog->getChild("StaticText");
    textWindow->setText(zelm::ToCeguiString(TEXT_PADDING + text));
    // The dialog grows or shrinks to the formatted text's height plus its frame.
    const float extent = textWindow->getProperty<float>("VertExtent");
    const float height = dialog->getPixelSize().d_height - textWindow->getPixelSize().d_height + extent;
    dialog->setHeight(CEGUI::UDim(0.0f, height));
    // Cleared before showing, so the previous dialog's answer cannot end this loop at once.
    state.dialogAnswered = false;
    state.autoBlocker.Show(dialog);
    dialog->activate();
    // ReducedFrame polls events, so the button handlers run inside it. The loop ends on an answer,
    // on a close request for the window, or on a Terminate asked for by a handler.
    while (!state.window->ShouldClose() && !state.dialogAnswered && !IsTerminateRequested())
        ReducedFrame();
    // This detaches the dialog; the window stays in state for the next call.
    state.autoBlocker.Hide();
}

void Engine::ShowCustomDialog(CEGUI::Window* window)
{
    // A null window is only logged and returns without blocking.
    if (window == nullptr) {
        ulog::Fail("A custom dialog needs a window; nothing is shown.", "orvo::ShowCustomDialog");
        return;
    }
    // The loop below ends when the window is hidden, so a window that was left hidden by an
    // earlier dialog must be made visible first or the loop would end at once.
    window->setVisible(true);
    state.customDialogBlocker.Show(window);
    window->activate();
    // The application's own handlers end the dialog by hiding its window.
    while (!state.window->ShouldClose() && window->isVisible() && !IsTerminateRequested())
        ReducedFrame();
    // Detaches the application's window, which stays with its owner.
    state.customDialogBlocker.Hide();
}

// Does nothing when already blocked. The bare panel is shown without content, and one reduced
// frame lets it take effect before the caller goes on.
void Engine::BlockInput()
{
    if (state.userBlocker.IsShown())
        return;
    state.userBlocker.Show(nullptr);
    ReducedFrame();
}

void Engine::BlockInputWait(const std::string& text, float progress)
{
    // Built on the first call only; later calls update the same screen.
    if (state.loadingScreen == nullptr)
        state.loadingScreen = Load(LOADING_LAYOUT.c_str());
    state.loadingScreen->getChild("StaticText")->setText(zelm::ToCeguiString(TEXT_PADDING + text));
    auto* bar = static_cast<CEGUI::ProgressBar*>(state.loadingScreen->getChild("ProgressBar"));
    // NaN would pass the bar's own clamping and reach its drawing.
    const bool shown = progress > 0.0f;
    bar->setVisible(shown);
    bar->setProgress(shown ? progress : 0.0f);
    // Shown only when not yet shown, so repeated calls update text and progress in place.
    if (!state.userBlocker.IsShown())
        state.userBlocker.Show(state.loadingScreen);
    ReducedFrame();
}

void Engine::UnblockInput()
{
    // Does nothing when the user blocker is not shown.
    if (!state.userBlocker.IsShown())
        return;
    ReducedFrame();
    state.userBlocker.Hide();
    // A reduced frame on each side of Hide, so the GUI is drawn once more without the panel before
    // the call returns.
    ReducedFrame();
}

// Built on the first call, then shown in the auto blocker. It returns at once, and the screen is
// closed by a click on its background or on a layout button.
void Engine::ShowLayoutSelection()
{
    if (state.layoutSelection == nullptr)
        BuildLayoutSelection();
    state.autoBlocker.Show(state.layoutSelection);
}

void Engine::BuildLayoutSelection()
{
    CEGUI::Window* screen = Load(LayoutSelectionLayout().c_str());
    // Only a click on the background reaches the screen: the buttons keep theirs.
    screen->subscribeEvent(CEGUI::Window::EventMouseClick, CEGUI::Event::Subscriber([this](const CEGUI::EventArgs&) {
                               state.autoBlocker.Hide();
                               return true;
                           }));
    // The four buttons named layout0 to layout3 by LayoutButton.
    for (int i = 0; i < 4; ++i) {
        CEGUI::Window* button = screen->getChild("layout" + CEGUI::PropertyHelper<int>::toString(i));
        button->subscribeEvent(CEGUI::PushButton::EventClicked,
                               CEGUI::Event::Subscriber([this, button](const CEGUI::EventArgs&) {
                                   // The ID comes from the layout's "ID" property, 1 to 4, and is
                                   // passed on as the preset number.
                                   ChooseLayout(static_cast<uint8_t>(button->getID()));
                                   return true;
                               }));
    }
    state.layoutSelection = screen;
}

// Stores the preset in the options and marks them dirty. The current looks are copied, rearranged
// by ApplyLayoutPreset and set back on the view control.
void Engine::ChooseLayout(uint8_t preset)
{
    state.generalOptions->layoutPreset = preset;
    std::vector<ViewareaLook> looks = state.viewControl->GetLooks();
    state.viewControl->ApplyLayoutPreset(preset, looks);
    state.viewControl->SetLooks(looks);
    state.generalOptions->dirty = true;
    // The border vertices are rebuilt from the looks as read back from the view control, then the
    // selection screen closes.
    state.borderLines = BuildBorderLines(state.viewControl->GetLooks());
    state.autoBlocker.Hide();
}

} // namespace orvo
