#pragma once

// What the GUI system does with the toolkit that tests on the toolkit's null
// renderer need too, and the calls that must stay in the one source file that
// includes the toolkit's OpenGL renderer header (it pulls in GLEW, which cannot
// share a file with glbinding).

#include <zelm/zelm_export.h>

namespace CEGUI {
class OpenGL3Renderer;
}

namespace zelm::detail {

// Registers the widget classes under their type names and points the scheme's
// mappings and the toolkit's own types at them. After the scheme is loaded.
ZELM_EXPORT void RegisterWidgetClasses();

// Makes a GuiSystem::LoggerProxy the toolkit's logger unless one is already.
ZELM_EXPORT void InstallLoggerProxy();

// The toolkit on its OpenGL 3 renderer, sized by the current viewport, with the
// renderer resetting the GL state it depends on around each rendering.
CEGUI::OpenGL3Renderer* BootstrapRenderer();
void BeginRendering(CEGUI::OpenGL3Renderer* renderer);
void EndRendering(CEGUI::OpenGL3Renderer* renderer);
void DestroyRendererSystem();

} // namespace zelm::detail
