/*
 * Reads and writes the frustum style record and draws a frustum as a line list. The line list
 * holds 32 vertices built from the near corners, the far corners and the position. A per-vertex
 * colour list is kept in step with the style's near, far and apex colours and is uploaded only
 * when one of them changes. Drawing happens in the simple pass with vertex colours and a clamped
 * line width. The last 8 vertices, the apex lines, are drawn only when the style asks for them.
 */
#include <orvo_draw/renderers/FrustumRenderer.h>

#include <orvo_draw/RawStream.h>
#include <orvo_draw/detail/ShaderContract.h>
#include <orvo_draw/detail/StyleFields.h>

#include <kbr/ArrayObject.h>
#include <tesk/core/Frustum.h>

#include <glbinding/gl/gl.h>

#include <algorithm>
#include <array>

namespace orvo::draw {

using namespace gl;

namespace {

const uint32_t FRUSTUM_STYLE_VERSION = 0;
using detail::INSTANCED_LOCATION;
using detail::SIMPLE_COLOR_MODE_LOCATION;
// Set to zero before each draw so the frustum lines get no depth offset.
const GLint SIMPLE_DEPTH_OFFSET_LOCATION = 14;
// 16 segments of two vertices each: 4 near, 4 side, 4 far and 4 apex lines.
const size_t VERTEX_COUNT = 32;
// The first 24 vertices: the frustum without its apex lines.
const size_t WITHOUT_APEX = 24;

} // namespace

// All three colours start at the same grey the colour list is filled with, so a default style
// needs no colour upload.
FrustumStyle::FrustumStyle()
    : nearColor(tesk::palette::GRAY_50), farColor(tesk::palette::GRAY_50), apexColor(tesk::palette::GRAY_50)
{
}

FrustumStyle::FrustumStyle(const FrustumStyle& other) = default;
FrustumStyle& FrustumStyle::operator=(const FrustumStyle& other) = default;
FrustumStyle::~FrustumStyle() = default;

bool FrustumStyle::ReadFromStream(std::istream& in)
{
    if (!Style::ReadFromStream(in))
        return false;
    if (!detail::BodyVersionAccepted(ReadVersion(in, FRUSTUM_STYLE_VERSION), "FrustumStyle"))
        return false;
    // Fields must be read in WriteToStream's order; each keeps its old value if the stream runs
    // out first.
    detail::ReadField(in, lineWidth);
    detail::ReadField(in, nearColor);
    detail::ReadField(in, farColor);
    detail::ReadField(in, showApex);
    detail::ReadField(in, apexColor);
    return detail::BodyComplete(in, "FrustumStyle");
}

void FrustumStyle::WriteToStream(std::ostream& out)
{
    Style::WriteToStream(out);
    std_ext::Write(out, FRUSTUM_STYLE_VERSION);
    std_ext::Write(out, lineWidth);
    std_ext::Write(out, nearColor);
    std_ext::Write(out, farColor);
    detail::WriteBool(out, showApex);
    std_ext::Write(out, apexColor);
}

FrustumRenderer::FrustumRenderer() = default;

FrustumRenderer::FrustumRenderer(const tesk::Frustum& frustum)
{
    SetFrustum(frustum);
}

FrustumRenderer::~FrustumRenderer() = default;

bool FrustumRenderer::IsCompatibileWithStyle(const Style* style)
{
    return dynamic_cast<const FrustumStyle*>(style) != nullptr;
}

void FrustumRenderer::SetFrustum(const tesk::Frustum& frustum)
{
    const std::array<glm::vec3, 4> n = frustum.GetNearCorners();
    const std::array<glm::vec3, 4> f = frustum.GetFarCorners();
    const glm::vec3 p = frustum.position;
    // Each pair of entries is one segment. The near edges join n0-n1, n2-n3, n0-n2 and n1-n3, and
    // the far rectangle repeats that pattern.
    const std::array<glm::vec3, VERTEX_COUNT> vertices = {
        n[0], n[1], n[2], n[3], n[0], n[2], n[1], n[3], // near rectangle
        n[0], f[0], n[1], f[1], n[2], f[2], n[3], f[3], // side edges
        f[0], f[1], f[2], f[3], f[0], f[2], f[1], f[3], // far rectangle
        n[0], p,    n[1], p,    n[2], p,    n[3], p,    // apex lines
    };
    // Each call makes a new vertex array and colour buffer, filled from the current colour list.
    m_vertexArray = kbr::ArrayObject::Create(VERTEX_COUNT);
    m_vertexArray->Bind();
    m_vertexArray->AddBufferBinding3f(0, vertices.data());
    // Only the first call grows the list to 32 grey entries; later calls keep the colours already
    // set, and UpdateColors relies on all 32 existing.
    if (m_colors.size() < VERTEX_COUNT)
        m_colors.resize(VERTEX_COUNT, tesk::palette::GRAY_50);
    m_colorBuffer = m_vertexArray->AddBufferBinding3f(1, m_colors.data());
    m_vertexArray->Unbind();
}

void FrustumRenderer::UpdateColors(const FrustumStyle* style)
{
    bool changed = false;
    // Entries 0, 16 and 24 stand for their groups. The near group is the near rectangle plus the
    // near ends of the side edges. The far group is the far ends plus the far rectangle. The apex
    // group is all of 24 to 31, including the near corners of the apex lines.
    if (style->nearColor != m_colors[0])
    {
        for (size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14})
            m_colors[i] = style->nearColor;
        changed = true;
    }
    if (style->farColor != m_colors[16])
    {
        for (size_t i : {9, 11, 13, 15, 16, 17, 18, 19, 20, 21, 22, 23})
            m_colors[i] = style->farColor;
        changed = true;
    }
    if (style->apexColor != m_colors[24])
    {
        std::fill(m_colors.begin() + 24, m_colors.end(), style->apexColor);
        changed = true;
    }
    if (changed)
        m_vertexArray->SetBuffer(m_colorBuffer, m_colors.data(), sizeof(tesk::Color3f));
}

void FrustumRenderer::OnRenderSimple()
{
    const auto* style = dynamic_cast<const FrustumStyle*>(m_currentStyle);
    // Without a SetFrustum call there is no array, so nothing is drawn.
    if (!style || !m_vertexArray)
        return;
    glUniform1ui(INSTANCED_LOCATION, 0u);
    // Mode 0 takes colours from the per-vertex colour buffer.
    glUniform1i(SIMPLE_COLOR_MODE_LOCATION, 0);
    glUniform1f(SIMPLE_DEPTH_OFFSET_LOCATION, 0.0f);
    // NaN (a style read from a damaged record) draws with the thinnest width.
    const float width = std::min(std::max(style->lineWidth, 0.5f), 5.0f);
    // For example, 8 becomes 5 and 0.2 becomes 0.5; the self-comparison fails only for NaN, which
    // the clamp lets through.
    glLineWidth(width == width ? width : 0.5f);
    m_vertexArray->Bind();
    // Colours are synced on every draw, after binding, so style edits since the last draw reach
    // the buffer.
    UpdateColors(style);
    if (style->showApex)
        m_vertexArray->DrawVertices(kbr::DrawMode::LINES);
    else
        m_vertexArray->DrawVertices(WITHOUT_APEX, kbr::DrawMode::LINES);
    m_vertexArray->Unbind();
}

} // namespace orvo::draw
