#pragma once

#include <orvo/core/ResourceId.h>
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
#include <orvo/orvo_export.h>

#include <tesk/core/Color.h>

#include <memory>
#include <string>

namespace CEGUI {
class Window;
}

namespace orvo::shader {
struct Material;
}

namespace orvo {

// Lays out a side panel as a column of rows, one control per row, in a
// "DarkOrvo/ArrayPanel" it does not own, and hands each row's element back
// for configuration; the elements live as long as the generator. With a
// valid resource id and the automatic test on, every change of a control
// announces engine notification kind 4 with that id (after the caller's own
// subscribers) and re-tests the rows' show conditions. The windows belong to
// the toolkit: the owner destroys the generator first, then the windows.
// GUI thread only.
class ORVO_EXPORT GuiGenerator
{
public:
    GuiGenerator(const ResourceId& id, CEGUI::Window* panel);
    // Belongs to no resource: never announces, never re-tests on its own.
    explicit GuiGenerator(CEGUI::Window* panel);
    virtual ~GuiGenerator();
    GuiGenerator(const GuiGenerator&) = delete;
    GuiGenerator& operator=(const GuiGenerator&) = delete;

    // Texts and captions are UTF-8.
    gui::Label* AddLabel(const std::string& text);
    gui::NumericInt* AddNumericInt(const std::string& caption);
    gui::NumericFloat* AddNumericFloat(const std::string& caption);
    gui::Droplist* AddDroplist(const std::string& caption);
    gui::SlidingFloat* AddSlidingFloat(const std::string& caption);
    gui::SlidingInt* AddSlidingInt(const std::string& caption);
    gui::Checkbox* AddCheckbox(const std::string& caption);
    gui::Button* AddButton(const std::string& caption);
    // Without a caption the bar takes the whole row.
    gui::ProgressBar* AddProgressBar(const std::string& caption);
    gui::CheckboxList* AddCheckboxList();
    gui::Separator* AddSeparator();
    // Rows up to PanelEnd go into a nested panel; one level deep. Throws
    // std::logic_error while one is open, creating nothing.
    gui::Panel* PanelBegin();
    // Without an open panel it does nothing.
    void PanelEnd();

    // Shows or collapses every row by its condition, then lays the panel out.
    void TestElementConditions();
    // Also the panel's automatic layout; enabling lays out once.
    void SetAutoTestConditionsEnabled(bool enabled);
    bool IsAutoTestConditionsEnabled() const;

    const ResourceId& GetId() const;
    CEGUI::Window* GetPanelWindow() const;

private:
    struct State;
    void Construct(CEGUI::Window* panel);
    void OnValueChange(const gui::Element* element);

    std::unique_ptr<State> m_state;
};

namespace gui {

// "Red", "Green" and "Blue" sliders from 0 to 1 in steps of 0.2, linked to
// the colour, which must outlive the generator.
ORVO_EXPORT void AddColorSliders(GuiGenerator& generator, tesk::Color3f* color);
// The colour sliders, "Use lighting", and "Metallic", "Specular" and
// "Shininess" (1 to 512) shown only while lighting is on; all linked to the
// material, which must outlive the generator.
ORVO_EXPORT void AddMaterialOptions(GuiGenerator& generator, shader::Material* material);
// "Color map" with the eight colour maps (values 0 to 7), unlinked.
ORVO_EXPORT Droplist* AddColorMapDroplist(GuiGenerator& generator);

} // namespace gui

} // namespace orvo
