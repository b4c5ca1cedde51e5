#pragma once

#include <orvo_draw/Renderer.h>
#include <orvo_draw/Style.h>
#include <orvo_draw/orvo_draw_export.h>

#include <tesk/core/Color.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace kbr {
class ArrayObject;
}

namespace tesk {
struct Frustum;
}

namespace orvo::draw {

// How a frustum is drawn. The record (after the Style base record): u32
// version 0, f32 lineWidth, 3 x f32 nearColor, 3 x f32 farColor, u8
// showApex, 3 x f32 apexColor: 45 bytes.
struct ORVO_DRAW_EXPORT FrustumStyle : public Style
{
    // Drawn clamped to 0.5 ... 5.0.
    float lineWidth = 1.0f;
    // The near rectangle and the near ends of the side edges.
    tesk::Color3f nearColor;
    // The far rectangle and the far ends of the side edges.
    tesk::Color3f farColor;
    // The four lines from the near corners to the frustum's position.
    bool showApex = true;
    tesk::Color3f apexColor;

    FrustumStyle();
    FrustumStyle(const FrustumStyle& other);
    FrustumStyle& operator=(const FrustumStyle& other);
    virtual ~FrustumStyle();

    // False for a refused base record or a body version other than 0.
    bool ReadFromStream(std::istream& in) override;
    void WriteToStream(std::ostream& out) override;
};

// Draws a tesk::Frustum as 16 line segments in the simple pass: near
// rectangle, side edges shading from the near to the far colour, far
// rectangle, apex lines. Keeps no reference to the frustum; the colours follow
// the style and are uploaded only when it changes them. Render thread only.
class ORVO_DRAW_EXPORT FrustumRenderer : public Renderer
{
public:
    // No array: draws nothing until SetFrustum.
    FrustumRenderer();
    explicit FrustumRenderer(const tesk::Frustum& frustum);
    virtual ~FrustumRenderer();

    bool IsCompatibileWithStyle(const Style* style) override;
    // Keeps the colours an earlier style chose.
    void SetFrustum(const tesk::Frustum& frustum);

protected:
    void OnRenderSimple() override;

    // Held protected so that a derived renderer can show its buffers.
    std::shared_ptr<kbr::ArrayObject> m_vertexArray;
    std::size_t m_colorBuffer = 0xFFFFFFFF;
    std::vector<tesk::Color3f> m_colors;

private:
    void UpdateColors(const FrustumStyle* style);
};

} // namespace orvo::draw
