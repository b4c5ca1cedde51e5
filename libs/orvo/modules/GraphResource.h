#pragma once

#include <orvo/core/Gadget.h>
#include <orvo/core/Resource.h>
#include <orvo/orvo_export.h>

#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <vector>

namespace orvo::draw {
struct GraphStyle;
}

namespace orvo::modules {

// A line graph of a series of points, drawn over each view area that shows
// it. Made by the application with std::make_shared and registered with
// orvo::AddResource. Engine thread only.
class ORVO_EXPORT GraphResource : public Resource
{
public:
    explicit GraphResource(const std::string& name);
    GraphResource(const GraphResource& other);
    GraphResource(GraphResource&& other) noexcept;
    ~GraphResource() override;

    // The points (0, values[0]), (1, values[1]), ...; every view area then
    // rebuilds its graph.
    void SetData(const std::vector<float>& values);
    void SetData(const std::vector<glm::vec2>& points);
    const std::vector<glm::vec2>& GetData() const;

    std::shared_ptr<Gadget> CreateGadget() override;

private:
    std::vector<glm::vec2> m_points;
};

// One view area's graph: its own renderer, made from the points at
// Initialize, and its own style, captioned with the resource's name. Keeps no
// state file: every new gadget starts from the style's defaults.
class ORVO_EXPORT GraphGadget : public Gadget
{
public:
    GraphGadget(const Resource* resource, const std::shared_ptr<draw::GraphStyle>& style);
    ~GraphGadget() override;

    void Initialize() override;
    void GenerateGui(GuiGenerator& generator) override;

    std::shared_ptr<draw::GraphStyle> style;
};

} // namespace orvo::modules
