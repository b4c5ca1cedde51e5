/*
 * Stores a graph's points and gives each view area a gadget that draws them. SetData replaces the
 * whole point list and calls ResetGadgets, so every view area makes a new GraphGadget.
 * CreateGadget gives each gadget a fresh style captioned with the resource's name. At Initialize
 * the gadget builds its own GraphRenderer from the points it reads then, and adds it at layer 0.
 */
#include <orvo/modules/GraphResource.h>

#include <orvo/gui/GuiGenerator.h>

#include <orvo_draw/renderers/GraphRenderer.h>

#include <utility>

namespace orvo::modules {

GraphResource::GraphResource(const std::string& name) : Resource(name, "GraphResource") {}

GraphResource::GraphResource(const GraphResource& other) = default;
// Only the point list is moved; the Resource base is copied from other.
GraphResource::GraphResource(GraphResource&& other) noexcept
    : Resource(other), m_points(std::move(other.m_points))
{
}
GraphResource::~GraphResource() = default;

void GraphResource::SetData(const std::vector<float>& values)
{
    std::vector<glm::vec2> points;
    points.reserve(values.size());
    // The x of each point is the index of its value: {4, 7, 2} gives (0, 4), (1, 7), (2, 2).
    float x = 0.0f;
    for (float value : values)
    {
        points.emplace_back(x, value);
        x += 1.0f;
    }
    // The list is built in a local and moved in, so m_points is replaced in one step before the
    // gadgets reset.
    m_points = std::move(points);
    ResetGadgets();
}

void GraphResource::SetData(const std::vector<glm::vec2>& points)
{
    m_points = points;
    ResetGadgets();
}

const std::vector<glm::vec2>& GraphResource::GetData() const
{
    return m_points;
}

std::shared_ptr<Gadget> GraphResource::CreateGadget()
{
    auto style = std::make_shared<draw::GraphStyle>();
    style->caption = id.name;
    return std::make_shared<GraphGadget>(this, style);
}

GraphGadget::GraphGadget(const Resource* resource_, const std::shared_ptr<draw::GraphStyle>& style_)
    : Gadget(resource_), style(style_)
{
}

GraphGadget::~GraphGadget() = default;

void GraphGadget::Initialize()
{
    initialized = true;
    // CreateGadget passes the GraphResource itself as resource, and this cast relies on that.
    const auto* graph = static_cast<const GraphResource*>(resource);
    // The scene holds the renderer; later points arrive through a new gadget.
    AddRenderer(std::make_shared<draw::GraphRenderer>(graph->GetData()), style, 0);
}

void GraphGadget::GenerateGui(GuiGenerator& generator)
{
    // Both rows write straight into this gadget's style; only the line width has bounds, 1 to 8.
    generator.AddSlidingInt("Line width")->SetMinMax(1, 8)->SetLink(&style->lineWidth);
    generator.AddNumericInt("Point size")->SetLink(&style->pointSize);
}

} // namespace orvo::modules
