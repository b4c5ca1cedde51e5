#include <orvo/core/Debugger.h>

#include <orvo/core/DebuggerGadget.h>

#include <orvo_draw/renderers/GeometryRenderer.h>
#include <orvo_draw/renderers/LineFieldRenderer.h>

#include <algorithm>

namespace orvo {

namespace {

// A wire copy of a built-in geometry, scaled and placed.
DebuggerShape WireShape(draw::GeometryName geometry, const glm::vec3& scale, const glm::vec3& position,
                        const tesk::Color3f& colour, float duration)
{
    auto style = std::make_shared<draw::GeometryStyle>();
    style->transform.SetScaling(scale);
    style->transform.SetPosition(position);
    style->renderMode = draw::GeometryStyle::Wires;
    // The wires are drawn in the wire colour; the material colour is the one
    // any other mode would show.
    style->material.color = colour;
    style->wireColor = colour;
    DebuggerShape shape;
    shape.renderer = std::make_shared<draw::GeometryRenderer>(geometry);
    shape.style = style;
    shape.remainingTime = duration;
    return shape;
}

// Removes, keeping the order of the rest, every record whose time was below 0
// when the update began; the others lose dt. True when one was removed.
template <typename Record>
bool Age(std::vector<Record>& records, float dt)
{
    size_t kept = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const bool expired = records[i].remainingTime < 0.0f;
        records[i].remainingTime -= dt;
        if (expired)
            continue;
        if (kept != i)
            records[kept] = std::move(records[i]);
        ++kept;
    }
    const bool removed = kept != records.size();
    records.resize(kept);
    return removed;
}

} // namespace

void DebuggerDrawing::Synchronise()
{
    // A gadget may drop out while another is reconciled; copies keep the walk whole.
    const std::vector<std::weak_ptr<DebuggerGadget>> visited = gadgets;
    for (const std::weak_ptr<DebuggerGadget>& reference : visited)
        if (const std::shared_ptr<DebuggerGadget> gadget = reference.lock())
            gadget->Reconcile();
    gadgets.erase(std::remove_if(gadgets.begin(), gadgets.end(),
                                 [](const std::weak_ptr<DebuggerGadget>& reference) { return reference.expired(); }),
                  gadgets.end());
}

Debugger::Debugger(const std::string& name) : Resource(name, "Debugger"), m_drawing(std::make_unique<DebuggerDrawing>())
{
}

Debugger::~Debugger()
{
    // A gadget held past its debugger draws nothing rather than reading freed records.
    for (const std::weak_ptr<DebuggerGadget>& reference : m_drawing->gadgets)
        if (const std::shared_ptr<DebuggerGadget> gadget = reference.lock())
            gadget->Detach();
}

void Debugger::DrawSphere(const geom::TSphere<3, float>& sphere, const tesk::Color3f& colour, float duration)
{
    DebuggerShape shape =
        WireShape(draw::GeometryName::SphereSubdiv2, glm::vec3(sphere.radius), sphere.center, colour, duration);
    shape.key = m_drawing->nextKey++;
    m_drawing->shapes.push_back(std::move(shape));
    m_drawing->Synchronise();
}

void Debugger::DrawBox(const geom::TAabb<3, float>& box, const tesk::Color3f& colour, float duration)
{
    const glm::vec3 size = box.max - box.min;
    DebuggerShape shape = WireShape(draw::GeometryName::Cube, size, box.min + size * 0.5f, colour, duration);
    shape.key = m_drawing->nextKey++;
    m_drawing->shapes.push_back(std::move(shape));
    m_drawing->Synchronise();
}

void Debugger::DrawLines(const std::vector<geom::LineSegment3>& segments, const tesk::Color3f& colour,
                         float duration)
{
    auto style = std::make_shared<draw::LineFieldStyle>();
    style->color = colour;
    auto renderer = std::make_shared<draw::LineFieldRenderer>();
    renderer->SetLines(segments);
    m_drawing->shapes.push_back(DebuggerShape{renderer, style, duration, m_drawing->nextKey++});
    m_drawing->Synchronise();
}

void Debugger::Print(const std::string& text, const glm::vec2& screenPosition, const tesk::Color4b& colour,
                     float duration)
{
    m_drawing->texts.push_back(DebuggerText{text, glm::vec3(screenPosition, 0.0f), colour, false, duration});
}

void Debugger::Print(const std::string& text, const glm::vec3& worldPosition, const tesk::Color4b& colour,
                     float duration)
{
    m_drawing->texts.push_back(DebuggerText{text, worldPosition, colour, true, duration});
}

std::shared_ptr<Gadget> Debugger::CreateGadget()
{
    auto gadget = std::make_shared<DebuggerGadget>(this, m_drawing.get());
    m_drawing->gadgets.push_back(gadget);
    return gadget;
}

void Debugger::Update(float dt)
{
    if (Age(m_drawing->shapes, dt))
        m_drawing->Synchronise();
    Age(m_drawing->texts, dt);
}

} // namespace orvo
