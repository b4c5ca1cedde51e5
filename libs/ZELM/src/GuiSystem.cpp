// The GL calls of the composite go through glbinding here; the toolkit's own
// OpenGL header lives in detail/GuiRenderer.cpp (the two cannot share a file).
#include <ZELM/src/GuiSystem.h>

#include <ZELM/src/Text.h>
#include <ZELM/src/detail/LoggerProxy.h>
#include <ZELM/src/detail/Toolkit.h>

#include <kbr/FrameBuffer.h>
#include <kbr/ShaderPipeline.h>
#include <kbr/Window.h>
#include <kitbase/Log.h>

#include <CEGUI/CEGUI.h>

#include <glbinding/gl/gl.h>

#include <algorithm>
#include <vector>

namespace zelm {

namespace {

const std::string kProgramName = "ORVO_PROGRAM_COPY_FBO";
const std::string kResourceGroup = "orvo_resource_group";
const std::vector<std::string> kSchemes = {"DarkOrvo.scheme"};
const char* const kIgnoredError = "[WindowManager] Attempt to delete Window that does not exist!";

// GLFW key codes to the toolkit's scan codes. The digit row, the letters and
// the function keys go by one offset each rather than a per-key table: only A
// (30, select-all) is read by a widget, so the other letters' codes matter to
// no one.
unsigned ScanCode(int key)
{
    if (key >= 48 && key <= 57)
        return static_cast<unsigned>(key + 34);
    if (key >= 65 && key <= 90)
        return static_cast<unsigned>(key - 35);
    if (key >= 290 && key <= 304)
        return static_cast<unsigned>(key - 231);
    switch (key) {
    case 256: return 1;
    case 257: return 28;
    case 258: return 15;
    case 259: return 14;
    case 260: return 210;
    case 261: return 211;
    case 262: return 205;
    case 263: return 203;
    case 264: return 208;
    case 265: return 200;
    case 266: return 201;
    case 267: return 209;
    case 268: return 199;
    case 269: return 207;
    case 335: return 156;
    case 340: return 42;
    case 341: return 29;
    case 342: return 56;
    case 344: return 54;
    case 345: return 157;
    case 346: return 184;
    case -1: return 0;
    default: return 151;
    }
}

CEGUI::MouseButton Button(int button)
{
    switch (button) {
    case 0: return CEGUI::LeftButton;
    case 1: return CEGUI::RightButton;
    case 2: return CEGUI::MiddleButton;
    default: return CEGUI::NoButton;
    }
}

} // namespace

GuiSystem::LoggerProxy::~LoggerProxy() = default;

void GuiSystem::LoggerProxy::logEvent(const CEGUI::String& message, CEGUI::LoggingLevel level)
{
    switch (level) {
    case CEGUI::Errors: {
        const std::string text = ToStdString(message);
        // Destroying an item list box always makes the toolkit say this; it
        // is harmless, and it would fill the log of every panel with lists.
        if (text.find(kIgnoredError) == std::string::npos)
            ulog::Fail(text, "CEGUI");
        break;
    }
    case CEGUI::Warnings:
        ulog::Warn(ToStdString(message), "CEGUI");
        break;
    default:
        break;
    }
}

void GuiSystem::LoggerProxy::setLogFilename(const CEGUI::String&, bool) {}

namespace detail {

void InstallLoggerProxy()
{
    // The toolkit's logger is a singleton that outlives every start and stop
    // of the toolkit; a second one would replace it.
    if (!CEGUI::Logger::getSingletonPtr())
        new GuiSystem::LoggerProxy();
}

} // namespace detail

GuiSystem::GuiSystem() = default;

GuiSystem::~GuiSystem()
{
    if (m_window)
        m_window->ObserverRemove(this);
    // Only what this object started: a GUI system that never started leaves
    // alone a toolkit someone else runs (a null-renderer GUI, say).
    if (m_renderer)
        detail::DestroyRendererSystem();
    m_window.reset();
    m_renderer = nullptr;
    m_framebuffer.reset();
}

bool GuiSystem::Initialize(const std::string& resourceDir, std::shared_ptr<kbr::Window> window)
{
    m_window = std::move(window);
    m_window->ObserverRegister(this, 15);

    kbr::ShaderPipeline pipeline;
    pipeline.SetVert("fullscreen_quad.vert");
    pipeline.SetFrag("copy.frag");
    m_programs.AddFromFile(kProgramName, pipeline, {});

    InitializeLogging();
    if (!InitializeCegui(resourceDir))
        return false;

    m_width = static_cast<uint32_t>(m_window->GetWidth());
    m_height = static_cast<uint32_t>(m_window->GetHeight());
    UpdateFramebuffer();
    return true;
}

void GuiSystem::InitializeLogging()
{
    detail::InstallLoggerProxy();
}

bool GuiSystem::InitializeCegui(const std::string& resourceDir)
{
    m_renderer = detail::BootstrapRenderer();
    CEGUI::System& system = CEGUI::System::getSingleton();
    m_context = &system.getDefaultGUIContext();

    auto* provider = static_cast<CEGUI::DefaultResourceProvider*>(system.getResourceProvider());
    provider->setResourceGroupDirectory(kResourceGroup, ToCeguiString(resourceDir));
    CEGUI::ImageManager::setImagesetDefaultResourceGroup(kResourceGroup);
    CEGUI::Scheme::setDefaultResourceGroup(kResourceGroup);
    CEGUI::Font::setDefaultResourceGroup(kResourceGroup);
    CEGUI::WidgetLookManager::setDefaultResourceGroup(kResourceGroup);
    CEGUI::WindowManager::setDefaultResourceGroup(kResourceGroup);
    CEGUI::ScriptModule::setDefaultResourceGroup(kResourceGroup);

    for (const std::string& scheme : kSchemes) {
        try {
            CEGUI::SchemeManager::getSingleton().createFromFile(ToCeguiString(scheme), "");
        } catch (const CEGUI::FileIOException& e) {
            std::string names;
            for (const std::string& name : kSchemes)
                names += (names.empty() ? "" : "', '") + name;
            ulog::Fail("Invalid resource path specified for ORVO.\nScheme files '" + names +
                           "' cannot be found in directory " + resourceDir + "\n\nFile: " +
                           ToStdString(e.getFileName()) + "\nMessage: " + ToStdString(e.getMessage()),
                       "ORVO Gui Control");
            return false;
        }
    }

    m_context->setDefaultFont("InriaSans-9-Normal");
    m_context->setDefaultTooltipType("DarkOrvo/Tooltip");
    detail::RegisterWidgetClasses();

    m_root = CEGUI::WindowManager::getSingleton().createWindow("DefaultWindow", "");
    m_context->setRootWindow(m_root);
    return true;
}

void GuiSystem::UpdateFramebuffer()
{
    const glm::vec2 scale = m_window->GetContentScaling();
    const float width = static_cast<float>(m_width) / scale.x;
    const float height = static_cast<float>(m_height) / scale.y;

    kbr::FrameBuffer::Settings settings;
    settings.width = static_cast<uint32_t>(std::max(1, static_cast<int>(width)));
    settings.height = static_cast<uint32_t>(std::max(1, static_cast<int>(height)));
    settings.multisample = false;
    settings.samples = 4;
    settings.depthKind = 0;
    settings.depthFormat = 33190;
    settings.colorFormats = {kbr::ColorFormat(0, 4)};
    m_framebuffer = kbr::FrameBuffer::Create(settings);
    if (!m_framebuffer)
        return;

    std::shared_ptr<kbr::Texture> texture = m_framebuffer->GetTexture(0);
    texture->Bind();
    texture->SetFiltering(9728);
    texture->Unbind();

    if (width > 0 && height > 0)
        CEGUI::System::getSingleton().notifyDisplaySizeChanged(CEGUI::Sizef(width, height));
}

void GuiSystem::Update(float seconds)
{
    CEGUI::System::getSingleton().injectTimePulse(seconds);
    m_context->injectTimePulse(seconds);
}

bool GuiSystem::IsDirty()
{
    return m_context->isDirty();
}

void GuiSystem::Draw()
{
    using namespace gl;
    if (!m_framebuffer)
        return;
    m_framebuffer->Bind();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);

    // State the renderer's own reset leaves alone; each of these left over
    // from a 3D pass makes the GUI black, blank or textless without a GL error.
    glBlendEquation(GL_FUNC_ADD);
    glBindSampler(0, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_FRAMEBUFFER_SRGB);

    detail::BeginRendering(m_renderer);
    m_context->draw();
    detail::EndRendering(m_renderer);
    // Destroyed windows are freed only here; the toolkit's own frame call
    // would do it, and this draw replaces that call.
    CEGUI::WindowManager::getSingleton().cleanDeadPool();
    glDisable(GL_SCISSOR_TEST);

    m_framebuffer->Unbind();
    m_programs.Use(kProgramName);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    m_framebuffer->BindTextures();
    glViewport(0, 0, static_cast<GLsizei>(m_width), static_cast<GLsizei>(m_height));
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glDisable(GL_BLEND);
}

CEGUI::GUIContext* GuiSystem::GetContext()
{
    return m_context;
}

CEGUI::Window* GuiSystem::GetRoot()
{
    return m_root;
}

void GuiSystem::OnMouseMove(double x, double y)
{
    const glm::vec2 scale = m_window->GetContentScaling();
    const float rx = 1.0f / scale.x;
    const float ry = 1.0f / scale.y;
    m_context->injectMousePosition(static_cast<float>(x * rx), static_cast<float>(y * ry));
}

// The toolkit (0.8.7) keeps one click tracker per real button and indexes
// them by the button it is given: CEGUI::NoButton would write past the end of
// that array. Buttons without a toolkit counterpart are therefore not sent.
void GuiSystem::OnMouseDown(int button, int)
{
    const CEGUI::MouseButton mapped = Button(button);
    if (mapped != CEGUI::NoButton)
        m_context->injectMouseButtonDown(mapped);
}

void GuiSystem::OnMouseUp(int button, int)
{
    const CEGUI::MouseButton mapped = Button(button);
    if (mapped != CEGUI::NoButton)
        m_context->injectMouseButtonUp(mapped);
}

void GuiSystem::OnMouseWheel(double, double yoffset)
{
    m_context->injectMouseWheelChange(static_cast<float>(yoffset));
}

void GuiSystem::OnCharacter(char c)
{
    // The window passes code points up to 255 as their byte; a signed char
    // would make é a negative code point.
    m_context->injectChar(static_cast<unsigned char>(c));
}

void GuiSystem::OnKeyDown(int key, int mods, bool)
{
    if (mods & 2) {
        switch (key) {
        case 67: m_context->injectCopyRequest(); return;
        case 88: m_context->injectCutRequest(); return;
        case 86: m_context->injectPasteRequest(); return;
        default: break;
        }
    }
    m_context->injectKeyDown(static_cast<CEGUI::Key::Scan>(ScanCode(key)));
}

void GuiSystem::OnKeyUp(int key, int)
{
    m_context->injectKeyUp(static_cast<CEGUI::Key::Scan>(ScanCode(key)));
}

void GuiSystem::OnWindowResize(int width, int height)
{
    m_width = static_cast<uint32_t>(std::max(1, width));
    m_height = static_cast<uint32_t>(std::max(1, height));
    UpdateFramebuffer();
}

void GuiSystem::OnContentScale(float, float)
{
    UpdateFramebuffer();
}

} // namespace zelm
