#pragma once

#include <orvo_draw/Renderer.h>
#include <orvo_draw/Style.h>
#include <orvo_draw/orvo_draw_export.h>

#include <shapemath/GeometryTypes.h>
#include <tesk/core/Color.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kbr {
class ArrayObject;
}

namespace orvo::draw {

// How a line field is drawn. Plain data shared between its owner and the
// scene instances. Render thread only.
//
// Stream record after the base record: u32 version 1, u64 user colour buffer,
// u32 colour mode, three f32 colour, f32 line width; little endian, no padding.
struct ORVO_DRAW_EXPORT LineFieldStyle : public Style
{
    // Pixels; drawn clamped to 0.5 ... 5.
    float lineWidth = 1.0f;
    // 0 one colour, 1 by length, 2 the caller's colours, 3 by direction;
    // anything else draws as 0.
    uint32_t colorMode = 0;
    tesk::Color3f color = tesk::Color3f(128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f);
    // What LineFieldRenderer::AddColors returned; 4294967295 is none.
    uint64_t userColorBuffer = 4294967295u;

    LineFieldStyle();
    LineFieldStyle(const LineFieldStyle& other);
    LineFieldStyle& operator=(const LineFieldStyle& other);
    ~LineFieldStyle() override;

    // False, own fields unchanged, when the base record is refused, the
    // version is not 1 or the record ends early.
    bool ReadFromStream(std::istream& in) override;
    void WriteToStream(std::ostream& out) override;
};

// Independent line segments, drawn through the render system's simple program:
// 3D segments in the 3D passes, 2D segments (viewport pixels, origin top left,
// y downward) in the 2D pass. Both derived colourings (by length on a fixed
// gradient of squared-length ratios, and by direction) are computed once per
// SetLines and kept on the GPU, so changing the colour mode costs a binding.
// Needs the current GL context; render thread only.
class ORVO_DRAW_EXPORT LineFieldRenderer : public Renderer
{
public:
    static constexpr std::size_t NO_BUFFER = 4294967295u;

    LineFieldRenderer();
    explicit LineFieldRenderer(const std::vector<geom::LineSegment3>& lines);
    explicit LineFieldRenderer(const std::vector<geom::LineSegment2>& lines);
    virtual ~LineFieldRenderer();

    bool IsCompatibileWithStyle(const Style* style) override;

    // Replaces every buffer, the caller's colours included, also when the list
    // is empty (then nothing is drawn). Keeps the 2D switch: a renderer made
    // for 2D segments draws these in the 2D pass.
    void SetLines(const std::vector<geom::LineSegment3>& lines);
    // Switches to 2D. An empty list changes nothing, so earlier lines stay.
    void SetLines(const std::vector<geom::LineSegment2>& lines);
    // One colour per vertex (2 x the line count); returns the index to store
    // in LineFieldStyle::userColorBuffer, or NO_BUFFER (logged) for another
    // count. The index names nothing after the next SetLines.
    std::size_t AddColors(std::vector<tesk::Color3f> colours);
    std::size_t GetLineCount() const;

protected:
    void OnRenderSimple() override;
    void OnRenderSimple2D() override;

private:
    // Positions of 2 or 3 floats per vertex for `count` segments, uploaded
    // with both derived colourings (two colours per segment each).
    void Build(const float* positions, std::size_t floatsPerVertex, std::size_t count,
               const tesk::Color3f* byLength, const tesk::Color3f* byDirection);
    void Draw();

    bool m_2d = false;
    std::size_t m_lineCount = 0;
    std::shared_ptr<kbr::ArrayObject> m_arrayObject;
    std::size_t m_lengthColors = NO_BUFFER;
    std::size_t m_directionColors = NO_BUFFER;
    // The buffers AddColors made in the current array: mode 2 draws only
    // with one of these.
    std::vector<std::size_t> m_userBuffers;
};

} // namespace orvo::draw
