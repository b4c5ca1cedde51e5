/*
 * Mirrors the debugger's shapes into one view area's scene and prints its texts there. Reconcile
 * compares the shape keys with this gadget's instances, removes those whose shape is gone and adds
 * renderers for new keys. The debugger triggers it through DebuggerDrawing::Synchronise, and
 * Initialize runs it once for earlier shapes. After Detach every method returns at once.
 */
#include <orvo/core/DebuggerGadget.h>

#include <orvo/core/Debugger.h>

#include <orvo_draw/Scene.h>
#include <orvo_draw/TextRenderer.h>

#include <set>

namespace orvo {

DebuggerGadget::DebuggerGadget(const Debugger* debugger, DebuggerDrawing* drawing)
    : Gadget(debugger), m_drawing(drawing)
{
}

DebuggerGadget::~DebuggerGadget() = default;

void DebuggerGadget::Initialize()
{
    Gadget::Initialize();
    Reconcile();
}

void DebuggerGadget::Reconcile()
{
    if (!m_drawing)
        return;
    // Keys are never reused, so a key still present means its instance already shows that very
    // shape.
    std::set<uint64_t> keys;
    for (const DebuggerShape& shape : m_drawing->shapes)
        keys.insert(shape.key);
    for (auto entry = m_instances.begin(); entry != m_instances.end();) {
        if (keys.count(entry->first)) {
            ++entry;
            continue;
        }
        RemoveRenderer(entry->second);
        entry = m_instances.erase(entry);
    }
    for (const DebuggerShape& shape : m_drawing->shapes)
        if (!m_instances.count(shape.key))
            m_instances[shape.key] = AddRenderer(shape.renderer, shape.style, 0);
}

void DebuggerGadget::Detach()
{
    m_drawing = nullptr;
}

void DebuggerGadget::RenderTexts(draw::TextRenderer& textRenderer)
{
    if (!m_drawing || m_drawing->texts.empty() || !viewarea)
        return;
    textRenderer.SetAlignment(draw::TextAlignment::LeftBaseline);
    const draw::ProjectionParams params = GetProjectionParams();
    for (const DebuggerText& text : m_drawing->texts) {
        textRenderer.SetColor(text.colour);
        glm::ivec2 position;
        if (text.inWorld) {
            const glm::vec2 pixel = params.ClipToScreenRelative(params.ProjectPoint(text.position));
            position = glm::ivec2(static_cast<int>(pixel.x), static_cast<int>(pixel.y));
        } else {
            // Screen texts count y from the bottom: with a height of 600, y = 10 prints at row
            // 590.
            position = glm::ivec2(static_cast<int>(text.position.x), static_cast<int>(params.height - text.position.y));
        }
        textRenderer.Print(position, text.text);
    }
}

} // namespace orvo
