#pragma once

#include <orvo_draw/orvo_draw_export.h>

#include <string>

namespace kbr {
class ProgramList;
}

namespace orvo::draw {

class RenderSystem;
class Scene;
class TextRenderer;
struct Style;

// The abstract drawable: GPU data of one thing, drawn when the render system
// offers it a program by name. A renderer accepts only the style family it
// understands. Owned through std::shared_ptr made for the concrete type
// (hence no virtual destructor here; derived renderers declare theirs) and
// shared by the scene instances that draw it. Render thread only.
class ORVO_DRAW_EXPORT Renderer
{
public:
    Renderer();
    Renderer(const Renderer& other);
    Renderer& operator=(const Renderer& other);

    virtual bool IsCompatibileWithStyle(const Style* style) = 0;

protected:
    // Deleting through a Renderer pointer would skip the derived destructor.
    ~Renderer();

    // Adds each missing program of this renderer by name (only when
    // kbr::ProgramList::Exist is false).
    virtual void LoadRequiredShaderPrograms(kbr::ProgramList* programs);
    // Called in the 3D passes for every program name except "VIS_SIMPLE_COLOR"
    // and "VIS_TEXT_RENDER", with that program current and the model matrix
    // set; a name the renderer does not know must draw nothing.
    virtual void Render(const std::string& program);
    // The 3D passes of "VIS_SIMPLE_COLOR".
    virtual void OnRenderSimple();
    virtual void Render2D(const std::string& program);
    virtual void OnRenderSimple2D();
    // After each 2D call, with the render system's text renderer.
    virtual void FillTextRenderer(TextRenderer* text);

    // The scene being drawn; meaningful only inside the render system's calls.
    const Scene* GetScene() const;

    // Set by the render system before each draw and text call to the
    // instance's style; the renderer casts it to its own style type.
    const Style* m_currentStyle = nullptr;
    const Scene* m_currentScene = nullptr;

    friend class RenderSystem;
};

} // namespace orvo::draw
