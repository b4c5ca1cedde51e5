/*
 * Loads font files with FreeType into one GL texture per character and draws queued screen-space
 * strings at the end of a frame. LoadFont builds a Font and appends an empty queue, so fonts and
 * queues share their index as the font id. Print aligns the position with the current font's glyph
 * metrics and queues a PrintedText carrying the colour and scene context. Render then, for each
 * font in id order, sets a per-text viewport and pixel projection, draws one textured square per
 * glyph and empties the queue. TextPrinter only steps a line position and calls Print.
 */
#include <orvo_draw/TextRenderer.h>

#include <orvo_draw/PrimitiveDatabase.h>
#include <orvo_draw/Scene.h>
#include <orvo_draw/detail/ShaderPrograms.h>

#include <kbr/ProgramList.h>
#include <kitbase/Log.h>

#include <glbinding/gl/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include <queue>
#include <vector>

namespace orvo::draw {

using namespace gl;

namespace {

// Name under which LoadShaderPrograms registers the text program and Render makes it current.
const std::string TEXT_RENDER = "VIS_TEXT_RENDER";

// The model matrix places and sizes one glyph square; matProjView maps pixels to clip space. Its
// uniform locations must match the constants below.
const char* const VERTEX_TEXT =
    "#version 430 \n"
    "layout (location = 0) in vec2 position;layout (location = 1) in vec2 texCoord;layout (location = 0) out vec2 "
    "outCoord;layout(location = 0) uniform mat4 matModel;layout(location = 4) uniform mat4 matProjView;void main () { "
    "gl_Position = matProjView * matModel * vec4(position, 0.0, 1.0); outCoord = texCoord; }";

// The glyph texture's red channel is coverage: it scales only the alpha of the uniform colour, so
// blending gives anti-aliased edges.
const char* const FRAGMENT_TEXT =
    "#version 430 \n"
    "layout (location = 0) in vec2 coord;layout (binding = 0) uniform sampler2D map;layout (location = 8) uniform vec4 "
    "color;out vec4 frag_color;void main() { frag_color = color * vec4(1,1,1,texture(map, coord).r); }";

// Must equal the layout locations written in the two shader sources above.
const GLint MODEL_LOCATION = 0;
const GLint PROJECTION_LOCATION = 4;
const GLint COLOUR_LOCATION = 8;

tesk::Color4b White()
{
    return tesk::Color4b(tesk::palette::WHITE);
}

// Integer halves truncate toward zero, as the alignment table says.
int64_t Half(int64_t value)
{
    // For example Half(5) is 2 and Half(-5) is -2.
    return value / 2;
}

// Positions may come clamped to the ends of the int range (labels far off
// screen): aligning is done in 64 bits and the result clamped back.
int ClampToInt(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

// The face's nearest bitmap strike, for faces that have no outlines: they
// take no other pixel size.
void SelectNearestStrike(FT_Face face, float pixelSize)
{
    // best stays -1 for a face without strikes, and the size is then left as FreeType set it.
    int best = -1;
    double bestDistance = 0.0;
    for (int i = 0; i < face->num_fixed_sizes; ++i)
    {
        // For example, strikes of height 12 and 16 with pixelSize 13 give distances 1 and 3, so 12
        // is chosen; with the strict comparison, ties keep the earlier strike.
        const double distance = std::abs(static_cast<double>(face->available_sizes[i].height) - pixelSize);
        if (best < 0 || distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    if (best >= 0)
        FT_Select_Size(face, best);
}

// The glyph's bitmap as rows of one byte per pixel, 0 to 255, top row first,
// whatever FreeType's pixel mode and row pitch.
std::vector<uint8_t> GreyRows(FT_Library library, const FT_Bitmap& source)
{
    FT_Bitmap converted;
    FT_Bitmap_Init(&converted);
    const FT_Bitmap* bitmap = &source;
    if (source.pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        // Any other pixel mode is converted to one byte per pixel; on failure the glyph gets an
        // empty vector.
        if (FT_Bitmap_Convert(library, &source, &converted, 1) != 0)
        {
            FT_Bitmap_Done(library, &converted);
            return {};
        }
        bitmap = &converted;
    }
    const std::size_t width = bitmap->width;
    const std::size_t rows = bitmap->rows;
    std::vector<uint8_t> grey(width * rows);
    // A converted one-bit bitmap has num_grays 2, so its values 0 and 1 scale to 0 and 255; a
    // 256-level bitmap is copied as it is.
    const int levels = bitmap->num_grays > 1 ? bitmap->num_grays - 1 : 255;
    const std::ptrdiff_t pitch = bitmap->pitch;
    // A glyph without pixels, such as a space, may have no buffer; its vector keeps the zeros it
    // was made with.
    for (std::size_t row = 0; row < rows && bitmap->buffer; ++row)
    {
        // A negative pitch stores the bottom row first.
        const std::ptrdiff_t line = pitch >= 0 ? static_cast<std::ptrdiff_t>(row) * pitch
                                               : static_cast<std::ptrdiff_t>(rows - 1 - row) * -pitch;
        const uint8_t* from = bitmap->buffer + line;
        for (std::size_t x = 0; x < width; ++x)
            grey[row * width + x] = static_cast<uint8_t>(levels == 255 ? from[x] : from[x] * 255 / levels);
    }
    // Runs on both paths; when no conversion happened, converted is still the initialised empty
    // bitmap.
    FT_Bitmap_Done(library, &converted);
    return grey;
}

} // namespace

// The text renderer's whole state; the public object holds only a pointer.
struct TextRenderer::State
{
    // queues[i] holds the texts for fonts[i]; LoadFont appends to both together.
    std::vector<std::queue<PrintedText>> queues;
    std::vector<Font> fonts;
    // Index into fonts. SetFont checks it; ResetProperties sets 0 even with no fonts, so Print
    // checks for an empty list first.
    uint64_t font = 0;
    TextAlignment alignment = TextAlignment::LeftTop;
    tesk::Color4b colour = White();
    // Copied into each PrintedText so that text is placed in this scene's viewport.
    std::shared_ptr<Scene> scene;
};

const char* const TextRenderer::s_vertexSource = VERTEX_TEXT;
const char* const TextRenderer::s_fragmentSource = FRAGMENT_TEXT;

// --- Font ---------------------------------------------------------------

Font::Font(const std::string& path, float pixelSize)
    : m_pixelSize(pixelSize)
{
    // Load appends one line per problem; only a false result logs them.
    std::string errorText;
    if (!Load(path, errorText))
    {
        ulog::Fail(errorText, "orvo::draw::Font");
        Release();
    }
}

Font::~Font()
{
    Release();
}

// The source's map is cleared so that its destructor deletes no texture now owned here.
Font::Font(Font&& other) noexcept
    : m_pixelSize(other.m_pixelSize)
    , m_glyphs(std::move(other.m_glyphs))
{
    other.m_glyphs.clear();
}

Font& Font::operator=(Font&& other) noexcept
{
    if (this != &other)
    {
        // Deletes this font's own textures before taking over the other's.
        Release();
        m_pixelSize = other.m_pixelSize;
        m_glyphs = std::move(other.m_glyphs);
        other.m_glyphs.clear();
    }
    return *this;
}

void Font::Release()
{
    // A texture id of 0 was never generated and is skipped.
    for (auto& [character, glyph] : m_glyphs)
        if (glyph.texture != 0)
            glDeleteTextures(1, &glyph.texture);
    m_glyphs.clear();
}

const Glyph* Font::FindGlyph(char character) const
{
    const auto it = m_glyphs.find(character);
    return it == m_glyphs.end() ? nullptr : &it->second;
}

// Creates GL textures, so a GL context must be current on this thread.
bool Font::Load(const std::string& path, std::string& errorText)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
    {
        errorText += "Could not init FreeType Library\n";
        return false;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0)
    {
        // No glyph loop on a face that did not open; the library goes too.
        errorText += "Failed to load font file " + path + "\n";
        FT_Done_FreeType(library);
        return false;
    }
    // Outlines where the face has them: embedded bitmap strikes would come
    // in other pixel modes and sizes than the ones asked for.
    FT_Int32 loadFlags = FT_LOAD_RENDER;
    if (FT_IS_SCALABLE(face))
    {
        // Width 0 asks FreeType to match the height; the cast truncates, so a size of 13.7 gives
        // 13 pixels.
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(m_pixelSize));
        loadFlags |= FT_LOAD_NO_BITMAP;
    }
    else
        SelectNearestStrike(face, m_pixelSize);
    // Rows are packed bytes of bitmap width; the default alignment of 4 would skew rows whose
    // width is not a multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (unsigned code = 0; code < 128; ++code)
    {
        const char character = static_cast<char>(code);
        if (FT_Load_Char(face, code, loadFlags) != 0)
        {
            errorText += std::string("Failed to load Glyph '") + character + "'\n";
            continue;
        }
        const FT_GlyphSlot slot = face->glyph;
        const std::vector<uint8_t> grey = GreyRows(library, slot->bitmap);
        Glyph glyph;
        glGenTextures(1, &glyph.texture);
        glBindTexture(GL_TEXTURE_2D, glyph.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, static_cast<GLsizei>(slot->bitmap.width),
                     static_cast<GLsizei>(slot->bitmap.rows), 0, GL_RED, GL_UNSIGNED_BYTE,
                     grey.empty() ? nullptr : grey.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(GL_CLAMP_TO_EDGE));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(GL_CLAMP_TO_EDGE));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(GL_LINEAR));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(GL_LINEAR));
        glyph.size = glm::ivec2(static_cast<int>(slot->bitmap.width), static_cast<int>(slot->bitmap.rows));
        glyph.bearing = glm::ivec2(slot->bitmap_left, slot->bitmap_top);
        // FreeType gives the advance in 26.6 fixed point, that is 1/64 pixel.
        glyph.advance = static_cast<uint32_t>(slot->advance.x);
        // A glyph already present for the character has its texture freed and is replaced, so no
        // texture leaks.
        auto previous = m_glyphs.find(character);
        if (previous != m_glyphs.end())
        {
            glDeleteTextures(1, &previous->second.texture);
            previous->second = glyph;
        }
        else
            m_glyphs.emplace(character, glyph);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return true;
}

void Font::DrawGlyph(const glm::vec2& pen, char character) const
{
    const Glyph* glyph = FindGlyph(character);
    // Empty glyphs such as spaces draw nothing, though Render still advances the pen over them.
    if (!glyph || glyph->size.x == 0 || glyph->size.y == 0)
        return;
    // The pen y is the baseline with y downward, so the bitmap top lies bearing.y above it: pen
    // (100, 50) and bearing (2, 12) put the square's origin at (102, 38).
    glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(pen.x + static_cast<float>(glyph->bearing.x),
                                                                pen.y - static_cast<float>(glyph->bearing.y), 0.0f));
    model = glm::scale(model, glm::vec3(static_cast<float>(glyph->size.x), static_cast<float>(glyph->size.y), 0.0f));
    glBindTexture(GL_TEXTURE_2D, glyph->texture);
    glUniformMatrix4fv(MODEL_LOCATION, 1, GL_FALSE, glm::value_ptr(model));
    PrimitiveDatabase::GetSingleton().Draw(PrimitiveName::Square);
}

// --- TextRenderer ---------------------------------------------------------

TextRenderer::TextRenderer()
    : m_state(new State)
{
}

TextRenderer::~TextRenderer()
{
    delete m_state;
}

std::size_t TextRenderer::LoadFont(const std::string& path, float pixelSize)
{
    // Grows capacity in steps of 10 when full; a reallocation moves the Font objects.
    if (m_state->fonts.size() == m_state->fonts.capacity())
        m_state->fonts.reserve(m_state->fonts.size() + 10);
    m_state->fonts.emplace_back(path, pixelSize);
    // The new font's queue, at the same index as the font.
    m_state->queues.emplace_back();
    return m_state->fonts.size() - 1;
}

void TextRenderer::SetFont(std::size_t id)
{
    if (id >= m_state->fonts.size())
    {
        ulog::Fail("Trying to select a font with invalid id.", "orvo::draw::TextRenderer::SetFont");
        return;
    }
    m_state->font = id;
}

std::size_t TextRenderer::GetFont() const
{
    return static_cast<std::size_t>(m_state->font);
}

void TextRenderer::Print(const glm::ivec2& position, const std::string& text)
{
    if (m_state->fonts.empty())
        return;
    PrintedText printed;
    printed.colour = tesk::Color4f(m_state->colour);
    // Aligned at print time with the current font and alignment, not at draw time.
    printed.position = AlignCoords(text, position);
    printed.text = text;
    printed.scene = m_state->scene;
    m_state->queues[m_state->font].push(std::move(printed));
}

void TextRenderer::SetColor(const tesk::Color4b& colour)
{
    m_state->colour = colour;
}

void TextRenderer::SetAlignment(TextAlignment alignment)
{
    m_state->alignment = alignment;
}

void TextRenderer::ResetProperties()
{
    m_state->font = 0;
    m_state->alignment = TextAlignment::LeftTop;
    m_state->colour = White();
}

void TextRenderer::SetSceneContext(const std::shared_ptr<Scene>& scene)
{
    m_state->scene = scene;
    ResetProperties();
}

// Moves a pen start so the given position lies on the chosen point of the text's box.
glm::ivec2 TextRenderer::AlignCoords(const std::string& text, glm::ivec2 position) const
{
    unsigned alignment = static_cast<unsigned>(m_state->alignment);
    if (alignment > 8)
        alignment = 4;
    if (m_state->font >= m_state->fonts.size())
        return position;
    const Font& font = m_state->fonts[m_state->font];
    // For example RightBaseline (8) gives horizontal 2 and vertical 2: x moves left by the full
    // width and y is unchanged.
    const unsigned horizontal = alignment % 3;
    const unsigned vertical = alignment / 3;
    if (horizontal != 0)
    {
        int64_t width = 0;
        for (char c : text)
            if (const Glyph* glyph = font.FindGlyph(c))
                width += static_cast<int64_t>(glyph->advance / 64);
        position.x = ClampToInt(static_cast<int64_t>(position.x) - (horizontal == 2 ? width : Half(width)));
    }
    if (vertical != 2)
    {
        int64_t height = 0;
        for (char c : text)
            if (const Glyph* glyph = font.FindGlyph(c))
                height = std::max<int64_t>(height, glyph->size.y);
        position.y = ClampToInt(static_cast<int64_t>(position.y) + (vertical == 0 ? height : Half(height)));
    }
    return position;
}

void TextRenderer::DropQueued()
{
    // Swapping with an empty queue also releases the queue's storage.
    for (auto& queue : m_state->queues)
        std::queue<PrintedText>().swap(queue);
}

std::size_t TextRenderer::QueuedCount() const
{
    std::size_t count = 0;
    for (const auto& queue : m_state->queues)
        count += queue.size();
    return count;
}

void TextRenderer::LoadShaderPrograms(kbr::ProgramList* programs)
{
    programs::RegisterProgramFromSource(programs, TEXT_RENDER, s_vertexSource, s_fragmentSource);
}

void TextRenderer::Render(kbr::ProgramList* programs, const glm::uvec2& frameSize)
{
    programs->Use(TEXT_RENDER);
    // Blend and depth test are restored at the end; the blend function set below is left as it is.
    const bool blend = glIsEnabled(GL_BLEND) == GL_TRUE;
    const bool depth = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The sampler reads unit 0.
    glActiveTexture(GL_TEXTURE0);
    for (std::size_t id = 0; id < m_state->queues.size(); ++id)
    {
        auto& queue = m_state->queues[id];
        // Exists because fonts and queues grow together in LoadFont.
        const Font& font = m_state->fonts[id];
        while (!queue.empty())
        {
            const PrintedText& printed = queue.front();
            glm::ivec2 origin(0);
            glm::ivec2 size(static_cast<int>(frameSize.x), static_cast<int>(frameSize.y));
            if (printed.scene)
            {
                const auto& viewport = printed.scene->GetViewport();
                size = glm::ivec2(viewport.max.x - viewport.min.x, viewport.max.y - viewport.min.y);
                // glViewport counts y from the bottom: with a 600-pixel frame, viewport min y 100
                // and height 200, the origin y is 600 - 100 - 200 = 300.
                origin = glm::ivec2(viewport.min.x, static_cast<int>(frameSize.y) - viewport.min.y - size.y);
            }
            glViewport(origin.x, origin.y, size.x, size.y);
            const glm::mat4 projection =
                glm::ortho(0.0f, static_cast<float>(size.x), static_cast<float>(size.y), 0.0f, -1.0f, 1.0f);
            glUniformMatrix4fv(PROJECTION_LOCATION, 1, GL_FALSE, glm::value_ptr(projection));
            glUniform4f(COLOUR_LOCATION, printed.colour.r, printed.colour.g, printed.colour.b, printed.colour.a);
            glm::vec2 pen(static_cast<float>(printed.position.x), static_cast<float>(printed.position.y));
            for (char c : printed.text)
            {
                const Glyph* glyph = font.FindGlyph(c);
                if (!glyph)
                    continue;
                font.DrawGlyph(pen, c);
                // Truncated as in AlignCoords, so measured and drawn widths agree.
                pen.x += static_cast<float>(glyph->advance / 64);
            }
            // The printed reference is invalid after the pop, so this comes last.
            queue.pop();
        }
    }
    if (!blend)
        glDisable(GL_BLEND);
    if (depth)
        glEnable(GL_DEPTH_TEST);
}

// --- TextPrinter ------------------------------------------------------------

TextPrinter::TextPrinter(TextRenderer* renderer)
    : m_renderer(renderer)
{
    // Sets the alignment on the shared renderer; any later change to the renderer also affects
    // these lines.
    m_renderer->SetAlignment(TextAlignment::LeftTop);
}

void TextPrinter::PrintStr(const std::string& text)
{
    m_renderer->SetColor(tesk::Color4b(tesk::palette::GRAY_70));
    // The colour set here stays on the renderer for later Print calls.
    m_renderer->Print(glm::ivec2(10, static_cast<int>(m_lineY)), text);
    NewLine();
}

void TextPrinter::PrintBool(const std::string& name, bool value)
{
    m_renderer->SetColor(tesk::Color4b(value ? tesk::palette::LIME : tesk::palette::CRIMSON));
    m_renderer->Print(glm::ivec2(10, static_cast<int>(m_lineY)), name + " : " + (value ? "true" : "false"));
    NewLine();
}

void TextPrinter::NewLine()
{
    // With the start at 10, the third line prints at y = 40.
    m_lineY += 15.0f;
}

glm::vec2 TextPrinter::GetCurrentLineOrigin() const
{
    return glm::vec2(10.0f, m_lineY);
}

} // namespace orvo::draw
