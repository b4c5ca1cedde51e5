#pragma once

#include <orvo_draw/AntiAliasing.h>
#include <orvo_draw/Light.h>
#include <orvo_draw/TextRenderer.h>
#include <orvo_draw/TransMat.h>
#include <orvo_draw/orvo_draw_export.h>

#include <kbr/UniformBuffer.h>
#include <tesk/core/Color.h>

#include <glm/glm.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kbr {
class ArrayObject;
class FrameBuffer;
class ProgramList;
class Texture2D;
} // namespace kbr

namespace orvo::draw {

class Scene;

// What one call of RenderSystem::Render draws.
enum class RenderLoad : uint32_t
{
    Everything = 0,
    NoText = 1,
    TextOnly = 2,
};

// The frame driver: draws every registered scene into a deferred-shading
// G-buffer, lights it in one full-screen pass, averages the samples (and
// optionally applies FXAA) into the frame buffer bound when Render was called,
// then draws the queued text. Created, used and destroyed on the thread whose
// OpenGL context is current.
//
// What every program of the program list can rely on (this system's own and
// every renderer's):
// - uniform locations, set for every program of every scene pass: 0 shadow-pass
//   flag (uint), 1 shadow mode (uint), 6 scene index (uint); 2 model matrix
//   (mat4), set before each visible instance. GL refuses a location the
//   current program lacks, so every program declares all four (a declared but
//   unused uniform with an explicit location is fine). The full-screen
//   programs also declare 12 as uvec2 (the source's size in pixels).
// - uniform blocks (std140): binding 1 camera records (view, inverse view; one
//   per scene), 2 scene-data records (SceneData below), 3 lights (16
//   orvo::shader::Light records), 4 the element renderer's material, 0 the
//   per-copy matrices of instanced draws.
// - G-buffer outputs, one per attachment in attachment order:
//   0 vec4  world position, w = shininess;
//   1 vec4  world normal (unit), w = specular strength;
//   2 uvec4 colour bytes (r, g, b) and in a: 0 for an unlit pixel, which the
//           lighting pass passes on unchanged, or scene index + 1 for a lit
//           one, which it lights with that scene's lights and camera;
//   3 uint  label;
//   4 float shadow mask, 1 fully lit, 0 in shadow (read only while shadowing
//           is on).
//   The background is cleared to (r, g, b, 0) and so stays unlit.
//   "system/lighting_pass.frag" carries the same contract.
class ORVO_DRAW_EXPORT RenderSystem
{
public:
    enum Mode : uint32_t
    {
        // The full pipeline, ending in the frame buffer bound when Render is called.
        Visualization = 0,
        // The frame stops after the scene passes; the G-buffer's textures are
        // left for the caller (the Get...Tex accessors).
        GBufferOnly = 1,
    };

    // One scene's record at uniform binding 2 (std140, 176 bytes).
    struct SceneData
    {
        // During the 2D passes the pixel projection of the viewport.
        glm_ext::TransMat<4> projection;
        uint32_t sceneIndex = 0;
        uint8_t padding0[12] = {};
        // The scene's first four light indices; when it has fewer, the entry
        // after the last is 0xFFFFFFFF and the rest are 0.
        uint32_t lights[4] = {};
        int32_t viewport[2] = {};
        uint8_t padding1[8] = {};
    };
    static_assert(sizeof(SceneData) == 176, "the scene-data record is 176 bytes");

    RenderSystem(const glm::uvec2& framebufferSize, Mode mode);
    // Shares programs when it is not empty, so several render systems can use
    // one set of compiled programs.
    RenderSystem(const glm::uvec2& framebufferSize, const std::shared_ptr<kbr::ProgramList>& programs, Mode mode);
    ~RenderSystem();
    RenderSystem(const RenderSystem&) = delete;
    RenderSystem& operator=(const RenderSystem&) = delete;

    void SetShaderBuildDirectory(const std::string& directory);
    // A 0 component (a minimised window) is stored as 1.
    void SetFramebufferSize(const glm::uvec2& size);
    glm::uvec2 GetFrameBufferSize();
    // From the next frame on.
    void SetBackgroundColor(const tesk::Color3f& colour);
    // Valid as long as the render system lives.
    TextRenderer* GetTextRenderer();

    // Adds what is missing: the scenes' renderers' programs, the text program,
    // then "VIS_SIMPLE_COLOR", "VIS_DEFERRED", "AVG_MSAA", "VIS_FXAA".
    void LoadShaders();
    // Compiles every program again from its files.
    void ReloadShaders();

    // A new method rebuilds the targets and all programs; the same one does nothing.
    void SetAntiAliasingMethod(AntiAliasing method);
    AntiAliasing GetAntiAliasingMethod();

    uint8_t GetAxisLayer() const;
    void SetAxisLayer(uint8_t layer);
    uint8_t GetGroundLayer() const;
    void SetGroundLayer(uint8_t layer);

    // litOutside: whether a lookup outside the shadow map counts as lit.
    void EnableShadowing(const glm::uvec2& shadowMapSize, bool litOutside);
    void DisableShadowing();
    bool IsShadowingEnabled() const;

    // In GBufferOnly mode the G-buffer's attachments 0 to 4; otherwise empty,
    // with a logged error.
    std::shared_ptr<kbr::Texture2D> GetPositionsAndShininessTex() const;
    std::shared_ptr<kbr::Texture2D> GetNormalsAndSpecularTex() const;
    std::shared_ptr<kbr::Texture2D> GetColorsAndLightingTex() const;
    std::shared_ptr<kbr::Texture2D> GetLabelTex() const;
    std::shared_ptr<kbr::Texture2D> GetShadowMaskTex() const;
    // The shadow map's depth texture while shadowing is on; else empty, logged.
    std::shared_ptr<kbr::Texture2D> GetShadowmapTex() const;

    // Draws one frame into the frame buffer bound for drawing.
    void Render(RenderLoad load);

    // Loads the programs the scene's instances need; returns its index. A null
    // scene is refused with a logged failure and gives the largest unsigned.
    unsigned AddScene(const std::shared_ptr<Scene>& scene);
    // The first entry holding that scene; later scenes move down by one.
    void RemoveScene(const std::shared_ptr<Scene>& scene);
    // Empty for an index at or beyond the number of scenes.
    std::shared_ptr<Scene> GetScene(unsigned index);

    // At most 16 lights; they are never removed and keep their indices.
    unsigned AddLight(const shader::Light& light);
    void SetLight(unsigned index, const shader::Light& light);

private:
    using PassCallback = std::function<void(const std::shared_ptr<Scene>& scene, uint8_t layer,
                                            const std::string& program)>;

    void ResetFrameBuffers();
    void LoadSceneShaders(unsigned index);
    void InitDeferredRendering();
    void UpdateOccupiedLayers();
    void UpdateCameraBuffers(bool flat);
    void UpdateSceneDataBuffers(bool flat);
    SceneData GetSceneData(unsigned index, bool flat) const;
    void PrepareSceneForRender(unsigned index);
    void RenderPassAllLayers(const PassCallback& callback);
    void RenderPassLayer(uint8_t layer, const PassCallback& callback);
    void Render3D(const std::shared_ptr<Scene>& scene, uint8_t layer, const std::string& program);
    void Render2D(const std::shared_ptr<Scene>& scene, uint8_t layer, const std::string& program);
    void RenderAxes(const std::shared_ptr<Scene>& scene);
    void RenderGrid(uint32_t kind, float units);
    void RenderBufferPass(const kbr::FrameBuffer& source, const std::string& program);

    TextRenderer m_textRenderer;
    std::shared_ptr<kbr::ProgramList> m_programs;
    std::shared_ptr<kbr::FrameBuffer> m_gBuffer;
    std::shared_ptr<kbr::FrameBuffer> m_lightingTarget;
    std::shared_ptr<kbr::FrameBuffer> m_fxaaTarget;
    std::shared_ptr<kbr::FrameBuffer> m_shadowMapTarget;
    AntiAliasing m_antiAliasing = AntiAliasing::None;
    Mode m_mode;
    glm::uvec2 m_framebufferSize = glm::uvec2(0);
    tesk::Color3b m_backgroundColor;
    std::vector<std::shared_ptr<Scene>> m_scenes;
    kbr::UniformBuffer<glm_ext::TransMat<4>> m_cameraBuffer;
    uint8_t m_axisLayer = 128;
    uint8_t m_groundLayer = 0;
    uint32_t m_lightCount = 0;
    kbr::UniformBuffer<shader::Light> m_lightBuffer;
    kbr::UniformBuffer<SceneData> m_sceneDataBuffer;
    std::shared_ptr<kbr::ArrayObject> m_grid;
    std::vector<uint8_t> m_occupiedLayers;
    uint32_t m_shadowPass = 0;
    uint32_t m_shadowMode = 0;
};

} // namespace orvo::draw
