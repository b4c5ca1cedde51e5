/*
 * Reads and writes the billboard style record and draws a texture on the built-in z=0 plane. The
 * record follows the base Style record with its own version and one filter byte, and reading stops
 * at the first refusal. OnRenderFaces builds an unlit FacesStyle that takes its colour from unit
 * 0. It swaps the texture's filters for the style's choice, draws through RenderFaces, then
 * rebinds the texture and puts its filters back.
 */
#include <orvo_draw/renderers/BillboardRenderer.h>

#include <orvo_draw/PrimitiveDatabase.h>
#include <orvo_draw/RawStream.h>
#include <orvo_draw/detail/ShaderContract.h>
#include <orvo_draw/detail/StyleFields.h>

#include <kbr/Texture.h>

#include <glbinding/gl/gl.h>

namespace orvo::draw {

using namespace gl;

namespace {

// Written by WriteToStream and the version ReadVersion is asked to accept.
const uint32_t BILLBOARD_STYLE_VERSION = 0;
using detail::INSTANCED_LOCATION;
// The colour source that samples the colour texture at unit 0.
const uint32_t COLOR_TEXTURE_SOURCE = 6;

} // namespace

BillboardStyle::BillboardStyle() = default;
BillboardStyle::BillboardStyle(const BillboardStyle& other) = default;
BillboardStyle& BillboardStyle::operator=(const BillboardStyle& other) = default;
BillboardStyle::~BillboardStyle() = default;

bool BillboardStyle::ReadFromStream(std::istream& in)
{
    // The base record comes first, so the stream is positioned at the body only if the base read
    // succeeded.
    if (!Style::ReadFromStream(in))
        return false;
    if (!detail::BodyVersionAccepted(ReadVersion(in, BILLBOARD_STYLE_VERSION), "BillboardStyle"))
        return false;
    // On a short stream nearestFilter keeps its old value, and BodyComplete reports the cut.
    detail::ReadField(in, nearestFilter);
    return detail::BodyComplete(in, "BillboardStyle");
}

void BillboardStyle::WriteToStream(std::ostream& out)
{
    Style::WriteToStream(out);
    std_ext::Write(out, BILLBOARD_STYLE_VERSION);
    detail::WriteBool(out, nearestFilter);
}

BillboardRenderer::BillboardRenderer() = default;

BillboardRenderer::BillboardRenderer(const std::shared_ptr<kbr::Texture2D>& texture)
    : m_texture(texture)
{
}

BillboardRenderer::BillboardRenderer(const std::string& path)
    : m_texture(kbr::Texture2D::CreateFromFile(path, false))
{
}

BillboardRenderer::~BillboardRenderer() = default;

bool BillboardRenderer::IsCompatibileWithStyle(const Style* style)
{
    return dynamic_cast<const BillboardStyle*>(style) != nullptr;
}

void BillboardRenderer::SetTexture(const std::shared_ptr<kbr::Texture2D>& texture)
{
    m_texture = texture;
}

std::shared_ptr<kbr::Texture2D> BillboardRenderer::GetTexture() const
{
    return m_texture;
}

void BillboardRenderer::OnRenderFaces()
{
    // A style of any other type draws nothing.
    const auto* style = dynamic_cast<const BillboardStyle*>(m_currentStyle);
    if (!style)
        return;
    FacesStyle faces;
    faces.material.useLighting = false;
    faces.colorSource = COLOR_TEXTURE_SOURCE;
    faces.colorTexture = m_texture;
    glUniform1ui(INSTANCED_LOCATION, 0u);
    if (m_texture)
        m_texture->Bind(0);
    // Texture queries and parameter calls act on the active unit, so unit 0 is selected whether or
    // not a texture was bound.
    glActiveTexture(GL_TEXTURE0);
    // Without any texture on unit 0 there are no filters to set (the core
    // profile has no default texture object to take them).
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLint magnification = 0, minification = 0;
    if (bound != 0)
    {
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magnification);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minification);
        // One filter for both magnification and minification: nearestFilter true gives GL_NEAREST,
        // false gives GL_LINEAR, so no mipmap level is sampled.
        const GLint filter = static_cast<GLint>(style->nearestFilter ? GL_NEAREST : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    }
    RenderFaces(faces, []() { PrimitiveDatabase::GetSingleton().Draw(GeometryName::PlaneZ); });
    if (bound != 0)
    {
        // Unit 0 and the saved texture are selected again in case the draw changed them, so the
        // saved filters go back onto that same texture.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magnification);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minification);
    }
}

} // namespace orvo::draw
