#pragma once

#include <zelm/zelm_export.h>

#include <CEGUI/Event.h>
#include <CEGUI/Window.h>

#include <map>
#include <vector>

namespace zelm {

// A window that stacks its children top to bottom, each as wide as the panel
// less the padding on both sides, and makes its own height fit them exactly.
// Children must have an absolute height (a relative one would depend on the
// panel's height, which depends on the children). A nested panel's growth is
// an ordinary size change, so the outer panel follows it. Created and
// destroyed by the toolkit's window manager as "DarkOrvo/ArrayPanel"; GUI thread only.
class ZELM_EXPORT ArrayPanel : public CEGUI::Window
{
public:
    static const CEGUI::String WidgetTypeName;

    ArrayPanel(const CEGUI::String& type, const CEGUI::String& name);
    ~ArrayPanel() override;

    // Pixels, stored in single precision. Lay out at once when auto update is on.
    void SetPadding(double padding);
    void SetElementSpacing(double spacing);
    double GetPadding() const;
    double GetElementSpacing() const;

    // Switching it on does not lay out by itself.
    void SetAutoUpdateLayoutEnabled(bool enabled);
    bool IsAutoUpdateLayoutEnabled() const;

    // Lays out now, whatever the auto-update flag says.
    void UpdateLayout();

protected:
    // Throws CEGUI::InvalidRequestException "Child elements may not have a
    // relative height." for a child whose height has a relative part.
    void addChild_impl(CEGUI::Element* element) override;

private:
    void OnContentChanged();
    bool HandleContentEvent(const CEGUI::EventArgs& args);
    bool HandleChildRemoved(const CEGUI::EventArgs& args);

    float m_elementSpacing = 0;
    float m_padding = 0;
    bool m_autoUpdateLayout = true;
    // The subscriptions made on each child, taken back when it leaves, so a
    // removed child never calls into this panel, also after it is gone.
    std::map<CEGUI::Element*, std::vector<CEGUI::Event::Connection>> m_childConnections;
};

} // namespace zelm
