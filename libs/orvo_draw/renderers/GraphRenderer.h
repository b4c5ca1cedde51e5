#pragma once

#include <orvo_draw/Renderer.h>
#include <orvo_draw/Style.h>
#include <orvo_draw/orvo_draw_export.h>

#include <shapemath/GeometryTypes.h>
#include <tesk/core/Color.h>

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kbr {
class ArrayObject;
}

namespace orvo::draw {

// How a graph is drawn. Plain data shared between its owner and the scene
// instances. Render thread only.
//
// Stream record after the base record: u32 version 0, three f32 grid colour,
// three f32 curve colour, i32 line width, i32 point size, i32 plot rectangle
// min x, min y, max x, max y, then the caption as std_ext::WriteString writes
// it; little endian, no padding. The caption comes from a state file.
struct ORVO_DRAW_EXPORT GraphStyle : public Style
{
    // Printed centred below the plot, also when empty.
    std::string caption;
    // Grid lines and every text.
    tesk::Color3f gridColor = tesk::Color3f(153.0f / 255.0f, 153.0f / 255.0f, 153.0f / 255.0f);
    tesk::Color3f curveColor = tesk::palette::GOLD;
    // Pixels; below 1 the curve is drawn 1 pixel wide.
    int32_t lineWidth = 2;
    // Pixels; 0 (or less) draws no points.
    int32_t pointSize = 5;
    // Viewport pixels from the viewport's top-left corner, y downward.
    geom::TRect<int> plotRect = geom::TRect<int>(50, 50, 250, 250);

    GraphStyle();
    GraphStyle(const GraphStyle& other);
    GraphStyle& operator=(const GraphStyle& other);
    ~GraphStyle() override;

    // False, own fields unchanged, when the base record is refused, the
    // version is not 0 or the record ends early.
    bool ReadFromStream(std::istream& in) override;
    void WriteToStream(std::ostream& out) override;
};

// A 2D plot of samples in a rectangle of the viewport, drawn in the 2D pass
// ("VIS_GRAPH"): the samples as a line strip with optional points, a grid of
// at most ten divisions per axis at rounded steps, drawn over the curve, the
// grid values as labels and the style's caption below. Data, grid and labels
// are fixed at construction. Needs the current GL context for construction
// and drawing; render thread only.
class ORVO_DRAW_EXPORT GraphRenderer : public Renderer
{
public:
    // Sorted by x, ascending; the order of samples of equal x is not defined.
    explicit GraphRenderer(std::vector<glm::vec2> samples);
    // The samples (i, values[i]).
    explicit GraphRenderer(const std::vector<float>& values);
    virtual ~GraphRenderer();

    bool IsCompatibileWithStyle(const Style* style) override;
    void LoadRequiredShaderPrograms(kbr::ProgramList* programs) override;
    void Render2D(const std::string& program) override;
    void FillTextRenderer(TextRenderer* text) override;

private:
    friend struct GraphRendererTestAccess;

    void Initialize(const std::vector<glm::vec2>& samples);
    // The shader's placement, for the labels. An axis whose range is 0 (or
    // not finite) places its values at the rectangle's middle.
    glm::vec2 GraphToScreen(const glm::vec2& point, const geom::TRect<int>& rect) const;
    void CalculateGridPoints(unsigned char countX, unsigned char countY);

    std::shared_ptr<kbr::ArrayObject> m_curve;
    std::shared_ptr<kbr::ArrayObject> m_verticalGrid;
    std::shared_ptr<kbr::ArrayObject> m_horizontalGrid;
    std::vector<glm::vec2> m_verticalGridPoints;
    std::vector<glm::vec2> m_horizontalGridPoints;
    std::vector<float> m_verticalValues;
    std::vector<float> m_horizontalValues;
    glm::vec2 m_min = glm::vec2(3.4028235e38f);
    glm::vec2 m_max = glm::vec2(-3.4028235e38f);
};

} // namespace orvo::draw
