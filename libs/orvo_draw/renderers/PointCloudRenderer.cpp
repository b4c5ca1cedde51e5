/*
 * Reads and writes the point cloud style as a versioned record after the base Style record, and
 * draws a cloud as points or normal lines. Reset builds the vertex array from a cloud and resets
 * the colour buffer index that SetColors later overwrites or creates at binding 3. Both render
 * passes first check that the current style is a PointCloudStyle and that there are points. They
 * then copy only the fields their pass needs into a PointsStyle or NormalsStyle and hand a draw
 * callback to the base class.
 */
#include <orvo_draw/renderers/PointCloudRenderer.h>

#include <orvo_draw/RawStream.h>
#include <orvo_draw/detail/CloudAttributes.h>
#include <orvo_draw/detail/ShaderContract.h>
#include <orvo_draw/detail/StyleFields.h>

#include <kbr/ArrayObject.h>
#include <kbr/Texture.h>
#include <tesk/core/PointCloud.h>

#include <glbinding/gl/gl.h>

#include <stdexcept>

namespace orvo::draw {

using namespace gl;

namespace {

// Body version: written right after the base record and checked by ReadFromStream before any field
// is read.
const uint32_t POINT_CLOUD_STYLE_VERSION = 3;
using detail::NO_BUFFER;
using detail::INSTANCED_LOCATION;

const char* const COUNT_MISMATCH = "Setting point cloud colors: number of colors does not match number of points.";

} // namespace

// Default normals are black and the material grey; all other fields keep their member
// initializers.
PointCloudStyle::PointCloudStyle()
    : normalsColor(tesk::palette::BLACK)
{
    material.color = tesk::palette::GRAY_70;
}

PointCloudStyle::PointCloudStyle(const PointCloudStyle& other) = default;
PointCloudStyle::PointCloudStyle(PointCloudStyle&& other) noexcept = default;
PointCloudStyle& PointCloudStyle::operator=(const PointCloudStyle& other) = default;
PointCloudStyle& PointCloudStyle::operator=(PointCloudStyle&& other) noexcept = default;
PointCloudStyle::~PointCloudStyle() = default;

// The read order must mirror WriteToStream field for field. It is not the declaration order:
// normalsLength comes before normalsColor in the stream. BodyComplete has the last say on success.
bool PointCloudStyle::ReadFromStream(std::istream& in)
{
    if (!Style::ReadFromStream(in))
        return false;
    if (!detail::BodyVersionAccepted(ReadVersion(in, POINT_CLOUD_STYLE_VERSION), "PointCloudStyle"))
        return false;
    detail::ReadField(in, material);
    detail::ReadField(in, cullBackFacing);
    detail::ReadField(in, pointSize);
    detail::ReadField(in, colorSource);
    detail::ReadField(in, showNormals);
    detail::ReadField(in, normalsLength);
    detail::ReadField(in, normalsColor);
    detail::ReadField(in, useMatcap);
    return detail::BodyComplete(in, "PointCloudStyle");
}

// The three flags go through WriteBool as single bytes, and matcapTexture is not written, so a
// read-back style has no texture.
void PointCloudStyle::WriteToStream(std::ostream& out)
{
    Style::WriteToStream(out);
    std_ext::Write(out, POINT_CLOUD_STYLE_VERSION);
    std_ext::Write(out, material);
    detail::WriteBool(out, cullBackFacing);
    std_ext::Write(out, pointSize);
    std_ext::Write(out, colorSource);
    detail::WriteBool(out, showNormals);
    std_ext::Write(out, normalsLength);
    std_ext::Write(out, normalsColor);
    detail::WriteBool(out, useMatcap);
}

PointCloudRenderer::PointCloudRenderer() = default;

PointCloudRenderer::PointCloudRenderer(const tesk::PointCloud& cloud)
{
    Reset(cloud);
}

PointCloudRenderer::~PointCloudRenderer() = default;

bool PointCloudRenderer::IsCompatibileWithStyle(const Style* style)
{
    return dynamic_cast<const PointCloudStyle*>(style) != nullptr;
}

void PointCloudRenderer::Reset(const tesk::PointCloud& cloud)
{
    // Cleared before the array is replaced, so a buffer index from the old array never addresses
    // the new one.
    m_colorBuffer = NO_BUFFER;
    // Sized even for an empty cloud, so GetPointCount reads 0 afterwards and both render passes
    // return early.
    m_vertexArray = kbr::ArrayObject::Create(cloud.GetSize());
    if (cloud.GetSize() == 0)
        return;
    m_vertexArray->Bind();
    if (!detail::AddCloudAttributes(*m_vertexArray, cloud, true, &m_colorBuffer, "orvo::draw::PointCloudRenderer::Reset"))
    {
        // Positions that cannot be read: nothing to draw.
        m_vertexArray->Unbind();
        // Replaced by an empty array so that the render passes skip it.
        m_vertexArray = kbr::ArrayObject::Create(0);
        return;
    }
    m_vertexArray->SetDrawMode(kbr::DrawMode::POINTS);
    m_vertexArray->Unbind();
}

std::size_t PointCloudRenderer::GetPointCount() const
{
    return m_vertexArray ? m_vertexArray->GetVertexCount() : 0;
}

// The count is checked before emptiness. With 100 points, an empty list throws; with 0 points, an
// empty list returns without binding anything.
void PointCloudRenderer::SetColors(const std::vector<tesk::Color3f>& colors)
{
    if (colors.size() != GetPointCount())
        throw std::runtime_error(COUNT_MISMATCH);
    if (colors.empty())
        return;
    m_vertexArray->Bind();
    // If a colour buffer is valid, it is overwritten in place with a stride of one Color3f.
    // Otherwise a binding at location 3 is added and its index is kept for the next call.
    if (m_vertexArray->IsBufferValid(m_colorBuffer))
        m_vertexArray->SetBuffer(m_colorBuffer, colors.data(), sizeof(tesk::Color3f));
    else
        m_colorBuffer = m_vertexArray->AddBufferBinding3f(3, colors.data());
    m_vertexArray->Unbind();
}

void PointCloudRenderer::OnRenderPoints()
{
    const auto* style = dynamic_cast<const PointCloudStyle*>(m_currentStyle);
    // An empty array has no draw mode of points, which the program's
    // geometry stage requires.
    if (!style || GetPointCount() == 0)
        return;
    PointsStyle points;
    points.material = style->material;
    points.cullBackFacing = style->cullBackFacing;
    points.pointSize = style->pointSize;
    points.colorSource = style->colorSource;
    points.useMatcap = style->useMatcap;
    points.matcapTexture = style->matcapTexture;
    RenderPoints(points, [this]() {
        // Tells the program this draw is not instanced.
        glUniform1ui(INSTANCED_LOCATION, 0u);
        m_vertexArray->Bind();
        m_vertexArray->Draw();
        m_vertexArray->Unbind();
    });
}

void PointCloudRenderer::OnRenderNormals()
{
    const auto* style = dynamic_cast<const PointCloudStyle*>(m_currentStyle);
    if (!style || GetPointCount() == 0 || !style->showNormals)
        return;
    // Set outside the callback here: the array stays bound across RenderNormals, and the callback
    // only issues the draw.
    glUniform1ui(INSTANCED_LOCATION, 0u);
    NormalsStyle normals;
    normals.color = style->normalsColor;
    normals.length = style->normalsLength;
    m_vertexArray->Bind();
    RenderNormals(normals, [this]() { m_vertexArray->Draw(); });
    m_vertexArray->Unbind();
}

} // namespace orvo::draw
