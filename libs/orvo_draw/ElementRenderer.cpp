/*
 * Sets the per-draw OpenGL inputs of the three element programs from a style record, then calls
 * the caller's draw callback. The constructor makes a uniform buffer with room for one material
 * record, and every RenderPoints or RenderFaces call overwrites that record and binds it at
 * binding 4. The same uniform locations 12 to 15 mean different inputs in different programs.
 * Render sends each program name to a virtual hook; the hooks do nothing here.
 */
#include <orvo_draw/ElementRenderer.h>

#include <orvo_draw/detail/ShaderPrograms.h>

#include <kbr/ProgramList.h>
#include <kbr/Texture.h>

#include <glbinding/gl/gl.h>

namespace orvo::draw {

using namespace gl;

namespace {

// Uniform locations and bindings the element programs declare.
const GLint LOCATION_12 = 12;
const GLint LOCATION_13 = 13;
const GLint LOCATION_14 = 14;
const GLint LOCATION_15 = 15;
const GLuint MATERIAL_BINDING = 4;

// glUniform1ui takes only integers, so each flag goes to the shader as 1 or 0.
GLuint AsUint(bool value)
{
    return value ? 1u : 0u;
}

// Puts the polygon mode back to fill when the faces draw ends, however it ends.
struct FillModeRestorer
{
    // Sets fill mode whether or not the draw turned on wireframe, so the next draw never starts in
    // line mode.
    ~FillModeRestorer() { glPolygonMode(GL_FRONT_AND_BACK, GL_FILL); }
};

} // namespace

ElementRenderer::ElementRenderer()
    : m_materialBuffer(std::make_unique<kbr::UniformBuffer<shader::Material>>())
{
    // One record is enough because each draw rewrites record 0 before it draws.
    m_materialBuffer->Resize(1);
}

ElementRenderer::~ElementRenderer() = default;

// Default hooks draw nothing; a derived renderer overrides the ones it needs.
void ElementRenderer::OnRenderPoints()
{
}

void ElementRenderer::OnRenderFaces()
{
}

void ElementRenderer::OnRenderNormals()
{
}

void ElementRenderer::LoadRequiredShaderPrograms(kbr::ProgramList* list)
{
    programs::RegisterProgram(list, programs::GEOM_POINTS, programs::GEOM_POINTS_FILES);
    programs::RegisterProgram(list, programs::GEOM_FACES, programs::GEOM_FACES_FILES);
    programs::RegisterProgram(list, programs::GEOM_NORMALS, programs::GEOM_NORMALS_FILES);
}

void ElementRenderer::Render(const std::string& program)
{
    // Exact, case-sensitive string comparison; a name that is not one of the three element
    // programs falls through and does nothing.
    if (program == programs::GEOM_POINTS)
        OnRenderPoints();
    else if (program == programs::GEOM_NORMALS)
        OnRenderNormals();
    else if (program == programs::GEOM_FACES)
        OnRenderFaces();
}

void ElementRenderer::BindMaterialBuffer() const
{
    // A buffer with no OpenGL name (id 0) is not bound at all, so binding 4 keeps whatever buffer
    // it had before.
    if (m_materialBuffer->GetID() != 0)
        glBindBufferBase(GL_UNIFORM_BUFFER, MATERIAL_BINDING, m_materialBuffer->GetID());
}

void ElementRenderer::RenderPoints(const PointsStyle& style, std::function<void()> draw)
{
    // In the points program, 12 is the back-face flag, 13 the colour source and 14 the matcap
    // flag.
    glUniform1ui(LOCATION_12, AsUint(style.cullBackFacing));
    glUniform1ui(LOCATION_13, style.colorSource);
    glUniform1ui(LOCATION_14, AsUint(style.useMatcap));
    // The matcap goes to unit 0 only when the flag and the texture are both set; if the flag is
    // set with no texture, unit 0 keeps whatever was bound before.
    if (style.useMatcap && style.matcapTexture)
        style.matcapTexture->Bind(0);
    m_materialBuffer->SetData(style.material, 0);
    BindMaterialBuffer();
    // GL refuses sizes below 1 (and keeps the previous one); a style is
    // outside input.
    glPointSize(style.pointSize >= 1.0f ? style.pointSize : 1.0f);
    draw();
}

void ElementRenderer::RenderFaces(const FacesStyle& style, std::function<void()> draw)
{
    BindMaterialBuffer();
    // Source 6 is the colour texture (unit 0). The normal map uses unit 1 and the matcap unit 2,
    // so all three can be bound for one draw.
    if (style.colorSource == 6 && style.colorTexture)
        style.colorTexture->Bind(0);
    if (style.normalSource == FacesStyle::NORMAL_MAP && style.normalTexture)
        style.normalTexture->Bind(1);
    glUniform1ui(LOCATION_15, AsUint(style.useMatcap));
    if (style.useMatcap && style.matcapTexture)
        style.matcapTexture->Bind(2);
    m_materialBuffer->SetData(style.material, 0);
    glUniform1ui(LOCATION_12, AsUint(style.cullBackFacing));
    glUniform1ui(LOCATION_13, style.colorSource);
    glUniform1ui(LOCATION_14, static_cast<GLuint>(style.normalSource));
    // Made before the wireframe switch, so its destructor runs after draw, also during unwinding.
    FillModeRestorer restorer;
    if (style.wireframe)
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    draw();
}

void ElementRenderer::RenderNormals(const NormalsStyle& style, std::function<void()> draw)
{
    // In the normals program, location 12 takes the line length as a float and 13 takes the colour
    // as a vec3.
    glUniform1f(LOCATION_12, style.length);
    glUniform3fv(LOCATION_13, 1, style.color.GetPtr());
    // Line width is set to 1 for every normals draw, so a width left by other GL code does not
    // carry over.
    glLineWidth(1.0f);
    draw();
}

} // namespace orvo::draw
