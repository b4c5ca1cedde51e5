/*
 * Gives every Renderer hook an empty body, so a derived renderer overrides only the passes it
 * draws; GetScene returns the scene pointer the render system sets before its calls.
 */
#include <orvo_draw/Renderer.h>

namespace orvo::draw {

Renderer::Renderer() = default;
Renderer::Renderer(const Renderer& other) = default;
Renderer& Renderer::operator=(const Renderer& other) = default;
Renderer::~Renderer() = default;

void Renderer::LoadRequiredShaderPrograms(kbr::ProgramList*)
{
}

void Renderer::Render(const std::string&)
{
}

void Renderer::OnRenderSimple()
{
}

void Renderer::Render2D(const std::string&)
{
}

void Renderer::OnRenderSimple2D()
{
}

void Renderer::FillTextRenderer(TextRenderer*)
{
}

const Scene* Renderer::GetScene() const
{
    return m_currentScene;
}

} // namespace orvo::draw
