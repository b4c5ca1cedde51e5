/*
 * Drives one frame of deferred rendering for a list of scenes, first into offscreen targets and
 * then into the caller's framebuffer. Each frame clears the G-buffer and uploads per-scene camera
 * and scene data into uniform buffers. If shadowing is on, it renders layer 0 into a shadow map.
 * Then, for each occupied layer and each registered program, it asks every scene's renderers to
 * draw. A second sweep with flat records (identity view, pixel orthographic projection) draws 2D
 * content and queues text. Outside GBufferOnly mode, a lighting pass resolves the G-buffer through
 * AVG_MSAA, and optionally FXAA, into the framebuffer that was bound when Render began.
 */
#include <orvo_draw/RenderSystem.h>

#include <orvo_draw/PrimitiveDatabase.h>
#include <orvo_draw/Renderer.h>
#include <orvo_draw/Scene.h>
#include <orvo_draw/Style.h>
#include <orvo_draw/detail/ShaderPrograms.h>

#include <kbr/ArrayObject.h>
#include <kbr/FrameBuffer.h>
#include <kbr/ProgramList.h>
#include <kbr/Texture.h>
#include <kitbase/Log.h>

#include <glbinding/gl/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace orvo::draw {

using namespace gl;

namespace {

// This equals RECORDS, so AddLight's cap matches the light buffer's size.
const uint32_t MAX_LIGHTS = 16;
// Each uniform buffer is sized to this many records, and m_scenes reserves the same count. Camera
// and scene-data records are written at the scene's index.
const uint32_t RECORDS = 16;

// These binding points must match the uniform block bindings in the programs.
const GLuint CAMERA_BINDING = 1;
const GLuint SCENE_DATA_BINDING = 2;
const GLuint LIGHT_BINDING = 3;

// Fixed uniform locations shared by the scene programs, set without looking anything up per
// program.
const GLint SHADOW_PASS_LOCATION = 0;
const GLint SHADOW_MODE_LOCATION = 1;
const GLint MODEL_LOCATION = 2;
const GLint SCENE_INDEX_LOCATION = 6;
const GLint INSTANCING_LOCATION = 7;
const GLint COLOUR_MODE_LOCATION = 12;
const GLint COLOUR_LOCATION = 13;
// Wireframes pull themselves forward through it; the guides lie where they are.
const GLint DEPTH_OFFSET_LOCATION = 14;
// This shares location 12 with COLOUR_MODE_LOCATION. The source size is set only for the
// full-screen buffer programs, and the colour mode only for scene programs.
const GLint SOURCE_SIZE_LOCATION = 12;

// Ends a scene's light index list in SceneData.
const uint32_t NO_MORE_LIGHTS = 0xFFFFFFFFu;

// Eleven lines each way on z = 0, from -5 to 5: i = 0 gives the line y = -5 and the line x = -5.
// Four vertices per step, so 11 × 4 = 44 vertices or 22 segments. RenderGrid scales them by the
// grid units.
std::array<glm::vec3, 44> GridVertices()
{
    std::array<glm::vec3, 44> vertices;
    for (int i = 0; i <= 10; ++i)
    {
        const float t = static_cast<float>(i - 5);
        vertices[4 * i + 0] = glm::vec3(-5.0f, t, 0.0f);
        vertices[4 * i + 1] = glm::vec3(5.0f, t, 0.0f);
        vertices[4 * i + 2] = glm::vec3(t, -5.0f, 0.0f);
        vertices[4 * i + 3] = glm::vec3(t, 5.0f, 0.0f);
    }
    return vertices;
}

std::shared_ptr<kbr::Texture2D> GBufferOnlyTexture(const std::shared_ptr<kbr::FrameBuffer>& gBuffer,
                                                   bool visualization, std::size_t index, const std::string& what,
                                                   const std::string& source)
{
    // The G-buffer's textures are handed out only in GBufferOnly mode. In visualization mode the
    // request is reported and null is returned, and a missing G-buffer also yields null.
    if (visualization)
    {
        ulog::Fail("Can not obtain " + what +
                       ". Render system must not be in 'visualization' mode to use this feature.",
                   source);
        return nullptr;
    }
    return gBuffer ? gBuffer->GetTexture2D(index) : nullptr;
}

} // namespace

RenderSystem::RenderSystem(const glm::uvec2& framebufferSize, Mode mode)
    : RenderSystem(framebufferSize, nullptr, mode)
{
}

RenderSystem::RenderSystem(const glm::uvec2& framebufferSize, const std::shared_ptr<kbr::ProgramList>& programs,
                           Mode mode)
    : m_mode(mode)
    , m_backgroundColor(tesk::Color3b(tesk::palette::WHITE))
{
    // A given program list is shared with the caller; otherwise the system makes its own.
    m_programs = programs ? programs : std::make_shared<kbr::ProgramList>();
    m_cameraBuffer.Resize(RECORDS);
    m_lightBuffer.Resize(RECORDS);
    m_sceneDataBuffer.Resize(RECORDS);
    m_scenes.reserve(RECORDS);

    const auto vertices = GridVertices();
    m_grid = kbr::ArrayObject::Create(vertices.size());
    m_grid->SetDrawMode(kbr::DrawMode::LINES);
    m_grid->Bind();
    m_grid->AddBufferBinding3f(0, vertices.data());
    m_grid->Unbind();

    // Each dimension is clamped to at least 1 so no target is created empty: (0, 600) becomes (1,
    // 600).
    m_framebufferSize = glm::max(framebufferSize, glm::uvec2(1));
    ResetFrameBuffers();
}

RenderSystem::~RenderSystem() = default;

void RenderSystem::SetShaderBuildDirectory(const std::string& directory)
{
    kbr::SetShaderBuildDirectory(directory);
}

void RenderSystem::SetFramebufferSize(const glm::uvec2& size)
{
    m_framebufferSize = glm::max(size, glm::uvec2(1));
    ResetFrameBuffers();
}

glm::uvec2 RenderSystem::GetFrameBufferSize()
{
    return m_framebufferSize;
}

void RenderSystem::SetBackgroundColor(const tesk::Color3f& colour)
{
    // Kept as bytes because InitDeferredRendering writes it into an integer colour attachment.
    m_backgroundColor = tesk::Color3b(colour);
}

TextRenderer* RenderSystem::GetTextRenderer()
{
    return &m_textRenderer;
}

void RenderSystem::ResetFrameBuffers()
{
    const uint32_t samples = programs::GetSampleCount(m_antiAliasing);
    const bool visualization = m_mode != GBufferOnly;

    kbr::FrameBuffer::Settings gBuffer;
    gBuffer.width = m_framebufferSize.x;
    gBuffer.height = m_framebufferSize.y;
    // One sample needs no multisample storage: plain textures are rasterised
    // at pixel centres and cost a quarter of what a driver that rounds one
    // sample up to four would store and shade.
    gBuffer.multisample = visualization && samples > 1;
    gBuffer.samples = samples;
    gBuffer.depthKind = 1;
    gBuffer.depthFormat = static_cast<uint32_t>(GL_DEPTH_COMPONENT24);
    // Five colour attachments, in the order the getters index them: positions and shininess,
    // normals and specular, colours and lighting, label, shadow mask.
    gBuffer.colorFormats = {kbr::ColorFormat(11, 4), kbr::ColorFormat(11, 4), kbr::ColorFormat(4, 4),
                            kbr::ColorFormat(8, 1), kbr::ColorFormat(0, 1)};
    m_gBuffer = kbr::FrameBuffer::Create(gBuffer);

    // GBufferOnly mode stops here: the lighting and FXAA targets exist only for visualization.
    if (!visualization)
        return;
    kbr::FrameBuffer::Settings lighting;
    lighting.width = m_framebufferSize.x;
    lighting.height = m_framebufferSize.y;
    // The lighting target keeps the G-buffer's sample count; the AVG_MSAA pass later reads it as a
    // source.
    lighting.multisample = samples > 1;
    lighting.samples = samples;
    lighting.depthKind = 0;
    lighting.colorFormats = {kbr::ColorFormat(0, 3)};
    m_lightingTarget = kbr::FrameBuffer::Create(lighting);

    // A target left over from an earlier FXAA setting stays allocated, but Render uses it only
    // while the method is FXAA.
    if (m_antiAliasing == AntiAliasing::FXAA)
    {
        kbr::FrameBuffer::Settings fxaa = lighting;
        fxaa.multisample = false;
        fxaa.samples = 1;
        m_fxaaTarget = kbr::FrameBuffer::Create(fxaa);
        // FXAA samples between pixels and near the border: filtered, never wrapped.
        if (m_fxaaTarget)
            if (auto texture = m_fxaaTarget->GetTexture2D(0))
                texture->SetWrapping(static_cast<int>(GL_CLAMP_TO_EDGE));
    }
}

void RenderSystem::LoadShaders()
{
    // DEFERRED and AVG_MSAA are built with the sample count of this method, which is why
    // SetAntiAliasingMethod reloads every program. Every renderer in every scene registers its
    // programs first, then the text renderer, then the four system programs.
    const AntiAliasing method = m_antiAliasing;
    for (const auto& scene : m_scenes)
        for (const auto& instance : scene->GetInstances())
            if (instance.renderer)
                instance.renderer->LoadRequiredShaderPrograms(m_programs.get());
    m_textRenderer.LoadShaderPrograms(m_programs.get());
    programs::RegisterProgram(m_programs.get(), programs::SIMPLE_COLOR, programs::SIMPLE_COLOR_FILES);
    programs::RegisterProgram(m_programs.get(), programs::DEFERRED, programs::DEFERRED_FILES,
                              programs::SampleCountReplacements(method));
    programs::RegisterProgram(m_programs.get(), programs::AVG_MSAA, programs::AVG_MSAA_FILES,
                              programs::SampleCountReplacements(method));
    programs::RegisterProgram(m_programs.get(), programs::FXAA, programs::FXAA_FILES);
}

void RenderSystem::ReloadShaders()
{
    // Clearing first makes LoadShaders rebuild the renderers' programs as well as the system's.
    m_programs->ClearAll();
    LoadShaders();
}

void RenderSystem::SetAntiAliasingMethod(AntiAliasing method)
{
    // The early return avoids rebuilding targets and recompiling programs when nothing changes.
    // Otherwise the targets are rebuilt first and the programs after.
    if (method == m_antiAliasing)
        return;
    m_antiAliasing = method;
    ResetFrameBuffers();
    m_programs->ClearAll();
    LoadShaders();
}

AntiAliasing RenderSystem::GetAntiAliasingMethod()
{
    return m_antiAliasing;
}

uint8_t RenderSystem::GetAxisLayer() const
{
    return m_axisLayer;
}

void RenderSystem::SetAxisLayer(uint8_t layer)
{
    m_axisLayer = layer;
}

uint8_t RenderSystem::GetGroundLayer() const
{
    return m_groundLayer;
}

void RenderSystem::SetGroundLayer(uint8_t layer)
{
    m_groundLayer = layer;
}

void RenderSystem::EnableShadowing(const glm::uvec2& shadowMapSize, bool litOutside)
{
    // 1 means lit outside the map and 2 means dark; PrepareSceneForRender passes the value to
    // every program through SHADOW_MODE_LOCATION.
    m_shadowMode = litOutside ? 1 : 2;
    kbr::FrameBuffer::Settings settings;
    settings.width = shadowMapSize.x;
    settings.height = shadowMapSize.y;
    settings.multisample = false;
    settings.samples = 4;
    settings.depthKind = 2;
    settings.depthFormat = static_cast<uint32_t>(GL_DEPTH_COMPONENT32F);
    m_shadowMapTarget = kbr::FrameBuffer::Create(settings);
    // m_shadowMode is already set, but Render and GetShadowmapTex also require the target, so a
    // failed creation only skips the shadow pass.
    if (!m_shadowMapTarget)
        return;
    if (auto depth = m_shadowMapTarget->GetDepthTexture2D())
    {
        // A lookup outside the map reads the border. White gives depth 1, the far plane, and black
        // gives 0, matching litOutside.
        const tesk::Color4f border(litOutside ? tesk::palette::WHITE : tesk::palette::BLACK);
        const float values[4] = {border.r, border.g, border.b, border.a};
        depth->Bind();
        depth->SetFiltering(static_cast<int>(GL_LINEAR));
        depth->SetWrapping(static_cast<int>(GL_CLAMP_TO_BORDER));
        depth->SetParameterfv(static_cast<uint32_t>(GL_TEXTURE_BORDER_COLOR), values);
        depth->Unbind();
    }
}

void RenderSystem::DisableShadowing()
{
    m_shadowMode = 0;
    // Releasing the target frees the shadow map's storage; EnableShadowing builds a new one.
    m_shadowMapTarget.reset();
}

bool RenderSystem::IsShadowingEnabled() const
{
    return m_shadowMode != 0;
}

std::shared_ptr<kbr::Texture2D> RenderSystem::GetPositionsAndShininessTex() const
{
    return GBufferOnlyTexture(m_gBuffer, m_mode != GBufferOnly, 0, "deferred texture",
                              "orvo::draw::RenderSystem::GetPositionsAndShininessTex");
}

std::shared_ptr<kbr::Texture2D> RenderSystem::GetNormalsAndSpecularTex() const
{
    return GBufferOnlyTexture(m_gBuffer, m_mode != GBufferOnly, 1, "deferred texture",
                              "orvo::draw::RenderSystem::GetNormalsAndSpecularTex");
}

std::shared_ptr<kbr::Texture2D> RenderSystem::GetColorsAndLightingTex() const
{
    return GBufferOnlyTexture(m_gBuffer, m_mode != GBufferOnly, 2, "deferred texture",
                              "orvo::draw::RenderSystem::GetColorsAndLightingTex");
}

std::shared_ptr<kbr::Texture2D> RenderSystem::GetLabelTex() const
{
    return GBufferOnlyTexture(m_gBuffer, m_mode != GBufferOnly, 3, "label texture",
                              "orvo::draw::RenderSystem::GetLabelTex");
}

std::shared_ptr<kbr::Texture2D> RenderSystem::GetShadowMaskTex() const
{
    return GBufferOnlyTexture(m_gBuffer, m_mode != GBufferOnly, 4, "shadow mask buffer texture",
                              "orvo::draw::RenderSystem::GetShadowMaskTex");
}

std::shared_ptr<kbr::Texture2D> RenderSystem::GetShadowmapTex() const
{
    // Both the mode and the target are checked, since EnableShadowing can leave the mode set
    // without a target.
    if (m_shadowMode == 0 || !m_shadowMapTarget)
    {
        ulog::Fail("Can not obtain shadowmap buffer texture. Render system does not have shadowmapping enabled.",
                   "orvo::draw::RenderSystem::GetShadowmapTex");
        return nullptr;
    }
    return m_shadowMapTarget->GetDepthTexture2D();
}

// --- Scenes and lights ------------------------------------------------------

unsigned RenderSystem::AddScene(const std::shared_ptr<Scene>& scene)
{
    // The returned index is the scene's position in m_scenes and also its record index in the
    // camera and scene-data buffers. A null scene returns unsigned -1, the largest unsigned value.
    // The scene's programs are loaded right away, so they exist before the next frame.
    if (!scene)
    {
        ulog::Fail("Scene can not be nullptr.", "orvo::draw::RenderSystem::AddScene");
        return static_cast<unsigned>(-1);
    }
    m_scenes.push_back(scene);
    const unsigned index = static_cast<unsigned>(m_scenes.size() - 1);
    LoadSceneShaders(index);
    return index;
}

void RenderSystem::LoadSceneShaders(unsigned index)
{
    const auto& scene = m_scenes[index];
    if (!scene)
        return;
    for (const auto& instance : scene->GetInstances())
        if (instance.renderer)
            instance.renderer->LoadRequiredShaderPrograms(m_programs.get());
}

void RenderSystem::RemoveScene(const std::shared_ptr<Scene>& scene)
{
    // Erasing shifts every later scene down by one, so the indices AddScene returned for them
    // change.
    const auto it = std::find(m_scenes.begin(), m_scenes.end(), scene);
    if (it != m_scenes.end())
        m_scenes.erase(it);
}

std::shared_ptr<Scene> RenderSystem::GetScene(unsigned index)
{
    // An index past the end gives null rather than throwing.
    return index < m_scenes.size() ? m_scenes[index] : nullptr;
}

unsigned RenderSystem::AddLight(const shader::Light& light)
{
    // Lights live in one buffer for all scenes; each scene refers to them by index through
    // GetLights, which is copied into SceneData.
    if (m_lightCount >= MAX_LIGHTS)
    {
        ulog::Crash("Can not add next light, exceeding maximal light cout which is " + std::to_string(MAX_LIGHTS),
                    "");
        return 0;
    }
    m_lightBuffer.SetData(light, m_lightCount);
    // Post-increment returns the slot just written: the first light gets 0.
    return m_lightCount++;
}

void RenderSystem::SetLight(unsigned index, const shader::Light& light)
{
    // Only slots that AddLight has already filled can be replaced.
    if (index >= m_lightCount)
    {
        ulog::Crash("Can not set light, light index '" + std::to_string(index) + "'out of bounds.",
                    "orvo::draw::RenderSystem::SetLight");
        return;
    }
    m_lightBuffer.SetData(light, index);
}

// --- The frame ----------------------------------------------------------------

void RenderSystem::Render(RenderLoad load)
{
    glDepthFunc(GL_LESS);
    glClearDepth(1.0);
    // The framebuffer bound on entry is where the final image goes; it is rebound before the
    // lighting output and when there are no scenes.
    GLint remembered = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &remembered);
    const GLuint output = static_cast<GLuint>(remembered);

    // TextOnly skips all scene work and draws only text over the current target.
    if (load != RenderLoad::TextOnly)
    {
        InitDeferredRendering();
        if (m_scenes.empty())
        {
            // Whatever the caller draws next must reach its own target, not the G-buffer.
            glBindFramebuffer(GL_FRAMEBUFFER, output);
            return;
        }
        glEnable(GL_DEPTH_TEST);
        glBindBufferBase(GL_UNIFORM_BUFFER, CAMERA_BINDING, m_cameraBuffer.GetID());
        glBindBufferBase(GL_UNIFORM_BUFFER, LIGHT_BINDING, m_lightBuffer.GetID());
        glBindBufferBase(GL_UNIFORM_BUFFER, SCENE_DATA_BINDING, m_sceneDataBuffer.GetID());

        // Layers and the 3D camera and scene records are gathered before any pass reads them.
        UpdateOccupiedLayers();
        UpdateCameraBuffers(false);
        UpdateSceneDataBuffers(false);

        const PassCallback render3D = [this](const std::shared_ptr<Scene>& scene, uint8_t layer,
                                             const std::string& program) { Render3D(scene, layer, program); };
        const PassCallback render2D = [this](const std::shared_ptr<Scene>& scene, uint8_t layer,
                                             const std::string& program) { Render2D(scene, layer, program); };

        // m_shadowPass = 1 makes PrepareSceneForRender use the shadow map's viewport, and only
        // layer 0 is rendered into the map. Afterwards the G-buffer is bound again and the depth
        // texture goes to unit 0 for the passes that follow.
        if (m_shadowMode != 0 && m_shadowMapTarget)
        {
            m_shadowPass = 1;
            m_shadowMapTarget->Bind();
            glClear(GL_DEPTH_BUFFER_BIT);
            RenderPassLayer(0, render3D);
            m_shadowPass = 0;
            if (m_gBuffer)
                m_gBuffer->Bind();
            if (auto depth = m_shadowMapTarget->GetDepthTexture2D())
                depth->Bind(0);
        }

        RenderPassAllLayers(render3D);
        // Flat records (identity view, pixel orthographic projection) replace the 3D ones before
        // the 2D sweep.
        UpdateCameraBuffers(true);
        UpdateSceneDataBuffers(true);
        RenderPassAllLayers(render2D);

        // GBufferOnly mode ends here, leaving the G-buffer for the texture getters.
        if (m_mode == GBufferOnly)
        {
            if (m_gBuffer)
                m_gBuffer->Unbind();
            glUseProgram(0);
            // The renderers queued their texts for a pass that never comes.
            m_textRenderer.DropQueued();
            return;
        }

        glDisable(GL_DEPTH_TEST);
        // This restores the 3D view and projection that the 2D sweep replaced, before the lighting
        // program reads them.
        UpdateCameraBuffers(false);
        UpdateSceneDataBuffers(false);
        if (m_lightingTarget && m_gBuffer)
        {
            m_lightingTarget->Bind();
            RenderBufferPass(*m_gBuffer, programs::DEFERRED);
            // With FXAA the chain is G-buffer to lighting target (DEFERRED), lighting target to
            // FXAA target (AVG_MSAA), then FXAA target to output (FXAA). Otherwise AVG_MSAA writes
            // the lighting target straight to the output.
            if (m_antiAliasing == AntiAliasing::FXAA && m_fxaaTarget)
            {
                m_fxaaTarget->Bind();
                RenderBufferPass(*m_lightingTarget, programs::AVG_MSAA);
                glBindFramebuffer(GL_FRAMEBUFFER, output);
                RenderBufferPass(*m_fxaaTarget, programs::FXAA);
            }
            else
            {
                glBindFramebuffer(GL_FRAMEBUFFER, output);
                RenderBufferPass(*m_lightingTarget, programs::AVG_MSAA);
            }
        }
        else
            glBindFramebuffer(GL_FRAMEBUFFER, output);
    }

    if (load != RenderLoad::NoText)
        m_textRenderer.Render(m_programs.get(), m_framebufferSize);
    else
        m_textRenderer.DropQueued(); // refilled by the renderers every frame

    // The caller gets depth testing on and no program bound, whichever path ran.
    glEnable(GL_DEPTH_TEST);
    glUseProgram(0);
}

void RenderSystem::InitDeferredRendering()
{
    if (!m_gBuffer)
        return;
    m_gBuffer->Bind();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Attachment 2 holds integer colours, so it is filled with glClearTexImage and the background
    // bytes, with alpha 0, rather than through glClear's colour.
    if (auto colours = m_gBuffer->GetTexture2D(2))
    {
        const std::array<uint8_t, 4> bytes = {m_backgroundColor.r, m_backgroundColor.g, m_backgroundColor.b, 0};
        glClearTexImage(colours->GetID(), 0, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, bytes.data());
    }
}

void RenderSystem::UpdateOccupiedLayers()
{
    // One flag per possible uint8_t layer. The ground and axis layers always count. The list comes
    // out ascending, so the lowest layer draws first: ground 0, axis 0 and instances on 3 and 1
    // give {0, 1, 3}.
    std::vector<bool> occupied(256, false);
    occupied[m_groundLayer] = true;
    occupied[m_axisLayer] = true;
    for (const auto& scene : m_scenes)
        if (scene)
            for (const auto& instance : scene->GetInstances())
                occupied[instance.layer] = true;
    m_occupiedLayers.clear();
    for (unsigned layer = 0; layer < 256; ++layer)
        if (occupied[layer])
            m_occupiedLayers.push_back(static_cast<uint8_t>(layer));
}

void RenderSystem::UpdateCameraBuffers(bool flat)
{
    std::vector<glm_ext::TransMat<4>> records;
    records.reserve(m_scenes.size());
    // One record per scene, in scene order. Flat records and null scenes get the identity.
    for (const auto& scene : m_scenes)
        records.push_back(flat || !scene ? glm_ext::TransMat<4>() : scene->GetViewMat());
    m_cameraBuffer.SetData(records);
}

void RenderSystem::UpdateSceneDataBuffers(bool flat)
{
    for (unsigned i = 0; i < m_scenes.size(); ++i)
        m_sceneDataBuffer.SetData(GetSceneData(i, flat), i);
}

RenderSystem::SceneData RenderSystem::GetSceneData(unsigned index, bool flat) const
{
    SceneData data;
    const auto& scene = m_scenes[index];
    const auto& viewport = scene->GetViewport();
    const int width = viewport.max.x - viewport.min.x;
    const int height = viewport.max.y - viewport.min.y;
    // The flat projection maps the scene's pixels with y pointing down: (0, 0) is top-left and
    // (width, height) is bottom-right.
    if (flat)
        data.projection = glm_ext::TransMat<4>(
            glm::ortho(0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, -1.0f, 1.0f));
    else
        data.projection = scene->GetProjectionMat();
    data.sceneIndex = index;
    const auto& lights = scene->GetLights();
    // Up to four light indices are copied. With fewer lights, one NO_MORE_LIGHTS follows the last:
    // two lights give [a, b, NO_MORE_LIGHTS, default], and the slots after the terminator keep
    // SceneData's defaults.
    for (std::size_t i = 0; i < 4; ++i)
    {
        if (i < lights.size())
            data.lights[i] = lights[i];
        else
        {
            data.lights[i] = NO_MORE_LIGHTS;
            break;
        }
    }
    data.viewport[0] = width;
    data.viewport[1] = height;
    return data;
}

void RenderSystem::PrepareSceneForRender(unsigned index)
{
    if (m_shadowPass != 0 && m_shadowMapTarget)
        glViewport(0, 0, static_cast<GLsizei>(m_shadowMapTarget->GetWidth()),
                   static_cast<GLsizei>(m_shadowMapTarget->GetHeight()));
    else
    {
        const auto& viewport = m_scenes[index]->GetViewport();
        // Scene viewports are measured from the top, GL's from the bottom. For a framebuffer
        // height of 600, min (0, 0) and max (400, 300) become glViewport(0, 300, 400, 300).
        glViewport(viewport.min.x, static_cast<GLint>(m_framebufferSize.y) - viewport.max.y,
                   viewport.max.x - viewport.min.x, viewport.max.y - viewport.min.y);
    }
    // Set per scene after the program is bound, so every renderer sees the current pass, mode and
    // scene index.
    glUniform1ui(SHADOW_PASS_LOCATION, m_shadowPass);
    glUniform1ui(SHADOW_MODE_LOCATION, m_shadowMode);
    glUniform1ui(SCENE_INDEX_LOCATION, index);
}

void RenderSystem::RenderPassAllLayers(const PassCallback& callback)
{
    for (const uint8_t layer : m_occupiedLayers)
    {
        // Depth is cleared for each layer, so a higher layer draws over a lower one whatever their
        // depths.
        glClear(GL_DEPTH_BUFFER_BIT);
        RenderPassLayer(layer, callback);
    }
}

void RenderSystem::RenderPassLayer(uint8_t layer, const PassCallback& callback)
{
    // The loop is program-major: each program is bound once and every scene is drawn with it. The
    // text program is skipped because the text renderer draws text after the passes.
    for (const std::string& name : m_programs->GetAllProgramNames())
    {
        if (name == programs::TEXT_RENDER)
            continue;
        m_programs->Use(name);
        for (unsigned i = 0; i < m_scenes.size(); ++i)
        {
            PrepareSceneForRender(i);
            callback(m_scenes[i], layer, name);
        }
    }
}

void RenderSystem::Render3D(const std::shared_ptr<Scene>& scene, uint8_t layer, const std::string& program)
{
    // Only the SIMPLE_COLOR pass draws the axes and grid, each on its own layer.
    const bool simple = program == programs::SIMPLE_COLOR;
    if (simple)
    {
        if (scene->drawAxes && layer == m_axisLayer)
            RenderAxes(scene);
        if (scene->groundGrid != GroundGrid::None && layer == m_groundLayer)
            RenderGrid(static_cast<uint32_t>(scene->groundGrid), scene->gridUnits);
    }
    for (const auto& instance : scene->GetInstances())
    {
        if (!instance.style || !instance.renderer || !instance.style->visible || instance.layer != layer)
            continue;
        glUniformMatrix4fv(MODEL_LOCATION, 1, GL_FALSE, glm::value_ptr(instance.style->transform.GetMat4()));
        // Renderers read the current style and scene through these members, so they are set before
        // each call.
        instance.renderer->m_currentStyle = instance.style.get();
        instance.renderer->m_currentScene = scene.get();
        if (simple)
            instance.renderer->OnRenderSimple();
        else
            instance.renderer->Render(program);
    }
}

void RenderSystem::Render2D(const std::shared_ptr<Scene>& scene, uint8_t layer, const std::string& program)
{
    // A scene with no instances and no axes is skipped.
    if (scene->GetInstances().empty() && !scene->drawAxes)
        return;
    m_textRenderer.SetSceneContext(scene);
    const bool simple = program == programs::SIMPLE_COLOR;
    const glm::mat4 identity(1.0f);
    for (const auto& instance : scene->GetInstances())
    {
        if (!instance.style || !instance.renderer || !instance.style->visible || instance.layer != layer)
            continue;
        // The identity model leaves 2D content in the flat projection's pixel space.
        glUniformMatrix4fv(MODEL_LOCATION, 1, GL_FALSE, glm::value_ptr(identity));
        instance.renderer->m_currentStyle = instance.style.get();
        instance.renderer->m_currentScene = scene.get();
        if (simple)
            instance.renderer->OnRenderSimple2D();
        else
            instance.renderer->Render2D(program);
        // Text is queued per instance and drawn by the text renderer at the end of Render.
        instance.renderer->FillTextRenderer(&m_textRenderer);
    }
}

void RenderSystem::RenderAxes(const std::shared_ptr<Scene>& scene)
{
    VisualCamera* camera = scene->GetCamera();
    // The camera's backward vector is the view matrix's third row.
    const glm::mat4& view = camera->GetViewMatrix().matrix;
    const glm::vec3 backward(view[0][2], view[1][2], view[2][2]);
    // The axes scale with the camera's distance along its view axis: s = 0.25 · tan(fovY/2) ·
    // (position · backward). For a camera at (0, 0, 10) looking at the origin with a 90° field of
    // view, s = 0.25 · 1 · 10 = 2.5, an eighth of the view height of 20 at that distance. std::tan
    // takes the angle in radians.
    const float s = 0.25f * std::tan(scene->GetFovY() / 2.0f) * glm::dot(camera->GetPosition(), backward);
    const glm::mat4 model = glm::scale(glm::mat4(1.0f), glm::vec3(s, s, s));
    glLineWidth(2.0f);
    glUniform1ui(INSTANCING_LOCATION, 0);
    glUniformMatrix4fv(MODEL_LOCATION, 1, GL_FALSE, glm::value_ptr(model));
    glUniform1i(COLOUR_MODE_LOCATION, 0);
    glUniform1f(DEPTH_OFFSET_LOCATION, 0.0f);
    const auto& axes = PrimitiveDatabase::GetSingleton().Get(PrimitiveName::Axes);
    // After PrimitiveDatabase::Free the axes slot is empty and they are skipped.
    if (axes)
    {
        axes->Bind();
        axes->Draw();
        axes->Unbind();
    }
}

void RenderSystem::RenderGrid(uint32_t kind, float units)
{
    glm::mat4 model = glm::scale(glm::mat4(1.0f), glm::vec3(units, units, units));
    const float quarterTurn = 1.5707964f;
    // A quarter turn about y moves the z = 0 grid into the y-z plane, and a quarter turn about x
    // moves it into the z-x plane. Units of 0.5 give lines every 0.5 from -2.5 to 2.5.
    if (kind == static_cast<uint32_t>(GroundGrid::YZ))
        model = model * glm::rotate(glm::mat4(1.0f), quarterTurn, glm::vec3(0.0f, 1.0f, 0.0f));
    else if (kind == static_cast<uint32_t>(GroundGrid::ZX))
        model = model * glm::rotate(glm::mat4(1.0f), quarterTurn, glm::vec3(1.0f, 0.0f, 0.0f));
    const tesk::Color3f& grey = tesk::palette::GRAY;
    glLineWidth(1.0f);
    glUniform1ui(INSTANCING_LOCATION, 0);
    glUniformMatrix4fv(MODEL_LOCATION, 1, GL_FALSE, glm::value_ptr(model));
    // The axes set mode 0 and carry their own vertex colours; the grid sets mode 1 with a uniform
    // grey.
    glUniform1i(COLOUR_MODE_LOCATION, 1);
    glUniform3f(COLOUR_LOCATION, grey.r, grey.g, grey.b);
    glUniform1f(DEPTH_OFFSET_LOCATION, 0.0f);
    m_grid->Bind();
    m_grid->Draw();
    m_grid->Unbind();
}

void RenderSystem::RenderBufferPass(const kbr::FrameBuffer& source, const std::string& program)
{
    // The viewport follows the source's size, and the source's textures are bound before the draw.
    glViewport(0, 0, static_cast<GLsizei>(source.GetWidth()), static_cast<GLsizei>(source.GetHeight()));
    m_programs->Use(program);
    const glm::uvec2 size = source.GetResolution();
    glUniform2uiv(SOURCE_SIZE_LOCATION, 1, glm::value_ptr(size));
    source.BindTextures();
    // No vertex array is bound here, so the program itself must produce the four corners of the
    // full-screen fan.
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

} // namespace orvo::draw
