#include <orvo_draw/renderers/LineFieldRenderer.h>

#include <orvo_draw/RawStream.h>
#include <orvo_draw/detail/ShaderContract.h>
#include <orvo_draw/detail/ShaderPrograms.h>
#include <orvo_draw/detail/StyleFields.h>

#include <kbr/ArrayObject.h>

#include <kitbase/Log.h>

#include <glbinding/gl/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

using namespace gl;

namespace orvo::draw {

namespace {

constexpr uint32_t LINE_FIELD_STYLE_VERSION = 1;
// The simple program's locations (see core/simple.vert).
using detail::INSTANCED_LOCATION;
constexpr GLint COLOR_MODE_LOCATION = 12;
constexpr GLint COLOR_LOCATION = 13;
constexpr uint32_t COLOR_ATTRIBUTE = 1;
constexpr std::size_t COLOR_BYTES = 3 * sizeof(float);

const tesk::Color3f FIRST_END(5.0f / 255.0f, 157.0f / 255.0f, 255.0f / 255.0f);
const tesk::Color3f SECOND_END(214.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f);

float SquaredLength(const geom::LineSegment3& line)
{
    const glm::vec3 d = line.b - line.a;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

float SquaredLength(const geom::LineSegment2& line)
{
    const glm::vec2 d = line.b - line.a;
    return d.x * d.x + d.y * d.y;
}

// The colour arrays are rebuilt on every SetLines and only read during the
// upload, so one set per thread serves every renderer: a 1 M-segment field
// reuses 52 MB of pages instead of touching fresh ones each time.
struct ColorScratch
{
    // One per segment: the second pass reads 4 bytes a segment, not the segment.
    std::vector<float> squaredLengths;
    std::vector<tesk::Color3f> byLength;
    // FIRST_END, SECOND_END repeated; only ever grown, never rewritten.
    std::vector<tesk::Color3f> byDirection;
};

ColorScratch& Scratch()
{
    thread_local ColorScratch scratch;
    return scratch;
}

// Two colours per segment: by squared length relative to the longest, and by
// end. Fills the thread's scratch for `lines.size()` segments.
template <typename Segment>
ColorScratch& SegmentColors(const std::vector<Segment>& lines)
{
    ColorScratch& scratch = Scratch();
    scratch.squaredLengths.resize(lines.size());
    float* squaredLength = scratch.squaredLengths.data();
    float longest = 0.0f;
    for (const Segment& line : lines)
    {
        *squaredLength = SquaredLength(line);
        longest = std::max(longest, *squaredLength++);
    }
    const auto& gradient = programs::GetLineFieldGradient();
    const std::size_t vertices = lines.size() * 2;
    scratch.byLength.resize(vertices);
    tesk::Color3f* byLength = scratch.byLength.data();
    for (const float length : scratch.squaredLengths)
    {
        // All segments of length 0 (or a NaN/infinite length) would give 0/0;
        // NaN must never reach the gradient's bisection.
        float ratio = longest > 0.0f ? length / longest : 0.0f;
        if (!(ratio >= 0.0f))
            ratio = 0.0f;
        const tesk::Color3f colour = gradient.GetValueAtTime(std::min(ratio, 1.0f));
        *byLength++ = colour;
        *byLength++ = colour;
    }
    while (scratch.byDirection.size() < vertices)
    {
        scratch.byDirection.push_back(FIRST_END);
        scratch.byDirection.push_back(SECOND_END);
    }
    return scratch;
}

// The segment types are uploaded as they lie: two points of packed floats each.
static_assert(sizeof(geom::LineSegment3) == 6 * sizeof(float) && offsetof(geom::LineSegment3, b) == 3 * sizeof(float),
              "3D segments are uploaded as six packed floats");
static_assert(sizeof(geom::LineSegment2) == 4 * sizeof(float) && offsetof(geom::LineSegment2, b) == 2 * sizeof(float),
              "2D segments are uploaded as four packed floats");

} // namespace

LineFieldStyle::LineFieldStyle() = default;
LineFieldStyle::LineFieldStyle(const LineFieldStyle& other) = default;
LineFieldStyle& LineFieldStyle::operator=(const LineFieldStyle& other) = default;
LineFieldStyle::~LineFieldStyle() = default;

bool LineFieldStyle::ReadFromStream(std::istream& in)
{
    if (!Style::ReadFromStream(in))
        return false;
    if (!ReadVersion(in, LINE_FIELD_STYLE_VERSION))
        return false;
    uint64_t buffer = 0;
    uint32_t mode = 0;
    float rgb[3] = {0.0f, 0.0f, 0.0f};
    float width = 0.0f;
    std_ext::Read(in, buffer);
    std_ext::Read(in, mode);
    for (float& c : rgb)
        std_ext::Read(in, c);
    std_ext::Read(in, width);
    if (!in)
    {
        detail::ReportRecordProblem("Line field style record is truncated.",
                                    "orvo::draw::LineFieldStyle::ReadFromStream");
        return false;
    }
    userColorBuffer = buffer;
    colorMode = mode;
    color = tesk::Color3f(rgb[0], rgb[1], rgb[2]);
    lineWidth = width;
    return true;
}

void LineFieldStyle::WriteToStream(std::ostream& out)
{
    Style::WriteToStream(out);
    std_ext::Write(out, LINE_FIELD_STYLE_VERSION);
    std_ext::Write(out, userColorBuffer);
    std_ext::Write(out, colorMode);
    std_ext::Write(out, color.r);
    std_ext::Write(out, color.g);
    std_ext::Write(out, color.b);
    std_ext::Write(out, lineWidth);
}

LineFieldRenderer::LineFieldRenderer() = default;

LineFieldRenderer::LineFieldRenderer(const std::vector<geom::LineSegment3>& lines)
{
    SetLines(lines);
}

LineFieldRenderer::LineFieldRenderer(const std::vector<geom::LineSegment2>& lines)
{
    m_2d = true;
    SetLines(lines);
}

LineFieldRenderer::~LineFieldRenderer() = default;

bool LineFieldRenderer::IsCompatibileWithStyle(const Style* style)
{
    return dynamic_cast<const LineFieldStyle*>(style) != nullptr;
}

void LineFieldRenderer::SetLines(const std::vector<geom::LineSegment3>& lines)
{
    const ColorScratch& colors = SegmentColors(lines);
    Build(reinterpret_cast<const float*>(lines.data()), 3, lines.size(), colors.byLength.data(),
          colors.byDirection.data());
}

void LineFieldRenderer::SetLines(const std::vector<geom::LineSegment2>& lines)
{
    if (lines.empty())
        return;
    m_2d = true;
    const ColorScratch& colors = SegmentColors(lines);
    Build(reinterpret_cast<const float*>(lines.data()), 2, lines.size(), colors.byLength.data(),
          colors.byDirection.data());
}

void LineFieldRenderer::Build(const float* positions, std::size_t floatsPerVertex, std::size_t count,
                              const tesk::Color3f* byLength, const tesk::Color3f* byDirection)
{
    m_lineCount = count;
    m_arrayObject = kbr::ArrayObject::Create(count * 2);
    m_lengthColors = NO_BUFFER;
    m_directionColors = NO_BUFFER;
    m_userBuffers.clear();
    if (count == 0 || !m_arrayObject)
        return;
    m_arrayObject->Bind();
    if (floatsPerVertex == 3)
        m_arrayObject->AddBufferBinding3f(0, positions);
    else
        m_arrayObject->AddBufferBinding2f(0, positions);
    const auto usage = static_cast<uint32_t>(GL_DYNAMIC_DRAW);
    m_lengthColors = m_arrayObject->AddBuffer(byLength, COLOR_BYTES, usage);
    m_directionColors = m_arrayObject->AddBuffer(byDirection, COLOR_BYTES, usage);
    m_arrayObject->Unbind();
}

std::size_t LineFieldRenderer::AddColors(std::vector<tesk::Color3f> colours)
{
    const std::size_t expected = m_lineCount * 2;
    // Without lines there is no vertex to colour (and without SetLines no array).
    if (colours.size() != expected || !m_arrayObject || expected == 0)
    {
        ulog::Fail("User colors were not added successfully. Expected color array size = " +
                       std::to_string(expected) + ". Real size = " + std::to_string(colours.size()) + ".",
                   "orvo::draw::LineFieldRenderer::AddColors");
        return NO_BUFFER;
    }
    m_arrayObject->Bind();
    const std::size_t id =
        m_arrayObject->AddBuffer(colours.data(), COLOR_BYTES, static_cast<uint32_t>(GL_DYNAMIC_DRAW));
    m_arrayObject->Unbind();
    if (id != NO_BUFFER)
        m_userBuffers.push_back(id);
    return id;
}

std::size_t LineFieldRenderer::GetLineCount() const
{
    return m_lineCount;
}

void LineFieldRenderer::OnRenderSimple()
{
    if (!m_2d)
        Draw();
}

void LineFieldRenderer::OnRenderSimple2D()
{
    if (m_2d)
        Draw();
}

void LineFieldRenderer::Draw()
{
    const auto* style = dynamic_cast<const LineFieldStyle*>(m_currentStyle);
    if (!m_arrayObject || !style || m_lineCount == 0)
        return;
    m_arrayObject->Bind();
    std::size_t colours = NO_BUFFER;
    if (style->colorMode == 1)
        colours = m_lengthColors;
    else if (style->colorMode == 3)
        colours = m_directionColors;
    else if (style->colorMode == 2 &&
             std::find(m_userBuffers.begin(), m_userBuffers.end(), style->userColorBuffer) != m_userBuffers.end())
        colours = static_cast<std::size_t>(style->userColorBuffer);
    // Mode 2 with a buffer this array does not hold (none, or one of an
    // earlier array) draws in the style's colour, as mode 0.
    glUniform1ui(INSTANCED_LOCATION, 0);
    glUniform1i(COLOR_MODE_LOCATION, colours == NO_BUFFER ? 1 : 0);
    if (colours == NO_BUFFER)
        glUniform3f(COLOR_LOCATION, style->color.r, style->color.g, style->color.b);
    else
        m_arrayObject->SetBinding(COLOR_ATTRIBUTE, COLOR_ATTRIBUTE, colours);
    // A NaN width (a style record is outside input) draws as the thinnest.
    glLineWidth(style->lineWidth >= 0.5f ? std::min(style->lineWidth, 5.0f) : 0.5f);
    m_arrayObject->DrawVertices(kbr::DrawMode::LINES);
    m_arrayObject->Unbind();
}

} // namespace orvo::draw
