// The engine's drawing: the render order, the view-area borders with their
// own small program, and the driver check. The GL calls go through glbinding.
#include <orvo/core/Engine.h>

#include <orvo/core/GeneralOptions.h>
#include <orvo/core/Gadget.h>
#include <orvo/core/GadgetManager.h>
#include <orvo/core/OrvoLogger.h>
#include <orvo/core/ViewControl.h>
#include <orvo/core/Viewarea.h>
#include <orvo/core/detail/Native.h>

#include <orvo_draw/RenderSystem.h>
#include <orvo_draw/Scene.h>
#include <orvo_draw/TextRenderer.h>

#include <kbr/ArrayObject.h>
#include <kbr/ProgramList.h>
#include <kbr/Queries.h>
#include <kbr/ShaderPipeline.h>
#include <kbr/Window.h>
#include <kitbase/Log.h>

#include <glbinding/gl/gl.h>

#include <filesystem>

namespace orvo {

using namespace gl;

namespace {

// The key the line program is stored under by LoadLinePrograms and selected by in DrawBorders;
// both must use this same name.
const char* const LINE_SHADER = "LINE_SHADER";
// CheckGpuVersion warns when the current OpenGL version compares below 4.6.0.
const utils::Version RECOMMENDED_GL_VERSION(4, 6, 0);
// Compared with the driver's vendor string by exact equality, so any other spelling counts as
// unsupported.
const char* const SUPPORTED_VENDOR = "NVIDIA Corporation";
// Built when the library is loaded, through the geometry-data library's
// constructors, which the loader has initialised by then.
const tesk::Color3f BORDER_COLOR(tesk::Color3b(26, 26, 26));

// Formats a version as "major.minor.patch", for example 4, 6, 0 gives "4.6.0" in the warning text.
std::string VersionText(const utils::Version& version)
{
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
}

} // namespace

void detail::SetViewport(int width, int height)
{
    glViewport(0, 0, width, height);
}

void Engine::LoadLinePrograms()
{
    // The list is cleared first, so calling this again replaces the line program instead of adding
    // a second one.
    state.linePrograms->ClearAll();
    kbr::ShaderPipeline pipeline;
    pipeline.SetVert("core/lines.vert");
    pipeline.SetFrag("core/lines.frag");
    state.linePrograms->AddFromFile(LINE_SHADER, pipeline, {});
}

// Each view area becomes four line segments of two 2D points, so 16 floats per area. The look's x
// and z components are used as the 2D x and y.
std::vector<float> Engine::BuildBorderVertices(const std::vector<ViewareaLook>& looks)
{
    std::vector<float> vertices;
    vertices.reserve(looks.size() * 16);
    for (const ViewareaLook& look : looks) {
        // Relative parts only: the lines are drawn in window fractions.
        const float x = look.position.x;
        const float y = look.position.z;
        const float w = look.size.x;
        const float h = look.size.z;
        // Bottom, left, top, right edges. For x=0, y=0, w=0.5, h=1 this gives (0,0)-(0.5,0),
        // (0,0)-(0,1), (0,1)-(0.5,1), (0.5,0)-(0.5,1).
        const float segments[16] = {x, y,     x + w, y,     x, y,     x,     y + h,
                                    x, y + h, x + w, y + h, x + w, y, x + w, y + h};
        vertices.insert(vertices.end(), segments, segments + 16);
    }
    return vertices;
}

std::shared_ptr<kbr::ArrayObject> Engine::BuildBorderLines(const std::vector<ViewareaLook>& looks)
{
    const std::vector<float> vertices = BuildBorderVertices(looks);
    // The vertex count is floats divided by two. For example, two areas give 32 floats and 16
    // vertices.
    std::shared_ptr<kbr::ArrayObject> lines = kbr::ArrayObject::Create(vertices.size() / 2);
    lines->Bind();
    // The points go to attribute location 0 while the array object is bound; the line program
    // reads its position there.
    lines->AddBufferBinding2f(0, vertices.data());
    lines->Unbind();
    return lines;
}

void Engine::DrawBorders()
{
    // Resets the viewport to the whole window, because the border coordinates span the window
    // rather than one area.
    glViewport(0, 0, state.window->GetWidth(), state.window->GetHeight());
    // Depth testing is off so that the borders are never hidden behind scene geometry.
    glDisable(GL_DEPTH_TEST);
    state.linePrograms->Use(LINE_SHADER);
    // The border colour goes to uniform location 0 of the line program, which must be in use
    // first.
    glUniform3fv(0, 1, BORDER_COLOR.GetPtr());
    // The borders go to the default framebuffer, the one shown by SwapBuffers.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glLineWidth(1.0f);
    state.borderLines->Bind();
    state.borderLines->DrawVertices(kbr::DrawMode::LINES);
    state.borderLines->Unbind();
}

void Engine::Render()
{
    // Cleared before drawing, so a refresh requested while this frame draws stays set for the next
    // frame.
    m_refreshPending = false;
    ViewControl& viewControl = *state.viewControl;
    draw::TextRenderer* text = viewControl.renderSystem->GetTextRenderer();
    // A copy of the shared pointers: the areas stay alive and the loop stays valid even if the
    // view control's list changes during the gadget calls.
    const std::vector<std::shared_ptr<Viewarea>> areas = viewControl.viewareas;
    for (const std::shared_ptr<Viewarea>& area : areas) {
        text->SetSceneContext(area->gadgetManager->scene);
        area->gadgetManager->ForEach([text](Gadget& gadget) {
            // Text properties are reset for each gadget, so one gadget's settings never carry over
            // to the next.
            text->ResetProperties();
            gadget.RenderTexts(*text);
        });
    }
    text->SetSceneContext(nullptr);

    // Order matters: scenes with the gadget texts, then the GUI, then the borders over the GUI,
    // then a text-only pass with the logger output on top.
    viewControl.renderSystem->Render(draw::RenderLoad::Everything);
    state.guiSystem.Draw();
    DrawBorders();

    text = viewControl.renderSystem->GetTextRenderer();
    text->ResetProperties();
    // The logger writes into the window scene rather than an area's scene, so its text covers the
    // whole window.
    text->SetSceneContext(viewControl.windowScene);
    state.logger->Render(text);
    text->SetSceneContext(nullptr);
    viewControl.renderSystem->Render(draw::RenderLoad::TextOnly);

    state.window->SwapBuffers();
    // Errors are checked once per frame, after the swap, so any GL error raised during the frame
    // is reported here with no detail of which call raised it.
    const std::string error = kbr::GetError();
    if (!error.empty())
        ulog::Fail("OpenGL error " + error, "orvo::Engine::Render");
}

void Engine::CheckGpuVersion()
{
    std::string message;
    const std::string vendor = kbr::GetOpenGlVendor();
    if (vendor != SUPPORTED_VENDOR)
        message += "Graphics card vendor is not supported. Errors may occur.";
    if (kbr::GetCurrentOpenGlVersion() < RECOMMENDED_GL_VERSION)
        message += "OpenGl version on your system is lower then the recommended version " +
                   VersionText(RECOMMENDED_GL_VERSION) + ".";
    // No warning and no dialog when both the vendor and the version checks pass.
    if (message.empty())
        return;
    message += "\n\nDetected:\n" + vendor + "\n" + kbr::GetOpenGlRenderer() + "\nOpenGl version " +
               kbr::GetOpenGlVersion();
    ulog::Warn(message, "orvo::Engine::CheckGpuVersion");

    // The error_code overloads do not throw. When the check itself fails, exists gives false and
    // the dialog is shown.
    std::error_code error;
    const std::string optionsPath = state.generalOptions->GetPath();
    // A missing path and a directory both count as no options stored yet.
    if (!std::filesystem::exists(optionsPath, error) || std::filesystem::is_directory(optionsPath, error))
        detail::ShowMessageBox(detail::MessageBoxKind::WARNING_BOX, "ORVO GPU Warning", message);
}

} // namespace orvo
