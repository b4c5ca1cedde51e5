#include <orvo_draw/renderers/GraphRenderer.h>

#include <orvo_draw/RawStream.h>
#include <orvo_draw/TextRenderer.h>
#include <orvo_draw/detail/ShaderPrograms.h>
#include <orvo_draw/detail/StyleFields.h>

#include <kbr/ArrayObject.h>

#include <kitbase/Log.h>

#include <glbinding/gl/gl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace gl;

namespace orvo::draw {

namespace {

constexpr uint32_t GRAPH_STYLE_VERSION = 0;
constexpr unsigned char MAX_DIVISIONS = 10;
// Locations of the graph program (see renderers/graph.vert).
constexpr GLint RANGE_LOCATION = 12;
constexpr GLint RECT_LOCATION = 13;
constexpr GLint COLOR_LOCATION = 14;
constexpr GLint PART_LOCATION = 15;
constexpr GLuint CURVE = 0;
constexpr GLuint VERTICAL_GRID = 1;
constexpr GLuint HORIZONTAL_GRID = 2;

// A step of 0.05 is shown as 0.1 and 0.007 as 0.01: rounded to as many
// decimals as zeros follow the point in its six-decimal print.
float RoundStep(float step)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(step));
    const char* point = std::strchr(text, '.');
    if (!point)
        return step;
    int zeros = 0;
    while (zeros < 6 && point[1 + zeros] == '0')
        ++zeros;
    if (zeros == 0 || zeros == 6)
        return step;
    const float scale = std::pow(10.0f, static_cast<float>(zeros));
    return std::round(step * scale) / scale;
}

// The values of one axis' grid lines: multiples of the rounded step between
// minimum and maximum. Each value is computed from the first (never by adding
// up steps, which stop growing where floats are coarser than the step) and
// the count is bounded, so the list is finite for every input; a step that
// is 0, infinite or NaN gives no lines.
std::vector<float> GridValues(float minimum, float maximum, unsigned char count)
{
    std::vector<float> values;
    if (count == 0)
        return values;
    const float step = RoundStep((maximum - minimum) / static_cast<float>(count));
    if (!(step > 0.0f) || !std::isfinite(step))
        return values;
    const float first = std::ceil(minimum / step) * step;
    const float last = std::floor(maximum / step) * step;
    if (!std::isfinite(first) || !std::isfinite(last) || !(last >= first))
        return values;
    // Both ends are multiples of the step; the rounding only absorbs float error.
    const float steps = std::min(std::round((last - first) / step), 2.0f * MAX_DIVISIONS + 2.0f);
    for (int k = 0; k <= static_cast<int>(steps); ++k)
    {
        const float value = first + static_cast<float>(k) * step;
        if (!values.empty() && !(value > values.back()))
            break;
        values.push_back(value);
    }
    return values;
}

// Where the whole plot area lies: a placement ratio outside [0, 1] only for
// values outside the data range. An empty or unbounded range has no ratio.
float Place(float value, float minimum, float maximum)
{
    const float range = maximum - minimum;
    if (!(range > 0.0f) || !std::isfinite(range))
        return 0.5f;
    return (value - minimum) / range;
}

// Text positions are whole pixels; values beyond int's range are clamped
// instead of being undefined.
int Truncate(float value)
{
    if (!(value == value))
        return 0;
    if (value >= static_cast<float>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<float>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

int Clamp(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// The plot rectangle's left, top, width and height. The rectangle comes from
// a state file: its extents are taken in 64 bits, where max - min of any two
// ints cannot overflow.
struct Frame
{
    int64_t left, top, width, height;
    explicit Frame(const geom::TRect<int>& rect)
        : left(rect.min.x), top(rect.min.y), width(int64_t(rect.max.x) - rect.min.x),
          height(int64_t(rect.max.y) - rect.min.y)
    {
    }
    int64_t Bottom() const { return top + height; }
};

std::string Label(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    return text;
}

std::shared_ptr<kbr::ArrayObject> MakeArray(const std::vector<glm::vec2>& points)
{
    auto array = kbr::ArrayObject::Create(points.size());
    if (array && !points.empty())
    {
        array->Bind();
        array->AddBufferBinding2f(0, points.data());
        array->Unbind();
    }
    return array;
}

void Draw(const std::shared_ptr<kbr::ArrayObject>& array, kbr::DrawMode mode)
{
    if (!array || array->GetVertexCount() == 0)
        return;
    array->Bind();
    array->DrawVertices(mode);
    array->Unbind();
}

} // namespace

GraphStyle::GraphStyle() = default;
GraphStyle::GraphStyle(const GraphStyle& other) = default;
GraphStyle& GraphStyle::operator=(const GraphStyle& other) = default;
GraphStyle::~GraphStyle() = default;

bool GraphStyle::ReadFromStream(std::istream& in)
{
    if (!Style::ReadFromStream(in))
        return false;
    if (!ReadVersion(in, GRAPH_STYLE_VERSION))
        return false;
    float grid[3] = {0.0f, 0.0f, 0.0f};
    float curve[3] = {0.0f, 0.0f, 0.0f};
    int32_t width = 0;
    int32_t size = 0;
    int32_t rect[4] = {0, 0, 0, 0};
    for (float& c : grid)
        std_ext::Read(in, c);
    for (float& c : curve)
        std_ext::Read(in, c);
    std_ext::Read(in, width);
    std_ext::Read(in, size);
    for (int32_t& r : rect)
        std_ext::Read(in, r);
    std::string text;
    if (in)
        std_ext::ReadString(in, text);
    if (!in)
    {
        detail::ReportRecordProblem("Graph style record is truncated.", "orvo::draw::GraphStyle::ReadFromStream");
        return false;
    }
    gridColor = tesk::Color3f(grid[0], grid[1], grid[2]);
    curveColor = tesk::Color3f(curve[0], curve[1], curve[2]);
    lineWidth = width;
    pointSize = size;
    plotRect = geom::TRect<int>(rect[0], rect[1], rect[2], rect[3]);
    caption = text;
    return true;
}

void GraphStyle::WriteToStream(std::ostream& out)
{
    Style::WriteToStream(out);
    std_ext::Write(out, GRAPH_STYLE_VERSION);
    for (const tesk::Color3f* c : {&gridColor, &curveColor})
    {
        std_ext::Write(out, c->r);
        std_ext::Write(out, c->g);
        std_ext::Write(out, c->b);
    }
    std_ext::Write(out, lineWidth);
    std_ext::Write(out, pointSize);
    for (int32_t v : {plotRect.min.x, plotRect.min.y, plotRect.max.x, plotRect.max.y})
        std_ext::Write(out, v);
    std_ext::WriteString(out, caption);
}

GraphRenderer::GraphRenderer(std::vector<glm::vec2> samples)
{
    // NaN x sort last: a plain < is no strict weak order with NaN.
    std::sort(samples.begin(), samples.end(), [](const glm::vec2& a, const glm::vec2& b) {
        return !std::isnan(a.x) && (std::isnan(b.x) || a.x < b.x);
    });
    Initialize(samples);
}

GraphRenderer::GraphRenderer(const std::vector<float>& values)
{
    std::vector<glm::vec2> samples;
    samples.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        samples.emplace_back(static_cast<float>(i), values[i]);
    Initialize(samples);
}

GraphRenderer::~GraphRenderer() = default;

bool GraphRenderer::IsCompatibileWithStyle(const Style* style)
{
    return dynamic_cast<const GraphStyle*>(style) != nullptr;
}

void GraphRenderer::LoadRequiredShaderPrograms(kbr::ProgramList* programs)
{
    programs::RegisterProgram(programs, programs::GRAPH, programs::GRAPH_FILES);
}

void GraphRenderer::Initialize(const std::vector<glm::vec2>& samples)
{
    // Comparisons skip NaN coordinates.
    for (const glm::vec2& s : samples)
        for (int axis = 0; axis < 2; ++axis)
        {
            if (s[axis] < m_min[axis])
                m_min[axis] = s[axis];
            if (s[axis] > m_max[axis])
                m_max[axis] = s[axis];
        }
    m_curve = MakeArray(samples);
    // Counted before narrowing, so 257 samples still give 10; a single
    // sample has no division.
    const std::size_t divisions = samples.size() >= 2 ? std::min<std::size_t>(samples.size() - 1, MAX_DIVISIONS) : 0;
    const auto count = static_cast<unsigned char>(divisions);
    CalculateGridPoints(count, count);
    m_verticalGrid = MakeArray(m_verticalGridPoints);
    m_horizontalGrid = MakeArray(m_horizontalGridPoints);
    m_verticalGridPoints.clear();
    m_horizontalGridPoints.clear();
}

void GraphRenderer::CalculateGridPoints(unsigned char countX, unsigned char countY)
{
    m_verticalValues = GridValues(m_min.x, m_max.x, countX);
    m_horizontalValues = GridValues(m_min.y, m_max.y, countY);
    // Grid lines start at the axis, not at the data minimum.
    for (float x : m_verticalValues)
    {
        m_verticalGridPoints.emplace_back(x, 0.0f);
        m_verticalGridPoints.emplace_back(x, m_max.y);
    }
    for (float y : m_horizontalValues)
    {
        m_horizontalGridPoints.emplace_back(0.0f, y);
        m_horizontalGridPoints.emplace_back(m_max.x, y);
    }
}

glm::vec2 GraphRenderer::GraphToScreen(const glm::vec2& point, const geom::TRect<int>& rect) const
{
    const Frame frame(rect);
    return glm::vec2(static_cast<float>(frame.left) + Place(point.x, m_min.x, m_max.x) * static_cast<float>(frame.width),
                     static_cast<float>(frame.Bottom()) -
                         Place(point.y, m_min.y, m_max.y) * static_cast<float>(frame.height));
}

void GraphRenderer::Render2D(const std::string& program)
{
    const auto* style = dynamic_cast<const GraphStyle*>(m_currentStyle);
    if (program != programs::GRAPH || !style)
        return;
    const Frame frame(style->plotRect);
    const auto setColour = [](const tesk::Color3f& c) { glUniform3f(COLOR_LOCATION, c.r, c.g, c.b); };
    glUniform4f(RANGE_LOCATION, m_min.x, m_max.x, m_min.y, m_max.y);
    glUniform4i(RECT_LOCATION, Clamp(frame.left), Clamp(frame.top), Clamp(frame.width), Clamp(frame.height));
    setColour(style->curveColor);
    glUniform1ui(PART_LOCATION, CURVE);
    // GL refuses sizes and widths below 1 (a style record is outside input).
    if (style->pointSize > 0)
    {
        glPointSize(static_cast<float>(style->pointSize));
        Draw(m_curve, kbr::DrawMode::POINTS);
    }
    glLineWidth(static_cast<float>(std::max(style->lineWidth, 1)));
    Draw(m_curve, kbr::DrawMode::LINE_STRIP);

    glLineWidth(1.0f);
    glUniform4f(RANGE_LOCATION, m_min.x, m_max.x, m_min.y, m_max.y);
    setColour(style->gridColor);
    glUniform1ui(PART_LOCATION, HORIZONTAL_GRID);
    Draw(m_horizontalGrid, kbr::DrawMode::LINES);
    glUniform4f(RANGE_LOCATION, m_min.x, m_max.x, m_min.y, m_max.y);
    setColour(style->gridColor);
    glUniform1ui(PART_LOCATION, VERTICAL_GRID);
    Draw(m_verticalGrid, kbr::DrawMode::LINES);
}

void GraphRenderer::FillTextRenderer(TextRenderer* text)
{
    const auto* style = dynamic_cast<const GraphStyle*>(m_currentStyle);
    if (!text || !style)
        return;
    const geom::TRect<int>& rect = style->plotRect;
    const Frame frame(rect);
    const float bottom = static_cast<float>(frame.Bottom());
    text->SetColor(tesk::Color4b(style->gridColor));
    text->SetAlignment(TextAlignment::CenterTop);
    for (float v : m_verticalValues)
        text->Print(glm::ivec2(Truncate(GraphToScreen(glm::vec2(v, 0.0f), rect).x), Truncate(bottom + 20.0f)),
                    Label(v));
    text->SetAlignment(TextAlignment::RightMiddle);
    for (float v : m_horizontalValues)
        text->Print(glm::ivec2(Truncate(static_cast<float>(frame.left) - 20.0f), Truncate(GraphToScreen(glm::vec2(0.0f, v), rect).y)),
                    Label(v));
    text->SetAlignment(TextAlignment::CenterMiddle);
    text->Print(glm::ivec2(Clamp(frame.left + frame.width / 2), Truncate(bottom + 50.0f)), style->caption);
}

} // namespace orvo::draw
