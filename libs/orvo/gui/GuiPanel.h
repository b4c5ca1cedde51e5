#pragma once

#include <orvo/orvo_export.h>

#include <functional>
#include <string>
#include <utility>

namespace CEGUI {
class EventArgs;
class Window;
} // namespace CEGUI

namespace orvo {

// A sidebar panel: a 24-pixel header (focus button, title, pin and remove
// buttons) above a client window. Clicking the header, title included,
// collapses the panel to its header and expands it again; the panel's height
// follows the client's.
// The panel window belongs to the toolkit's window tree and is destroyed with
// the panel. Owned by its sidebar; GUI thread only.
class ORVO_EXPORT GuiPanel
{
public:
    GuiPanel();
    virtual ~GuiPanel();
    GuiPanel(const GuiPanel&) = delete;
    GuiPanel& operator=(const GuiPanel&) = delete;

    // Applied on expanding while the panel is collapsed.
    virtual void SetClientHeight(unsigned int height);

    // Stores the parent (a layout container in practice); adds the panel to
    // it only while the panel is shown.
    void Attach(CEGUI::Window* parent);
    // An empty text gives an empty "DarkOrvo/ArrayPanel".
    void CreateClientWindow(const std::string& layout);
    // Takes over a window: renamed, placed under the header and followed in height.
    void SetClientWindow(CEGUI::Window* client);
    // UTF-8.
    void SetTitle(const std::string& title);
    // Margins in pixels.
    void SetGeometry(float left, float bottom);
    void SetFocusButtonVisible(bool visible);
    void SetPinButtonVisible(bool visible);
    void HideRemoveButton();
    void SetActive(bool active);

    CEGUI::Window* GetWindow() const { return m_panelWindow; }
    CEGUI::Window* GetHeaderWindow() const { return m_header; }
    CEGUI::Window* GetClientWindow() const { return m_client; }
    CEGUI::Window* GetParentWindow() const { return m_parent; }
    float GetFullHeight() const { return m_fullHeight; }
    bool IsCollapsed() const { return m_collapsed; }
    bool IsShown() const { return m_shown; }
    // The owner's: takes effect at the next Attach.
    void SetShown(bool shown) { m_shown = shown; }

    // Run when the buttons are clicked; an empty one does nothing. Either
    // may delete this panel.
    void SetRemoveCallback(std::function<void()> callback) { m_removeCallback = std::move(callback); }
    void SetPinCallback(std::function<void()> callback) { m_pinCallback = std::move(callback); }

private:
    bool OnHeaderClicked(const CEGUI::EventArgs& args);
    bool OnClientSized(const CEGUI::EventArgs& args);
    void LayoutParent() const;

    CEGUI::Window* m_header = nullptr;
    CEGUI::Window* m_client = nullptr;
    CEGUI::Window* m_panelWindow = nullptr;
    bool m_shown = true;
    bool m_collapsed = false;
    float m_fullHeight = 24;
    CEGUI::Window* m_parent = nullptr;
    std::function<void()> m_removeCallback;
    std::function<void()> m_pinCallback;
};

} // namespace orvo
