// The only file that includes the toolkit's OpenGL 3 renderer header.
#include <ZELM/src/detail/Toolkit.h>

#include <CEGUI/RendererModules/OpenGL/GL3Renderer.h>

namespace zelm::detail {

CEGUI::OpenGL3Renderer* BootstrapRenderer()
{
    CEGUI::OpenGL3Renderer& renderer = CEGUI::OpenGL3Renderer::bootstrapSystem();
    // The GUI is drawn right after the 3D passes, which leave their own
    // texture unit, vertex array, buffers, depth and culling state behind.
    renderer.enableExtraStateSettings(true);
    return &renderer;
}

void BeginRendering(CEGUI::OpenGL3Renderer* renderer)
{
    renderer->beginRendering();
}

void EndRendering(CEGUI::OpenGL3Renderer* renderer)
{
    renderer->endRendering();
}

void DestroyRendererSystem()
{
    CEGUI::OpenGL3Renderer::destroySystem();
}

} // namespace zelm::detail
