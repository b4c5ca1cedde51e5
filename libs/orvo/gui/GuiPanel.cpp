#include <orvo/gui/GuiPanel.h>

#include <ZELM/src/Text.h>
#include <ZELM/src/WindowHelpers.h>

#include <CEGUI/CEGUI.h>

#include <algorithm>
#include <atomic>
#include <string>

namespace orvo {

namespace {

constexpr float kHeader = 24;
// The layout's title width, which the title keeps where the header has room.
constexpr float kTitleWidth = 220;

const char* const kLayout = R"(<?xml version="1.0" encoding="UTF-8"?>
<GUILayout version="4">
  <Window type="DarkOrvo/Panel" name="SidePanel">
    <Property name="Area" value="{{0,0},{0,0},{1,0},{0,50}}"/>
    <Property name="Color" value="00454545"/>
    <Window type="DarkOrvo/Panel" name="panel_header">
      <Property name="Area" value="{{0,0},{0,0},{1,0},{0,24}}"/>
      <Property name="Color" value="FF5D5D5D"/>
      <Window type="DarkOrvo/PushButton" name="btn_focus">
        <Property name="Area" value="{{0,0},{0,0},{0,24},{1,0}}"/>
        <Property name="Glyph" value="Icons16px/zoom"/>
        <Property name="RenderBackground" value="false"/>
      </Window>
      <Window type="DarkOrvo/Label" name="lab_title">
        <Property name="Area" value="{{0,28},{0,0},{0,248},{0,20}}"/>
        <Property name="Font" value="InriaSans-12-Normal"/>
        <Property name="Text" value="Title"/>
        <Property name="HorzFormatting" value="LeftAligned"/>
        <Property name="VertFormatting" value="BottomAligned"/>
        <Property name="MousePassThroughEnabled" value="true"/>
      </Window>
      <Window type="DarkOrvo/PushButton" name="btn_pin">
        <Property name="Area" value="{{1,-48},{0,0},{1,-24},{1,0}}"/>
        <Property name="Glyph" value="Icons16px/pin"/>
        <Property name="RenderBackground" value="false"/>
      </Window>
      <Window type="DarkOrvo/PushButton" name="btn_remove">
        <Property name="Area" value="{{1,-24},{0,0},{1,0},{1,0}}"/>
        <Property name="Glyph" value="Icons16px/close"/>
        <Property name="RenderBackground" value="false"/>
      </Window>
    </Window>
  </Window>
</GUILayout>
)";

// Parsed once per process, for the first GUI system, which the process keeps
// until it ends. Never shown itself: every panel is a clone.
CEGUI::Window* Template()
{
    static CEGUI::Window* const window = CEGUI::WindowManager::getSingleton().loadLayoutFromString(kLayout);
    return window;
}

std::atomic<unsigned long long> g_panelCounter{0};

// A long title would run under the buttons, which sit at the header's right
// edge: the title ends where the first shown one begins, and is clipped there.
void FitTitle(CEGUI::Window* header)
{
    CEGUI::Window* title = header->getChild("lab_title");
    float end = 0; // pixels from the right edge
    for (const char* name : {"btn_pin", "btn_remove"}) {
        const CEGUI::Window* button = header->getChild(name);
        if (button->isVisible())
            end = std::min(end, button->getXPosition().d_offset);
    }
    title->setMaxSize(CEGUI::USize(CEGUI::UDim(0, kTitleWidth), CEGUI::UDim(0, 0)));
    title->setWidth(CEGUI::UDim(1, end - title->getXPosition().d_offset));
}

// The callback may delete the panel that holds it: the copy outlives that.
bool Run(const std::function<void()>& held)
{
    const std::function<void()> callback = held;
    if (callback)
        callback();
    return true;
}

} // namespace

GuiPanel::GuiPanel()
{
    m_panelWindow = Template()->clone(true);
    m_panelWindow->setMaxSize(CEGUI::USize(CEGUI::UDim(0, 0), CEGUI::UDim(0, 0)));
    SetGeometry(7, 7);
    m_panelWindow->setHeight(CEGUI::UDim(0, kHeader));
    m_panelWindow->setZOrderingEnabled(true);
    m_panelWindow->setMouseInputPropagationEnabled(true);
    m_panelWindow->setName("sidebar_panel_win_" + std::to_string(g_panelCounter++));

    m_header = m_panelWindow->getChild("panel_header");
    m_header->subscribeEvent(CEGUI::Window::EventMouseButtonUp,
                             CEGUI::Event::Subscriber(&GuiPanel::OnHeaderClicked, this));
    m_header->getChild("btn_pin")->subscribeEvent(
        CEGUI::PushButton::EventClicked, [this](const CEGUI::EventArgs&) { return Run(m_pinCallback); });
    m_header->getChild("btn_remove")->subscribeEvent(
        CEGUI::PushButton::EventClicked, [this](const CEGUI::EventArgs&) { return Run(m_removeCallback); });
    SetFocusButtonVisible(false);
    SetPinButtonVisible(false);
}

GuiPanel::~GuiPanel()
{
    // Also a panel that was never added (not shown, or never attached): its
    // window tree holds subscriptions into this panel and into the elements
    // of its generator, which are gone.
    // The manager defers the deletion to its dead pool: a panel deleted from
    // inside its own button's event leaves that event a live window. A window
    // already gone with its parent is not destroyed twice.
    CEGUI::WindowManager* windows = CEGUI::WindowManager::getSingletonPtr();
    if (m_panelWindow && windows && windows->isAlive(m_panelWindow))
        windows->destroyWindow(m_panelWindow);
}

void GuiPanel::SetClientHeight(unsigned int height)
{
    m_fullHeight = static_cast<float>(height) + kHeader;
    if (m_collapsed)
        return;
    m_panelWindow->setHeight(CEGUI::UDim(0, m_fullHeight));
    LayoutParent();
    m_panelWindow->notifyScreenAreaChanged(true);
}

void GuiPanel::Attach(CEGUI::Window* parent)
{
    m_parent = parent;
    if (!m_client)
        CreateClientWindow("");
    if (m_shown && m_parent) {
        m_parent->addChild(m_panelWindow);
        LayoutParent();
    }
}

void GuiPanel::CreateClientWindow(const std::string& layout)
{
    CEGUI::WindowManager& manager = CEGUI::WindowManager::getSingleton();
    CEGUI::Window* client = layout.empty() ? manager.createWindow("DarkOrvo/ArrayPanel", "unnamed")
                                           : manager.loadLayoutFromString(zelm::ToCeguiString(layout));
    SetClientWindow(client);
}

void GuiPanel::SetClientWindow(CEGUI::Window* client)
{
    m_client = client;
    m_client->setName("client_window");
    zelm::SetPosition(m_client, 0, 0, 0, kHeader);
    zelm::SetSize(m_client, 1, 0, 1, -kHeader);
    m_client->setMaxSize(CEGUI::USize(CEGUI::UDim(0, 0), CEGUI::UDim(0, 0)));
    m_client->setZOrderingEnabled(true);
    m_client->setMouseInputPropagationEnabled(true);
    m_panelWindow->addChild(m_client);
    m_client->subscribeEvent(CEGUI::Element::EventSized,
                             CEGUI::Event::Subscriber(&GuiPanel::OnClientSized, this));
}

void GuiPanel::SetTitle(const std::string& title)
{
    m_header->getChild("lab_title")->setText(zelm::ToCeguiString(title));
}

void GuiPanel::SetGeometry(float left, float bottom)
{
    m_panelWindow->setMargin(
        CEGUI::UBox(CEGUI::UDim(0, 0), CEGUI::UDim(0, left), CEGUI::UDim(0, bottom), CEGUI::UDim(0, 0)));
    m_panelWindow->setWidth(CEGUI::UDim(1, -left));
}

void GuiPanel::SetFocusButtonVisible(bool visible)
{
    CEGUI::Window* button = m_header->getChild("btn_focus");
    if (button->isVisible() == visible)
        return;
    button->setVisible(visible);
    m_header->getChild("lab_title")->setXPosition(CEGUI::UDim(0, visible ? 28.0f : 8.0f));
    FitTitle(m_header);
    if (visible)
        button->activate();
}

void GuiPanel::SetPinButtonVisible(bool visible)
{
    m_header->getChild("btn_pin")->setVisible(visible);
    FitTitle(m_header);
}

void GuiPanel::HideRemoveButton()
{
    CEGUI::Window* remove = m_header->getChild("btn_remove");
    if (!remove->isVisible())
        return;
    remove->setVisible(false);
    m_header->getChild("btn_pin")->setXPosition(CEGUI::UDim(1, -kHeader));
    FitTitle(m_header);
}

void GuiPanel::SetActive(bool active)
{
    SetPinButtonVisible(active);
    m_header->setProperty("Color", active ? "FF435B72" : "FF5D5D5D");
}

bool GuiPanel::OnHeaderClicked(const CEGUI::EventArgs&)
{
    m_collapsed = !m_collapsed;
    if (m_collapsed) {
        // The sidebar's pane, when the panel sits in one: the container inside
        // it, its content pane, then the pane itself.
        for (CEGUI::Window* w = m_parent; w; w = w->getParent())
            if (auto* pane = dynamic_cast<CEGUI::ScrollablePane*>(w)) {
                pane->setVerticalScrollPosition(0);
                break;
            }
        if (m_client) {
            m_client->hide();
            m_client->setMutedState(true);
        }
        m_panelWindow->setHeight(CEGUI::UDim(0, kHeader));
        if (m_client)
            m_client->setMutedState(false);
    } else {
        if (m_client)
            m_client->setMutedState(true);
        m_panelWindow->setHeight(CEGUI::UDim(0, m_fullHeight));
        if (m_client) {
            m_client->setMutedState(false);
            m_client->show();
            m_client->activate();
        }
        m_panelWindow->notifyScreenAreaChanged(true);
    }
    LayoutParent();
    return true;
}

bool GuiPanel::OnClientSized(const CEGUI::EventArgs&)
{
    const float height = m_client->getPixelSize().d_height;
    SetClientHeight(height > 0 ? static_cast<unsigned int>(height) : 0u);
    return true;
}

void GuiPanel::LayoutParent() const
{
    if (auto* container = dynamic_cast<CEGUI::LayoutContainer*>(m_parent))
        container->layout();
}

} // namespace orvo
