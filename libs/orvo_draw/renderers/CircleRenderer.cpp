/*
 * Keeps three parallel lists of centre, radius and colour. Every edit appends to all three or
 * clears all three, so index i always describes one circle, and marks the renderer dirty. Render2D
 * acts only in the circle program's pass. It rebuilds the vertex array once after any change and
 * draws one point per circle.
 */
#include <orvo_draw/renderers/CircleRenderer.h>

#include <orvo_draw/detail/ShaderPrograms.h>

#include <kbr/ArrayObject.h>

namespace orvo::draw {

CircleRenderer::CircleRenderer() = default;
CircleRenderer::~CircleRenderer() = default;

bool CircleRenderer::IsCompatibileWithStyle(const Style* style)
{
    return dynamic_cast<const CircleStyle*>(style) != nullptr;
}

void CircleRenderer::LoadRequiredShaderPrograms(kbr::ProgramList* programs)
{
    // Includes the circle geometry stage; later calls find the name registered and do nothing.
    programs::RegisterProgram(programs, programs::CIRCLE, programs::CIRCLE_FILES);
}

void CircleRenderer::AddCircle(const geom::TSphere<2, float>& circle, const tesk::Color3f& colour)
{
    m_centres.push_back(circle.center);
    m_radii.push_back(circle.radius);
    m_colours.push_back(colour);
    m_dirty = true;
}

void CircleRenderer::AddCircles(const std::vector<glm::vec2>& centres, float radius, const tesk::Color3f& colour)
{
    m_centres.insert(m_centres.end(), centres.begin(), centres.end());
    // The radius and colour are repeated once per centre to keep the lists equal in length, e.g.
    // three centres with radius 2 add three entries of 2.
    m_radii.insert(m_radii.end(), centres.size(), radius);
    m_colours.insert(m_colours.end(), centres.size(), colour);
    m_dirty = true;
}

void CircleRenderer::SetCircles(const std::vector<glm::vec2>& centres, float radius, const tesk::Color3f& colour)
{
    // Clearing first makes the result hold only the new centres.
    ClearCircles();
    AddCircles(centres, radius, colour);
}

void CircleRenderer::ClearCircles()
{
    m_centres.clear();
    m_radii.clear();
    m_colours.clear();
    m_dirty = true;
}

void CircleRenderer::ResetArrayObject()
{
    if (m_centres.empty()) {
        m_arrayObject.reset();
        return;
    }
    // If creation yields nothing, m_arrayObject is emptied too and drawing stops until the next
    // edit, since Render2D has already cleared the dirty flag.
    auto array = kbr::ArrayObject::Create(m_centres.size());
    m_arrayObject = array;
    if (!array)
        return;
    array->Bind();
    // Attribute locations 0, 1 and 2 carry centre, radius and colour to the circle shaders.
    array->AddBufferBinding2f(0, m_centres.data());
    array->AddBufferBinding1f(1, m_radii.data());
    array->AddBufferBinding3f(2, m_colours.data());
}

void CircleRenderer::Render2D(const std::string& program)
{
    // Other passes' names are ignored, by exact comparison.
    if (program != programs::CIRCLE)
        return;
    if (m_dirty) {
        ResetArrayObject();
        m_dirty = false;
    }
    if (!m_arrayObject)
        return;
    m_arrayObject->Bind();
    m_arrayObject->DrawVertices(kbr::DrawMode::POINTS);
}

} // namespace orvo::draw
