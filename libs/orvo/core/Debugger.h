#pragma once

#include <orvo/core/Resource.h>
#include <orvo/orvo_export.h>

#include <shapemath/GeometryTypes.h>
#include <tesk/core/Color.h>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <string>
#include <vector>

namespace orvo {

struct DebuggerDrawing;

// The built-in resource through which any code draws transient helpers into
// every view area: wire spheres, wire boxes, line sets and texts, each for a
// number of seconds. Registered by the engine at start-up as "Debugger"; shown
// by one gadget per view area. Engine thread only.
class ORVO_EXPORT Debugger : public Resource
{
public:
    explicit Debugger(const std::string& name);
    ~Debugger() override;
    Debugger(const Debugger&) = delete;
    Debugger& operator=(const Debugger&) = delete;

    // A duration of 0 shows the item in exactly one drawn frame; a negative
    // one removes it at the next update. Radii, boxes and segments pass
    // through unchecked: a negative radius or an inverted box becomes a
    // negative scale.
    void DrawSphere(const geom::TSphere<3, float>& sphere, const tesk::Color3f& colour, float duration);
    void DrawBox(const geom::TAabb<3, float>& box, const tesk::Color3f& colour, float duration);
    void DrawLines(const std::vector<geom::LineSegment3>& segments, const tesk::Color3f& colour, float duration);
    // Pixels from the view area's bottom-left corner.
    void Print(const std::string& text, const glm::vec2& screenPosition, const tesk::Color4b& colour,
               float duration);
    // Printed where the point projects, also when it lies behind the camera.
    void Print(const std::string& text, const glm::vec3& worldPosition, const tesk::Color4b& colour,
               float duration);

private:
    std::shared_ptr<Gadget> CreateGadget() override;
    void Update(float dt) override;

    std::unique_ptr<DebuggerDrawing> m_drawing;
};

} // namespace orvo
