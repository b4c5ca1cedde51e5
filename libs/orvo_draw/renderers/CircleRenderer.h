#pragma once

#include <orvo_draw/Renderer.h>
#include <orvo_draw/Style.h>
#include <orvo_draw/orvo_draw_export.h>

#include <shapemath/GeometryTypes.h>
#include <tesk/core/Color.h>

#include <glm/glm.hpp>

#include <memory>
#include <vector>

namespace kbr {
class ArrayObject;
}

namespace orvo::draw {

// The style a circle renderer accepts; the renderer reads nothing of its own
// from it, so it has only the base's fields and record.
struct ORVO_DRAW_EXPORT CircleStyle : public Style
{
};

// Draws a list of filled discs in the 2D pass ("ORVODRAW_CIRCLE_SHADER"), one
// vertex per circle, centres and radii in viewport pixels (origin top left, y
// downward). Changes reach the GPU at the next draw, which rebuilds the vertex
// array whole. Needs the current GL context; render thread only.
class ORVO_DRAW_EXPORT CircleRenderer : public Renderer
{
public:
    CircleRenderer();
    virtual ~CircleRenderer();

    bool IsCompatibileWithStyle(const Style* style) override;
    void LoadRequiredShaderPrograms(kbr::ProgramList* programs) override;
    void Render2D(const std::string& program) override;

    void AddCircle(const geom::TSphere<2, float>& circle, const tesk::Color3f& colour);
    void AddCircles(const std::vector<glm::vec2>& centres, float radius, const tesk::Color3f& colour);
    void SetCircles(const std::vector<glm::vec2>& centres, float radius, const tesk::Color3f& colour);
    void ClearCircles();

private:
    // Without circles there is no array, so nothing is drawn.
    void ResetArrayObject();

    bool m_dirty = false;
    std::vector<glm::vec2> m_centres;
    std::vector<float> m_radii;
    std::vector<tesk::Color3f> m_colours;
    std::shared_ptr<kbr::ArrayObject> m_arrayObject;
};

} // namespace orvo::draw
