#pragma once

#include <orvo_draw/orvo_draw_export.h>

#include <tesk/core/Color.h>

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace kbr {
class ProgramList;
}

namespace orvo::draw {

class RenderSystem;
class Scene;

// One loaded character of a font.
struct ORVO_DRAW_EXPORT Glyph
{
    // GL texture of the coverage bitmap: one red byte per pixel, top row first.
    uint32_t texture = 0;
    // Bitmap width and rows in pixels.
    glm::ivec2 size = glm::ivec2(0);
    // From the pen to the bitmap's left edge, and from the baseline up to its top row.
    glm::ivec2 bearing = glm::ivec2(0);
    // Pen advance in 1/64 pixel; drawing and measuring use advance / 64, truncated.
    uint32_t advance = 0;
};

// One queued string.
struct ORVO_DRAW_EXPORT PrintedText
{
    // Pen start after alignment: x of the first glyph's pen, y of the
    // baseline, in pixels from the top-left corner of the target area, y down.
    glm::ivec2 position = glm::ivec2(0);
    std::string text;
    tesk::Color4f colour;
    // Empty: the whole window. Kept alive until the text is drawn.
    std::shared_ptr<Scene> scene;
};

// Where a printed position lies on the text: horizontal part value mod 3
// (left, centre, right), vertical part value div 3 (top, middle, baseline).
// Values above 8 behave as CenterMiddle.
enum class TextAlignment : uint8_t
{
    LeftTop = 0,
    CenterTop = 1,
    RightTop = 2,
    LeftMiddle = 3,
    CenterMiddle = 4,
    RightMiddle = 5,
    LeftBaseline = 6,
    CenterBaseline = 7,
    RightBaseline = 8,
};

// Glyphs of character codes 0 to 127 of one font file, rasterised once by
// FreeType at one pixel size. Owns its glyph textures (movable, not
// copyable). A font that could not be loaded has no glyphs and draws nothing.
class ORVO_DRAW_EXPORT Font
{
public:
    // Loads at once; a failure is logged under "orvo::draw::Font".
    Font(const std::string& path, float pixelSize);
    ~Font();
    Font(Font&& other) noexcept;
    Font& operator=(Font&& other) noexcept;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    float GetPixelSize() const { return m_pixelSize; }
    const std::map<char, Glyph>& GetGlyphs() const { return m_glyphs; }
    // Empty for a character without a glyph.
    const Glyph* FindGlyph(char character) const;

private:
    friend class TextRenderer;
    bool Load(const std::string& path, std::string& errorText);
    // Needs the text program current and texture unit 0 active.
    void DrawGlyph(const glm::vec2& pen, char character) const;
    void Release();

    float m_pixelSize = 0.0f;
    std::map<char, Glyph> m_glyphs;
};

// Screen-space text: strings are queued with a pixel position during a frame
// and drawn by the render system in one pass at its end, over everything else.
// Render thread only; not copyable.
class ORVO_DRAW_EXPORT TextRenderer
{
public:
    TextRenderer();
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // The new font's id, also when loading failed (it then draws nothing).
    std::size_t LoadFont(const std::string& path, float pixelSize);
    // Refuses (logged) an id not below the number of fonts.
    void SetFont(std::size_t id);
    std::size_t GetFont() const;
    // Queues the text for the current font, colour, alignment and scene
    // context; nothing without a font. Characters without a glyph (codes
    // 128-255, glyphs FreeType could not load) measure and draw as nothing.
    void Print(const glm::ivec2& position, const std::string& text);
    void SetColor(const tesk::Color4b& colour);
    void SetAlignment(TextAlignment alignment);
    // Font 0, alignment 0, white; the scene context stays.
    void ResetProperties();
    // Texts are placed from the scene's viewport's top-left corner, or the
    // window's for an empty pointer; resets font, alignment and colour.
    void SetSceneContext(const std::shared_ptr<Scene>& scene);

private:
    friend class RenderSystem;
    friend class TextPrinter;
    friend struct TextRendererTestAccess;
    void LoadShaderPrograms(kbr::ProgramList* programs);
    // Draws and empties every queue, fonts in id order, texts in print order.
    void Render(kbr::ProgramList* programs, const glm::uvec2& frameSize);
    // Empties every queue without drawing: for frames that draw no text.
    void DropQueued();
    std::size_t QueuedCount() const;
    glm::ivec2 AlignCoords(const std::string& text, glm::ivec2 position) const;

    // The text program's two fixed stage sources, built into the library.
    static const char* const s_vertexSource;
    static const char* const s_fragmentSource;

    struct State;
    State* m_state;
};

// Prints labelled lines one below the other at the left edge, 15 pixels apart
// from y = 10. Does not own the renderer.
class ORVO_DRAW_EXPORT TextPrinter
{
public:
    explicit TextPrinter(TextRenderer* renderer);
    TextPrinter(const TextPrinter&) = default;
    TextPrinter& operator=(const TextPrinter&) = default;
    TextPrinter(TextPrinter&&) = default;
    TextPrinter& operator=(TextPrinter&&) = default;

    // In light grey.
    void PrintStr(const std::string& text);
    // name + " : " + "true" or "false", green for true, red for false.
    void PrintBool(const std::string& name, bool value);

private:
    friend struct TextRendererTestAccess;
    void NewLine();
    glm::vec2 GetCurrentLineOrigin() const;

    float m_lineY = 10.0f;
    TextRenderer* m_renderer = nullptr;
};

} // namespace orvo::draw
