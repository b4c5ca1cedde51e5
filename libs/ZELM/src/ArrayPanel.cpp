#include <ZELM/src/ArrayPanel.h>

#include <CEGUI/Exceptions.h>
#include <CEGUI/TplWindowProperty.h>

namespace zelm {

const CEGUI::String ArrayPanel::WidgetTypeName("DarkOrvo/ArrayPanel");

namespace {

// Shared by every panel for the life of the process; the toolkit keeps
// pointers to them in each panel's property set.
CEGUI::Property& PaddingProperty()
{
    static CEGUI::TplWindowProperty<ArrayPanel, double> property(
        "Padding", "Property to get/set the empty space near borders of panel. Value is a float.",
        "DarkOrvo/ArrayPanel", &ArrayPanel::SetPadding, &ArrayPanel::GetPadding, 0.0, true);
    return property;
}

CEGUI::Property& SpacingProperty()
{
    static CEGUI::TplWindowProperty<ArrayPanel, double> property(
        "ElementSpacing", "Property to get/set the empty between individual array elements. Value is a float.",
        "DarkOrvo/ArrayPanel", &ArrayPanel::SetElementSpacing, &ArrayPanel::GetElementSpacing, 0.0, true);
    return property;
}

} // namespace

ArrayPanel::ArrayPanel(const CEGUI::String& type, const CEGUI::String& name) : CEGUI::Window(type, name)
{
    subscribeEvent(CEGUI::Element::EventChildAdded,
                   CEGUI::Event::Subscriber(&ArrayPanel::HandleContentEvent, this));
    subscribeEvent(CEGUI::Element::EventChildRemoved,
                   CEGUI::Event::Subscriber(&ArrayPanel::HandleChildRemoved, this));
    addProperty(&PaddingProperty());
    addProperty(&SpacingProperty());
}

ArrayPanel::~ArrayPanel()
{
    for (auto& entry : m_childConnections)
        for (CEGUI::Event::Connection& connection : entry.second)
            connection->disconnect();
}

void ArrayPanel::SetPadding(double padding)
{
    m_padding = static_cast<float>(padding);
    OnContentChanged();
}

void ArrayPanel::SetElementSpacing(double spacing)
{
    m_elementSpacing = static_cast<float>(spacing);
    OnContentChanged();
}

double ArrayPanel::GetPadding() const
{
    return m_padding;
}

double ArrayPanel::GetElementSpacing() const
{
    return m_elementSpacing;
}

void ArrayPanel::SetAutoUpdateLayoutEnabled(bool enabled)
{
    m_autoUpdateLayout = enabled;
}

bool ArrayPanel::IsAutoUpdateLayoutEnabled() const
{
    return m_autoUpdateLayout;
}

void ArrayPanel::UpdateLayout()
{
    float y = m_padding;
    // A child may resize itself while it is placed, which lays this panel out
    // again from inside this loop; the count is read anew for each child.
    for (size_t i = 0; i < getChildCount(); ++i) {
        if (i > 0)
            y += m_elementSpacing;
        CEGUI::Window* child = getChildAtIdx(i);
        child->setWidth(CEGUI::UDim(1, -2 * m_padding));
        child->setXPosition(CEGUI::UDim(0, m_padding));
        child->setYPosition(CEGUI::UDim(0, y));
        y += child->getPixelSize().d_height;
    }
    setHeight(CEGUI::UDim(0, y + m_padding));
}

void ArrayPanel::addChild_impl(CEGUI::Element* element)
{
    // NaN fails the comparison too, and is refused like any relative height.
    if (!(element->getHeight().d_scale == 0))
        CEGUI_THROW(CEGUI::InvalidRequestException("Child elements may not have a relative height."));
    CEGUI::Window::addChild_impl(element);

    std::vector<CEGUI::Event::Connection>& connections = m_childConnections[element];
    // One subscriber object per subscription: the toolkit's copies share the
    // functor, and disconnecting one would free it under the others.
    for (const CEGUI::String* event : {&CEGUI::Element::EventSized, &CEGUI::Window::EventShown,
                                       &CEGUI::Window::EventHidden})
        connections.push_back(
            element->subscribeEvent(*event, CEGUI::Event::Subscriber(&ArrayPanel::HandleContentEvent, this)));
}

void ArrayPanel::OnContentChanged()
{
    if (m_autoUpdateLayout)
        UpdateLayout();
}

bool ArrayPanel::HandleContentEvent(const CEGUI::EventArgs&)
{
    OnContentChanged();
    return true;
}

bool ArrayPanel::HandleChildRemoved(const CEGUI::EventArgs& args)
{
    const auto& elementArgs = static_cast<const CEGUI::ElementEventArgs&>(args);
    const auto found = m_childConnections.find(elementArgs.element);
    if (found != m_childConnections.end()) {
        for (CEGUI::Event::Connection& connection : found->second)
            connection->disconnect();
        m_childConnections.erase(found);
    }
    OnContentChanged();
    return true;
}

} // namespace zelm
