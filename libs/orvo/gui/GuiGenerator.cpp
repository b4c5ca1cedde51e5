#include <orvo/gui/GuiGenerator.h>

#include <orvo/core/Engine.h>

#include <orvo_draw/Material.h>
#include <tesk/core/ColorMap.h>

#include <ZELM/src/ArrayPanel.h>
#include <ZELM/src/Combobox.h>
#include <ZELM/src/Text.h>
#include <ZELM/src/WindowHelpers.h>

#include <CEGUI/CEGUI.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace orvo {

namespace {

struct Row
{
    uint64_t index = 0;
    std::shared_ptr<gui::Element> element;
    CEGUI::Window* control = nullptr;
    CEGUI::Window* label = nullptr;
    CEGUI::Window* row = nullptr;
};

CEGUI::Window* CreateWindow(const char* type, const std::string& name)
{
    return CEGUI::WindowManager::getSingleton().createWindow(type, name);
}

// How far right of the box's left edge the check box's look starts its caption.
constexpr float kCaptionInset = 20;

// Half the row and 15 px is too little for the longer captions in our fonts,
// and the caption is cut at the box's edge. Such a box takes what its caption
// needs, up to the whole row, for as long as the row is too narrow for it.
void FitCheckbox(CEGUI::Window& box)
{
    const float row = box.getParentPixelSize().d_width;
    // A panel not yet in the GUI's tree has no context of its own to ask.
    const CEGUI::Font* font = box.getFont(false);
    if (!font)
        font = CEGUI::System::getSingleton().getDefaultGUIContext().getDefaultFont();
    const float needed = std::ceil(kCaptionInset + (font ? font->getTextExtent(box.getText()) : 0.0f));
    if (needed <= row / 2 + 15)
        box.setWidth(CEGUI::UDim(0.5f, 15));
    else
        box.setWidth(needed < row ? CEGUI::UDim(0, needed) : CEGUI::UDim(1, 0));
}

} // namespace

struct GuiGenerator::State
{
    ResourceId id;
    bool autoTest = false;
    Row* openPanel = nullptr;
    std::vector<std::unique_ptr<Row>> rows;
    zelm::ArrayPanel* panel = nullptr;
    CEGUI::Window* parent = nullptr;
    // Expires with the generator. A notifying element runs a copy of its
    // subscriber list, and the generator's own subscriber runs last: a
    // caller's subscriber before it may delete the generator (a panel's
    // button that removes the panel's own resource).
    std::shared_ptr<GuiGenerator*> self;

    std::function<void(const gui::Element*)> Announcer() const
    {
        return [generator = std::weak_ptr<GuiGenerator*>(self)](const gui::Element* element) {
            if (const std::shared_ptr<GuiGenerator*> alive = generator.lock())
                (*alive)->OnValueChange(element);
        };
    }

    Row& WholeRow(const char* type, float height)
    {
        auto owned = std::make_unique<Row>();
        Row& row = *owned;
        row.index = rows.size();
        rows.push_back(std::move(owned));
        const auto id = static_cast<CEGUI::uint>(row.index);

        row.row = CreateWindow("DefaultWindow", "generated_element_" + std::to_string(row.index));
        row.row->setMouseInputPropagationEnabled(true);
        // Sized before it is added: an array panel refuses a relative height.
        zelm::SetSize(row.row, 1, -20, 0, height);
        row.row->setID(id);
        parent->addChild(row.row);

        row.control = CreateWindow(type, "dynamic_control");
        row.row->addChild(row.control);
        row.control->setMouseInputPropagationEnabled(true);
        row.control->setID(id);
        zelm::SetPosition(row.control, 0, 0, 0, 0);
        zelm::SetSize(row.control, 1, 0, 0, height);
        return row;
    }

    Row& LabelledRow(const char* type, float height, const std::string& caption)
    {
        Row& row = WholeRow(type, height);
        zelm::SetPosition(row.control, 0.5f, 0, 0, 0);
        zelm::SetSize(row.control, 0.5f, 0, 0, height);
        row.label = CreateWindow("DarkOrvo/Label", "dynamic_label");
        row.row->addChild(row.label);
        row.label->setText(zelm::ToCeguiString(caption));
        row.label->setProperty("HorzFormatting", "LeftAligned");
        zelm::SetPosition(row.label, 0, 0, 0, 0);
        zelm::SetSize(row.label, 0.5f, 0, 0, height);
        return row;
    }
};

GuiGenerator::GuiGenerator(const ResourceId& id, CEGUI::Window* panel) : m_state(std::make_unique<State>())
{
    m_state->id = id;
    Construct(panel);
}

GuiGenerator::GuiGenerator(CEGUI::Window* panel) : m_state(std::make_unique<State>())
{
    Construct(panel);
}

GuiGenerator::~GuiGenerator() = default;

void GuiGenerator::Construct(CEGUI::Window* panel)
{
    m_state->panel = static_cast<zelm::ArrayPanel*>(panel);
    m_state->panel->SetAutoUpdateLayoutEnabled(false);
    m_state->panel->SetPadding(10);
    m_state->panel->SetElementSpacing(2);
    m_state->parent = panel;
    m_state->self = std::make_shared<GuiGenerator*>(this);
}

namespace {

// Makes the element, keeps it in the row and, for the controls with values,
// puts the generator's announcement first among its subscribers, so that it
// runs after every subscriber the caller adds.
template <typename E, typename... A>
E* Keep(Row& row, const std::function<void(const gui::Element*)>& onChange, A... arguments)
{
    auto element = std::make_shared<E>(arguments...);
    if (onChange)
        element->Subscribe([onChange](const E* changed) { onChange(changed); });
    row.element = element;
    return element.get();
}

} // namespace

gui::Label* GuiGenerator::AddLabel(const std::string& text)
{
    Row& row = m_state->WholeRow("DarkOrvo/Label", 20);
    row.control->setText(zelm::ToCeguiString(text));
    row.control->setProperty("HorzFormatting", "LeftAligned");
    row.control->setProperty("NormalTextColor", "FF5F96C9");
    row.control->setProperty("DisabledTextColor", "FF435B72");
    row.control->setFont("InriaSans-9-Italic");
    return Keep<gui::Label>(row, m_state->Announcer(), row.control);
}

gui::NumericInt* GuiGenerator::AddNumericInt(const std::string& caption)
{
    Row& row = m_state->LabelledRow("DarkOrvo/Spinner", 26, caption);
    return Keep<gui::NumericInt>(row, m_state->Announcer(),
                                 static_cast<CEGUI::Spinner*>(row.control), row.label);
}

gui::NumericFloat* GuiGenerator::AddNumericFloat(const std::string& caption)
{
    Row& row = m_state->LabelledRow("DarkOrvo/Spinner", 26, caption);
    return Keep<gui::NumericFloat>(row, m_state->Announcer(),
                                   static_cast<CEGUI::Spinner*>(row.control), row.label);
}

gui::Droplist* GuiGenerator::AddDroplist(const std::string& caption)
{
    Row& row = m_state->LabelledRow("DefaultWindow", 26, caption);
    // Taller than its row so that the open list is not cut off at the row.
    CEGUI::Window* combo = CreateWindow("DarkOrvo/Combobox", "combo_element");
    zelm::SetSize(combo, 1, 0, 0, 50);
    row.control->addChild(combo);
    return Keep<gui::Droplist>(row, m_state->Announcer(), static_cast<zelm::Combobox*>(combo), row.label);
}

gui::SlidingFloat* GuiGenerator::AddSlidingFloat(const std::string& caption)
{
    Row& row = m_state->LabelledRow("DarkOrvo/Slider", 26, caption);
    return Keep<gui::SlidingFloat>(row, m_state->Announcer(),
                                   static_cast<CEGUI::Slider*>(row.control), row.label);
}

gui::SlidingInt* GuiGenerator::AddSlidingInt(const std::string& caption)
{
    Row& row = m_state->LabelledRow("DarkOrvo/Slider", 26, caption);
    return Keep<gui::SlidingInt>(row, m_state->Announcer(),
                                 static_cast<CEGUI::Slider*>(row.control), row.label);
}

gui::Checkbox* GuiGenerator::AddCheckbox(const std::string& caption)
{
    Row& row = m_state->WholeRow("DarkOrvo/Checkbox", 26);
    row.control->setText(zelm::ToCeguiString(caption));
    CEGUI::Window* box = row.control;
    FitCheckbox(*box);
    box->subscribeEvent(CEGUI::Element::EventParentSized, [box](const CEGUI::EventArgs&) {
        FitCheckbox(*box);
        return true;
    });
    return Keep<gui::Checkbox>(row, m_state->Announcer(), static_cast<CEGUI::ToggleButton*>(row.control));
}

gui::Button* GuiGenerator::AddButton(const std::string& caption)
{
    Row& row = m_state->WholeRow("DarkOrvo/PushButton", 26);
    gui::Button* button = Keep<gui::Button>(row, m_state->Announcer(),
                                            static_cast<CEGUI::PushButton*>(row.control));
    button->SetCaption(caption);
    return button;
}

gui::ProgressBar* GuiGenerator::AddProgressBar(const std::string& caption)
{
    Row& row = caption.empty() ? m_state->WholeRow("DarkOrvo/ProgressBar", 26)
                               : m_state->LabelledRow("DarkOrvo/ProgressBar", 26, caption);
    return Keep<gui::ProgressBar>(row, m_state->Announcer(),
                                  static_cast<CEGUI::ProgressBar*>(row.control), row.label);
}

gui::CheckboxList* GuiGenerator::AddCheckboxList()
{
    Row& row = m_state->WholeRow("DarkOrvo/ArrayPanel", 0);
    return Keep<gui::CheckboxList>(row, m_state->Announcer(), static_cast<zelm::ArrayPanel*>(row.control));
}

gui::Separator* GuiGenerator::AddSeparator()
{
    Row& row = m_state->WholeRow("DarkOrvo/SeparatorHor", 15);
    return Keep<gui::Separator>(row, nullptr, row.control);
}

gui::Panel* GuiGenerator::PanelBegin()
{
    if (m_state->openPanel)
        throw std::logic_error("PanelBegin called multiple times in row without calling PanelEnd.");
    Row& row = m_state->WholeRow("DarkOrvo/ArrayPanel", 0);
    auto* nested = static_cast<zelm::ArrayPanel*>(row.control);
    nested->SetPadding(10);
    nested->SetElementSpacing(2);
    gui::Panel* panel = Keep<gui::Panel>(row, nullptr, row.control);
    m_state->parent = row.control;
    m_state->openPanel = &row;
    return panel;
}

void GuiGenerator::PanelEnd()
{
    if (!m_state->openPanel)
        return;
    m_state->openPanel = nullptr;
    m_state->parent = m_state->panel;
}

void GuiGenerator::TestElementConditions()
{
    // One layout at the end, not one per row whose height changes.
    const bool automatic = m_state->panel->IsAutoUpdateLayoutEnabled();
    m_state->panel->SetAutoUpdateLayoutEnabled(false);
    for (const std::unique_ptr<Row>& row : m_state->rows) {
        const bool shown = !row->element || row->element->TestCondition();
        // The control sits at y 0, so its bottom edge is its height: the row's
        // own for ordinary controls, what their layout made for nested panels.
        const float height = shown ? row->control->getArea().d_max.d_y.d_offset : 0.0f;
        row->row->setHeight(CEGUI::UDim(0, height));
    }
    m_state->panel->SetAutoUpdateLayoutEnabled(automatic);
    m_state->panel->UpdateLayout();
}

void GuiGenerator::SetAutoTestConditionsEnabled(bool enabled)
{
    m_state->autoTest = enabled;
    // The panel window can be gone before its owner: a view area that
    // outlives the GUI system, whose shutdown destroyed every window.
    CEGUI::WindowManager* windows = CEGUI::WindowManager::getSingletonPtr();
    if (!windows || !windows->isAlive(m_state->panel))
        return;
    m_state->panel->SetAutoUpdateLayoutEnabled(enabled);
    if (enabled)
        m_state->panel->UpdateLayout();
}

bool GuiGenerator::IsAutoTestConditionsEnabled() const
{
    return m_state->autoTest;
}

const ResourceId& GuiGenerator::GetId() const
{
    return m_state->id;
}

CEGUI::Window* GuiGenerator::GetPanelWindow() const
{
    return m_state->panel;
}

void GuiGenerator::OnValueChange(const gui::Element*)
{
    if (!m_state->autoTest || m_state->id.type.empty() || m_state->id.name.empty())
        return;
    // The gadgets of the id save their state on it; a listener may remove the
    // panel, and this generator with it.
    const std::weak_ptr<GuiGenerator*> alive = m_state->self;
    Engine::Instance().Notify(GUI_VALUE_CHANGED, &m_state->id);
    if (!alive.expired())
        TestElementConditions();
}

namespace gui {

void AddColorSliders(GuiGenerator& generator, tesk::Color3f* color)
{
    for (auto [caption, component] : {std::pair<const char*, float*>{"Red", &color->r},
                                      std::pair<const char*, float*>{"Green", &color->g},
                                      std::pair<const char*, float*>{"Blue", &color->b}})
        generator.AddSlidingFloat(caption)->SetMinMax(0, 1)->SetLink(component)->SetStep(0.2f);
}

void AddMaterialOptions(GuiGenerator& generator, shader::Material* material)
{
    AddColorSliders(generator, &material->color);
    generator.AddCheckbox("Use lighting")->SetLink(&material->useLighting);
    generator.AddCheckbox("Metallic")
        ->SetLink(&material->metallic)
        ->SetConditionBool(&material->useLighting, BoolFunc::WhenTrue);
    generator.AddSlidingFloat("Specular")
        ->SetLink(&material->specular)
        ->SetConditionBool(&material->useLighting, BoolFunc::WhenTrue);
    generator.AddNumericFloat("Shininess")
        ->SetMinMax(1, 512)
        ->SetLink(&material->shininess)
        ->SetConditionBool(&material->useLighting, BoolFunc::WhenTrue);
}

Droplist* AddColorMapDroplist(GuiGenerator& generator)
{
    Droplist* list = generator.AddDroplist("Color map");
    for (int n = 0; n < 8; ++n)
        list->AddItem(tesk::ColorMapToString(static_cast<tesk::ColorMap>(n)), n);
    return list;
}

} // namespace gui

} // namespace orvo
