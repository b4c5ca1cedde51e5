/*
 * Implements the GeometryStyle stream record and presets, and the four draw passes of
 * GeometryRenderer. Each pass (faces, points, normals, simple) casts the current style to
 * GeometryStyle and returns early when the cast fails or no array is set. Otherwise it writes the
 * instancing uniforms, binds the array, draws through DrawArray or DrawArrayAsPoints, then
 * unbinds. The style's renderMode picks which of the faces, points and simple passes draw, while
 * normals depend only on showNormals.
 */
#include <orvo_draw/renderers/GeometryRenderer.h>

#include <orvo_draw/RawStream.h>
#include <orvo_draw/detail/ShaderContract.h>
#include <orvo_draw/detail/StyleFields.h>

#include <kbr/ArrayObject.h>
#include <kbr/Texture.h>
#include <kitbase/Log.h>

#include <glbinding/gl/gl.h>

#include <algorithm>

namespace orvo::draw {

using namespace gl;

namespace {

// Written ahead of the body and handed to ReadVersion as the expected version. Any change to the
// fields or their order in ReadFromStream and WriteToStream must change both in step, and must
// change this number too.
const uint32_t GEOMETRY_STYLE_VERSION = 2;

using detail::INSTANCED_LOCATION;
// Uniform locations and the block binding written directly with glUniform and glBindBufferBase.
// They must match the layout declared by the programs these passes draw with.
const GLint INSTANCE_MATRIX_LOCATION = 8;
const GLuint INSTANCE_BINDING = 0;
// The simple program's colour mode (int), uniform colour and depth offset.
using detail::SIMPLE_COLOR_MODE_LOCATION;
const GLint SIMPLE_COLOR_LOCATION = 13;
const GLint SIMPLE_DEPTH_OFFSET_LOCATION = 14;
const GLint FACE_LABEL_LOCATION = 16;

// Pulls the wireframe just in front of its own faces.
const float WIRE_DEPTH_OFFSET = 0.0001f;

// Values outside the enum match none of the three tests below, so such a style draws no faces,
// points or wireframe. For example, SolidAndWires (4) passes DrawsFaces and DrawsWires but not
// DrawsPoints.
bool DrawsFaces(uint32_t mode)
{
    return mode == GeometryStyle::Solid || mode == GeometryStyle::SolidAndWires;
}

bool DrawsPoints(uint32_t mode)
{
    return mode == GeometryStyle::Points || mode == GeometryStyle::PointsAndWires;
}

bool DrawsWires(uint32_t mode)
{
    return mode == GeometryStyle::Wires || mode == GeometryStyle::PointsAndWires ||
           mode == GeometryStyle::SolidAndWires;
}

} // namespace

// Default look: material grey 70, black normals and black wireframe.
GeometryStyle::GeometryStyle()
    : normalsColor(tesk::palette::BLACK), wireColor(tesk::palette::BLACK)
{
    material.color = tesk::palette::GRAY_70;
}

GeometryStyle::GeometryStyle(const GeometryStyle& other) = default;
GeometryStyle::GeometryStyle(GeometryStyle&& other) noexcept = default;
GeometryStyle& GeometryStyle::operator=(const GeometryStyle& other) = default;
GeometryStyle& GeometryStyle::operator=(GeometryStyle&& other) noexcept = default;
GeometryStyle::~GeometryStyle() = default;

// Fields are read in exactly the order WriteToStream writes them. The textures and label are not
// part of the record, so they keep their current values.
bool GeometryStyle::ReadFromStream(std::istream& in)
{
    if (!Style::ReadFromStream(in))
        return false;
    if (!detail::BodyVersionAccepted(ReadVersion(in, GEOMETRY_STYLE_VERSION), "GeometryStyle"))
        return false;
    detail::ReadField(in, material);
    detail::ReadField(in, cullBackFacing);
    detail::ReadField(in, pointSize);
    detail::ReadField(in, colorSource);
    detail::ReadField(in, showNormals);
    detail::ReadField(in, normalsLength);
    detail::ReadField(in, normalsColor);
    detail::ReadField(in, normalSource);
    detail::ReadField(in, wireColor);
    detail::ReadField(in, wireThickness);
    detail::ReadField(in, renderMode);
    detail::ReadField(in, useMatcap);
    return detail::BodyComplete(in, "GeometryStyle");
}

// The enums are cast to u32 and the bools go through WriteBool, so each field has the fixed width
// the record layout requires, whatever the enum's underlying size.
void GeometryStyle::WriteToStream(std::ostream& out)
{
    Style::WriteToStream(out);
    std_ext::Write(out, GEOMETRY_STYLE_VERSION);
    std_ext::Write(out, material);
    detail::WriteBool(out, cullBackFacing);
    std_ext::Write(out, pointSize);
    std_ext::Write(out, colorSource);
    detail::WriteBool(out, showNormals);
    std_ext::Write(out, normalsLength);
    std_ext::Write(out, normalsColor);
    std_ext::Write(out, static_cast<uint32_t>(normalSource));
    std_ext::Write(out, wireColor);
    std_ext::Write(out, wireThickness);
    std_ext::Write(out, static_cast<uint32_t>(renderMode));
    detail::WriteBool(out, useMatcap);
}

// Types outside the switch fall through and return the plain defaults. UnlitNormals turns lighting
// off and sets colorSource 4, which colours faces from their normals.
GeometryStyle GeometryStyle::GetPreset(PresetType type)
{
    GeometryStyle style;
    switch (type)
    {
    case Matte:
        style.material.specular = 0.0f;
        style.material.color = tesk::palette::GRAY_90;
        break;
    case Gold:
        style.material.specular = 1.0f;
        style.material.shininess = 51.0f;
        style.material.color = tesk::Color3f(tesk::Color3b(192, 155, 58));
        break;
    case UnlitNormals:
        style.material.useLighting = false;
        style.colorSource = 4;
        break;
    }
    return style;
}

GeometryRenderer::GeometryRenderer() = default;

GeometryRenderer::GeometryRenderer(GeometryName name)
{
    Set(name);
}

GeometryRenderer::GeometryRenderer(const std::shared_ptr<kbr::ArrayObject>& array)
{
    SetVertexArray(array);
}

GeometryRenderer::~GeometryRenderer() = default;

bool GeometryRenderer::IsCompatibileWithStyle(const Style* style)
{
    return dynamic_cast<const GeometryStyle*>(style) != nullptr;
}

void GeometryRenderer::Set(GeometryName name)
{
    SetVertexArray(PrimitiveDatabase::GetSingleton().GetGeometry(name).array);
}

void GeometryRenderer::Set(std::shared_ptr<kbr::ArrayObject>& array)
{
    SetVertexArray(array);
}

void GeometryRenderer::SetVertexArray(const std::shared_ptr<kbr::ArrayObject>& array)
{
    m_vertexArray = array;
    // A null array gives false. The presence of binding 1 is cached here so GetValidNormalSource
    // can decide without querying the array.
    m_hasNormals = array && array->ExistsBinding(1);
}

const std::shared_ptr<kbr::ArrayObject>& GeometryRenderer::GetVertexArray() const
{
    return m_vertexArray;
}

void GeometryRenderer::SetInstancingEnabled(bool enabled)
{
    m_instancingEnabled = enabled;
}

// With no GL buffer behind m_instanceTransforms the call does nothing at all. A list longer than
// MAX_INSTANCES is still uploaded, and InstancesToDraw caps the count actually drawn.
void GeometryRenderer::SetInstancingTransforms(const std::vector<glm::mat4>& transforms)
{
    if (m_instanceTransforms.GetID() == 0)
        return;
    if (transforms.size() > MAX_INSTANCES)
        ulog::Warn("Only the first " + std::to_string(MAX_INSTANCES) + " of " + std::to_string(transforms.size()) +
                       " instance transforms are drawn.",
                   "orvo::draw::GeometryRenderer::SetInstancingTransforms");
    m_instanceTransforms.Reallocate(transforms);
}

void GeometryRenderer::SetPreInstancingTransform(const glm::mat4& transform)
{
    m_preInstancingTransform = transform;
}

// Example: a style asking for VERTEX normals on an array without binding 1 draws FLAT. NORMAL_MAP
// without a normalTexture also falls back to FLAT.
FacesStyle::NormalSource GeometryRenderer::GetValidNormalSource(const GeometryStyle& style)
{
    if (style.normalSource == FacesStyle::VERTEX && m_hasNormals)
        return FacesStyle::VERTEX;
    if (style.normalSource == FacesStyle::NORMAL_MAP && style.normalTexture)
        return FacesStyle::NORMAL_MAP;
    return FacesStyle::FLAT;
}

// The instanced flag is written even when instancing is off, so a value left by an earlier draw of
// the same program cannot make this one instanced.
void GeometryRenderer::SetUpInstancing()
{
    glUniform1ui(INSTANCED_LOCATION, m_instancingEnabled ? 1u : 0u);
    if (!m_instancingEnabled)
        return;
    glUniformMatrix4fv(INSTANCE_MATRIX_LOCATION, 1, GL_FALSE, &m_preInstancingTransform[0][0]);
    glBindBufferBase(GL_UNIFORM_BUFFER, INSTANCE_BINDING, m_instanceTransforms.GetID());
}

// Example: a buffer holding 1500 matrices draws 1024 copies.
uint32_t GeometryRenderer::InstancesToDraw() const
{
    return std::min(m_instanceTransforms.GetCapacity(), MAX_INSTANCES);
}

void GeometryRenderer::DrawArray() const
{
    if (m_instancingEnabled)
        m_vertexArray->DrawInstanced(InstancesToDraw());
    else
        m_vertexArray->Draw();
}

void GeometryRenderer::DrawArrayAsPoints() const
{
    if (m_instancingEnabled)
        m_vertexArray->DrawVerticesInstanced(InstancesToDraw(), kbr::DrawMode::POINTS);
    else
        m_vertexArray->DrawVertices(kbr::DrawMode::POINTS);
}

// SetUpInstancing runs before the render-mode check, so the uniforms are written even when no
// faces are drawn. The label is captured by value and written inside the callback, so each draw
// RenderFaces makes carries it.
void GeometryRenderer::OnRenderFaces()
{
    const auto* style = dynamic_cast<const GeometryStyle*>(m_currentStyle);
    if (!style || !m_vertexArray)
        return;
    FacesStyle faces;
    faces.cullBackFacing = style->cullBackFacing;
    faces.material = style->material;
    faces.colorSource = style->colorSource;
    faces.colorTexture = style->colorTexture;
    faces.normalTexture = style->normalTexture;
    faces.useMatcap = style->useMatcap;
    faces.matcapTexture = style->matcapTexture;
    faces.wireframe = false;
    faces.normalSource = GetValidNormalSource(*style);
    SetUpInstancing();
    if (!DrawsFaces(style->renderMode))
        return;
    m_vertexArray->Bind();
    const uint32_t label = style->label;
    RenderFaces(faces, [this, label]() {
        glUniform1ui(FACE_LABEL_LOCATION, label);
        DrawArray();
    });
    m_vertexArray->Unbind();
}

// Matcap is always off for points, whatever the style asks.
void GeometryRenderer::OnRenderPoints()
{
    const auto* style = dynamic_cast<const GeometryStyle*>(m_currentStyle);
    if (!style || !m_vertexArray || !DrawsPoints(style->renderMode))
        return;
    PointsStyle points;
    points.material = style->material;
    points.cullBackFacing = style->cullBackFacing;
    points.pointSize = style->pointSize;
    points.colorSource = style->colorSource;
    points.useMatcap = false;
    SetUpInstancing();
    m_vertexArray->Bind();
    RenderPoints(points, [this]() { DrawArrayAsPoints(); });
    m_vertexArray->Unbind();
}

// Drawn whenever showNormals is set, independent of renderMode. The array is drawn as points and
// handed to RenderNormals.
void GeometryRenderer::OnRenderNormals()
{
    const auto* style = dynamic_cast<const GeometryStyle*>(m_currentStyle);
    if (!style || !m_vertexArray || !style->showNormals)
        return;
    NormalsStyle normals;
    normals.color = style->normalsColor;
    normals.length = style->normalsLength;
    SetUpInstancing();
    m_vertexArray->Bind();
    RenderNormals(normals, [this]() { DrawArrayAsPoints(); });
    m_vertexArray->Unbind();
}

// Draws the wireframe with the uniform wireColor, offset slightly in depth. Polygon mode and depth
// offset are restored afterwards so later simple draws are filled and unshifted. The line width is
// left as set here.
void GeometryRenderer::OnRenderSimple()
{
    const auto* style = dynamic_cast<const GeometryStyle*>(m_currentStyle);
    if (!style || !m_vertexArray || !DrawsWires(style->renderMode))
        return;
    SetUpInstancing();
    // GL refuses widths below 1 (and keeps the previous one); a style is
    // outside input.
    glLineWidth(style->wireThickness >= 1.0f ? style->wireThickness : 1.0f);
    // The simple program's colour mode is a signed int: a float would be
    // refused and leave whatever mode the previous draw set.
    glUniform1i(SIMPLE_COLOR_MODE_LOCATION, 1);
    glUniform3fv(SIMPLE_COLOR_LOCATION, 1, style->wireColor.GetPtr());
    glUniform1f(SIMPLE_DEPTH_OFFSET_LOCATION, WIRE_DEPTH_OFFSET);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    m_vertexArray->Bind();
    DrawArray();
    m_vertexArray->Unbind();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glUniform1f(SIMPLE_DEPTH_OFFSET_LOCATION, 0.0f);
}

} // namespace orvo::draw
