/*
 * Builds the view-area options window from an XML layout string, with markers expanded into the
 * combo boxes' and spinners' inner parts, and binds its controls to one target view area. The
 * constructor only loads the window and hides it; FillGroundCombo, FillCameraModeCombo and
 * SubscribeEvents must follow before Refresh can select items and before changes reach the target.
 * Every control event goes to OnChanged, which tells controls apart by window name, writes into
 * the target, its scene or its camera, then calls Refresh to read the stored values back. The
 * armed flag, cleared during each Refresh, keeps those read-backs from being written again.
 */
#include <orvo/gui/GuiViewareaOptions.h>

#include <orvo/core/Camera.h>
#include <orvo/core/Engine.h>
#include <orvo/core/GadgetManager.h>
#include <orvo/core/ViewControl.h>
#include <orvo/core/Viewarea.h>

#include <ZELM/src/Combobox.h>

#include <orvo_draw/Scene.h>

#include <CEGUI/CEGUI.h>

#include <cmath>
#include <memory>

namespace orvo {

namespace {

// The window names here are the keys that Combo, Spin, SubscribeEvents and OnChanged look up, so
// renaming one means renaming it there too. Layout replaces the @...@ markers before the string is
// loaded.
const char* const kLayout = R"(<?xml version="1.0" encoding="UTF-8"?>
<GUILayout version="4">
  <Window type="DarkOrvo/Panel" name="Panel">
    <Property name="Area" value="{{0,0},{0,0},{0,400},{0,175}}"/>
    <Property name="MaxSize" value="{{1,0},{1,0}}"/>
    <Property name="AlwaysOnTop" value="true"/>
    <Property name="RiseOnClickEnabled" value="false"/>
    <Window type="DarkOrvo/Checkbox" name="check_drawaxes">
      <Property name="Area" value="{{0,20},{0,46},{0,173},{0,66}}"/>
      <Property name="Text" value="Draw global axes"/>
    </Window>
    <Window type="DarkOrvo/Label" name="lab_cameraopt">
      <Property name="Area" value="{{0.5,10},{0,5},{1,-10},{0,27}}"/>
      <Property name="Font" value="InriaSans-10-Bold"/>
      <Property name="Text" value="Camera options"/>
      <Property name="MaxSize" value="{{1,0},{1,0}}"/>
      <Property name="BackgroundVisible" value="true"/>
    </Window>
    <Window type="DarkOrvo/Combobox" name="combo_ground">
      <Property name="Area" value="{{0,77},{0,78},{0,172},{0,103}}"/>
      @COMBO_PARTS@
    </Window>
    <Window type="DarkOrvo/Label" name="lab_groundgrid">
      <Property name="Area" value="{{0,19},{0,80},{0,58},{0,100}}"/>
      <Property name="Text" value="Grid"/>
      <Property name="MaxSize" value="{{1,0},{1,0}}"/>
      <Property name="HorzFormatting" value="LeftAligned"/>
    </Window>
    <Window type="DarkOrvo/Label" name="lab_viewopt">
      <Property name="Area" value="{{0,5},{0,5},{0.5,-10},{0,27}}"/>
      <Property name="Font" value="InriaSans-10-Bold"/>
      <Property name="Text" value="View options"/>
      <Property name="MaxSize" value="{{1,0},{1,0}}"/>
      <Property name="BackgroundVisible" value="true"/>
    </Window>
    <Window type="DarkOrvo/SeparatorVer" name="SeparatorVer">
      <Property name="Area" value="{{0.5,-5},{0,0},{0.5,4},{1,0}}"/>
      <Property name="MaxSize" value="{{1,0},{1,0}}"/>
    </Window>
    <Window type="DarkOrvo/Spinner" name="spin_gridunits">
      <Property name="Area" value="{{0,115},{0,113},{0,175},{0,135}}"/>
      <Property name="Text" value="1"/>
      <Property name="StepSize" value="0.1"/>
      <Property name="CurrentValue" value="1"/>
      <Property name="MinimumValue" value="0"/>
      <Property name="TextInputMode" value="FloatingPoint"/>
      @SPINNER_PARTS_1@
    </Window>
    <Window type="DarkOrvo/Label" name="lab_groundgrid_units">
      <Property name="Area" value="{{0,18},{0,114},{0,105},{0,134}}"/>
      <Property name="Text" value="Grid cell units"/>
      <Property name="MaxSize" value="{{1,0},{1,0}}"/>
      <Property name="HorzFormatting" value="LeftAligned"/>
    </Window>
    <Window type="DarkOrvo/Label" name="lab_orbitaxis2">
      <Property name="Area" value="{{0.5,20},{0,77},{0.5,176},{0,100}}"/>
      <Property name="Text" value="Near / Far clipping planes"/>
      <Property name="MaxSize" value="{{1,0},{1,0}}"/>
      <Property name="HorzFormatting" value="LeftAligned"/>
    </Window>
    <Window type="DarkOrvo/Spinner" name="spin_projnear">
      <Property name="Area" value="{{0.5,20},{0,100},{0.5,95},{0,122}}"/>
      <Property name="Text" value="10"/>
      <Property name="CurrentValue" value="10"/>
      <Property name="MaximumValue" value="1e+009"/>
      <Property name="MinimumValue" value="0"/>
      <Property name="TextInputMode" value="FloatingPoint"/>
      @SPINNER_PARTS_10@
    </Window>
    <Window type="DarkOrvo/Spinner" name="spin_projfar">
      <Property name="Area" value="{{0.5,110},{0,100},{0.5,180},{0,122}}"/>
      <Property name="Text" value="0"/>
      <Property name="MaximumValue" value="1e+009"/>
      <Property name="MinimumValue" value="0"/>
      <Property name="TextInputMode" value="FloatingPoint"/>
      @SPINNER_PARTS_0@
    </Window>
    <Window type="DarkOrvo/Label" name="lab_cameramode">
      <Property name="Area" value="{{0.5,20},{0,49},{0.5,57},{0,69}}"/>
      <Property name="Text" value="Mode"/>
      <Property name="MaxSize" value="{{1,0},{1,0}}"/>
      <Property name="HorzFormatting" value="LeftAligned"/>
    </Window>
    <Window type="DarkOrvo/Combobox" name="combo_cameramode">
      <Property name="Area" value="{{0.5,65},{0,46},{0.5,177},{0,70}}"/>
      @COMBO_PARTS@
    </Window>
    <Window type="DarkOrvo/PushButton" name="btn_cam_reset">
      <Property name="Area" value="{{0.5,20},{0,135},{0.5,180},{0,160}}"/>
      <Property name="Text" value="Reset camera view"/>
    </Window>
  </Window>
</GUILayout>
)";

// The combo boxes' own parts: the user only picks items, and the drop list's
// scroll bars show no arrows.
const char* const kComboParts = R"(<AutoWindow namePath="__auto_editbox__">
        <Property name="ReadOnly" value="true"/>
      </AutoWindow>
      <AutoWindow namePath="__auto_droplist__">
        <AutoWindow namePath="__auto_hscrollbar__">
          <AutoWindow namePath="__auto_incbtn__">
            <Property name="Visible" value="false"/>
            <Property name="RestoreOldCapture" value="true"/>
          </AutoWindow>
          <AutoWindow namePath="__auto_decbtn__">
            <Property name="Visible" value="false"/>
            <Property name="RestoreOldCapture" value="true"/>
          </AutoWindow>
          <AutoWindow namePath="__auto_thumb__">
            <Property name="RestoreOldCapture" value="true"/>
          </AutoWindow>
        </AutoWindow>
        <AutoWindow namePath="__auto_vscrollbar__">
          <AutoWindow namePath="__auto_incbtn__">
            <Property name="Visible" value="false"/>
            <Property name="RestoreOldCapture" value="true"/>
          </AutoWindow>
          <AutoWindow namePath="__auto_decbtn__">
            <Property name="Visible" value="false"/>
            <Property name="RestoreOldCapture" value="true"/>
          </AutoWindow>
          <AutoWindow namePath="__auto_thumb__">
            <Property name="RestoreOldCapture" value="true"/>
          </AutoWindow>
        </AutoWindow>
      </AutoWindow>)";

// A spinner's own parts: its edit box takes only an optional minus sign,
// digits, an optional point and digits; the arrows repeat while held.
std::string SpinnerParts(const char* text)
{
    // The text argument goes into an XML attribute as it is, so it must hold no quote or angle
    // bracket; the callers pass "1", "10" and "0".
    return std::string(R"(<AutoWindow namePath="__auto_editbox__">
        <Property name="Text" value=")") +
           text + R"("/>
        <Property name="ValidationString" value="-?\d*\.?\d*"/>
      </AutoWindow>
      <AutoWindow namePath="__auto_decbtn__">
        <Property name="MouseAutoRepeatEnabled" value="true"/>
      </AutoWindow>
      <AutoWindow namePath="__auto_incbtn__">
        <Property name="MouseAutoRepeatEnabled" value="true"/>
      </AutoWindow>)";
}

// The combo marker appears twice and both occurrences get kComboParts; each spinner marker appears
// once and receives that spinner's starting text.
std::string Layout()
{
    std::string text = kLayout;
    const auto replace = [&text](const std::string& key, const std::string& value) {
        // The next search starts just past the inserted value, so a value that contained the key
        // would not be expanded again in an endless loop.
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    };
    replace("@COMBO_PARTS@", kComboParts);
    replace("@SPINNER_PARTS_1@", SpinnerParts("1"));
    replace("@SPINNER_PARTS_10@", SpinnerParts("10"));
    replace("@SPINNER_PARTS_0@", SpinnerParts("0"));
    return text;
}

// Ground item ids below this are the planes 0 to 3 that OnChanged casts to draw::GroundGrid; any
// higher id is ignored.
constexpr uint32_t kGridModes = 4;
// Two to the power -23 per component.
constexpr float kAxisTolerance = 1.1920929e-7f;

// Sets the view control's settingsChanged flag, or does nothing when no engine exists or it has no
// view control. Only the ground grid and grid-unit changes call it; the other changes go through
// target or camera methods.
void MarkSettingsChanged()
{
    if (Engine* engine = Engine::Existing())
        if (engine->state.viewControl)
            engine->state.viewControl->settingsChanged = true;
}

// The cast relies on the layout: the name must be one of its combo boxes, and CEGUI's getChild
// throws for a name that is not a child.
CEGUI::Combobox& Combo(CEGUI::Window* window, const char* name)
{
    return *static_cast<CEGUI::Combobox*>(window->getChild(name));
}

// Same rule as Combo, for the layout's spinners.
CEGUI::Spinner& Spin(CEGUI::Window* window, const char* name)
{
    return *static_cast<CEGUI::Spinner*>(window->getChild(name));
}

// Selects the item at that index, or no item when there is none: the
// toolkit throws for an index past its items.
void SelectIndex(CEGUI::Combobox& combo, size_t index)
{
    if (index < combo.getItemCount()) {
        combo.setItemSelectState(combo.getListboxItemFromIndex(index), true);
        return;
    }
    combo.clearAllSelections();
    combo.setText("");
}

} // namespace

// Indexed by camera-mode item id; Refresh compares the camera's axis against entries 1 to 6, and
// OnChanged sets them as the fixed rotation axis.
const glm::vec3 GuiViewareaOptions::CameraModeAxis[7] = {
    {0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1},
};

GuiViewareaOptions::GuiViewareaOptions(CEGUI::Window* root_) : root(root_)
{
    // Hidden before it is attached to root, so it stays invisible until it is shown.
    window = CEGUI::WindowManager::getSingleton().loadLayoutFromString(Layout());
    window->hide();
    root->addChild(window);
}

GuiViewareaOptions::~GuiViewareaOptions()
{
    // Destroys the window only while a window manager exists and still reports it alive; otherwise
    // it does nothing.
    if (CEGUI::WindowManager* manager = CEGUI::WindowManager::getSingletonPtr())
        if (manager->isAlive(window))
            manager->destroyWindow(window);
}

void GuiViewareaOptions::FillGroundCombo()
{
    // Each item's id is its value, 0 to 3, which OnChanged reads back through getID.
    static_cast<zelm::Combobox&>(Combo(window, "combo_ground"))
        .AddValueItems({{"None", 0}, {"Plane XY", 1}, {"Plane YZ", 2}, {"Plane ZX", 3}});
}

void GuiViewareaOptions::FillCameraModeCombo()
{
    // Refresh selects these items by index and OnChanged maps them by id, so their order must
    // follow CameraModeAxis, with "Orbit" at 0 and "Orbit Neg Z" at 6.
    static_cast<zelm::Combobox&>(Combo(window, "combo_cameramode"))
        .AddItems({"Orbit", "Orbit Pos X", "Orbit Neg X", "Orbit Pos Y", "Orbit Neg Y", "Orbit Pos Z", "Orbit Neg Z"});
}

void GuiViewareaOptions::SubscribeEvents()
{
    // A subscriber owns its functor: each event gets one of its own.
    const auto changed = [this] { return CEGUI::Event::Subscriber(&GuiViewareaOptions::OnChanged, this); };
    // These events fire when a list choice is accepted, not while the user browses the list.
    window->getChild("combo_ground")->subscribeEvent(CEGUI::Combobox::EventListSelectionAccepted, changed());
    window->getChild("combo_cameramode")->subscribeEvent(CEGUI::Combobox::EventListSelectionAccepted, changed());
    window->getChild("check_drawaxes")->subscribeEvent(CEGUI::ToggleButton::EventSelectStateChanged, changed());
    // The spinners' own value events, not their edit boxes'.
    for (const char* name : {"spin_gridunits", "spin_projnear", "spin_projfar"})
        window->getChild(name)->subscribeEvent(CEGUI::Spinner::EventValueChanged, changed());
    window->getChild("btn_cam_reset")->subscribeEvent(CEGUI::PushButton::EventClicked, changed());
    // Subscribed on the panel itself, so leaving the panel's area hides the whole window.
    window->subscribeEvent(CEGUI::Window::EventMouseLeavesArea,
                           CEGUI::Event::Subscriber(&GuiViewareaOptions::OnMouseLeaves, this));
}

// A grid mode without an item (the scene's field is public) selects none
// and stays in the scene: what enters the scene is for its readers to decide.
void GuiViewareaOptions::Refresh()
{
    // Cleared first, so the value changes below, each of which raises its control's event, reach
    // OnChanged while it is disarmed.
    armed = false;
    if (target != nullptr) {
        const std::shared_ptr<draw::Scene> scene = target->gadgetManager->scene;
        const Camera& camera = *target->gadgetManager->camera;

        // Example: groundGrid 2 selects "Plane YZ"; a value of 4 or more selects nothing and
        // blanks the combo's text.
        SelectIndex(Combo(window, "combo_ground"), static_cast<size_t>(scene->groundGrid));

        // Mode stays 0 (free orbit) when fixed rotation is off or when the axis matches no entry.
        size_t mode = 0;
        if (camera.IsFixedRotationEnabled()) {
            const glm::vec3 axis = camera.GetFixedRotationAxis();
            // The mode == 0 test stops the loop at the first match. Each component must fall
            // within kAxisTolerance, so an axis of (0, -1, 0) gives mode 4, "Orbit Neg Y", while
            // (0, -0.99, 0) gives 0.
            for (size_t m = 1; m < 7 && mode == 0; ++m) {
                const glm::vec3 difference = glm::abs(axis - CameraModeAxis[m]);
                if (difference.x < kAxisTolerance && difference.y < kAxisTolerance && difference.z < kAxisTolerance)
                    mode = m;
            }
        }
        SelectIndex(Combo(window, "combo_cameramode"), mode);

        static_cast<CEGUI::ToggleButton*>(window->getChild("check_drawaxes"))->setSelected(target->IsAxesVisible());
        Spin(window, "spin_gridunits").setCurrentValue(scene->gridUnits);
        const float nearPlane = target->nearPlane;
        const float farPlane = target->farPlane;
        Spin(window, "spin_projnear").setCurrentValue(nearPlane);
        Spin(window, "spin_projfar").setCurrentValue(farPlane);
    }
    // Re-armed even without a target; OnChanged then still returns at its null check.
    armed = true;
}

bool GuiViewareaOptions::OnChanged(const CEGUI::EventArgs& args)
{
    // Does nothing while Refresh writes the controls or when there is no target; true marks the
    // event handled either way.
    if (!armed || target == nullptr)
        return true;
    // Each event subscribed here carries WindowEventArgs naming the control that raised it.
    CEGUI::Window* control = static_cast<const CEGUI::WindowEventArgs&>(args).window;
    const CEGUI::String& name = control->getName();
    // Both are read before branching, so the gadget manager's camera must be non-null for any
    // change, even a checkbox toggle.
    const std::shared_ptr<draw::Scene> scene = target->gadgetManager->scene;
    Camera& camera = *target->gadgetManager->camera;

    if (name == "combo_ground" || name == "combo_cameramode") {
        const CEGUI::ListboxItem* item = static_cast<CEGUI::Combobox*>(control)->getSelectedItem();
        // A cleared selection writes nothing.
        if (item == nullptr)
            return true;
        const CEGUI::uint id = item->getID();
        if (name == "combo_ground") {
            if (id >= kGridModes)
                return true;
            scene->groundGrid = static_cast<draw::GroundGrid>(id);
            MarkSettingsChanged();
        } else if (id == 0) {
            camera.SetFixedRotationEnabled(false);
        } else if (id < 7) {
            camera.SetFixedRotationEnabled(true);
            camera.SetFixedRotationAxis(CameraModeAxis[id]);
        }
    } else if (name == "check_drawaxes") {
        // Axes and clipping planes go through the target's setters, which decide what is stored;
        // Refresh then shows the stored value.
        target->SetAxesVisible(static_cast<CEGUI::ToggleButton*>(control)->isSelected());
    } else if (name == "spin_gridunits") {
        scene->gridUnits = static_cast<float>(static_cast<CEGUI::Spinner*>(control)->getCurrentValue());
        MarkSettingsChanged();
    } else if (name == "spin_projnear") {
        target->SetNearPlane(static_cast<float>(static_cast<CEGUI::Spinner*>(control)->getCurrentValue()));
    } else if (name == "spin_projfar") {
        target->SetFarPlane(static_cast<float>(static_cast<CEGUI::Spinner*>(control)->getCurrentValue()));
    } else if (name == "btn_cam_reset") {
        // The controls keep what they show.
        camera.Reset();
        return true;
    }
    // Reads everything back, so a value that the target altered replaces what the user entered;
    // Refresh disarms itself, so these updates do not re-enter OnChanged.
    Refresh();
    return true;
}

// Armed or not. The callback is a copy: it may replace itself.
bool GuiViewareaOptions::OnMouseLeaves(const CEGUI::EventArgs&)
{
    // Hidden before the callback runs, so the callback sees the window already closed.
    window->hide();
    const std::function<void()> callback = closingCallback;
    if (callback)
        callback();
    return true;
}

} // namespace orvo
