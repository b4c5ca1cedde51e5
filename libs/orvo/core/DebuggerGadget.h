#pragma once

#include <orvo/core/Gadget.h>

#include <tesk/core/Color.h>

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvo {

class Debugger;
class DebuggerGadget;

// One shape of the debugger. The key names it towards the gadgets.
struct DebuggerShape
{
    std::shared_ptr<draw::Renderer> renderer;
    std::shared_ptr<draw::Style> style;
    float remainingTime = 0.0f;
    uint64_t key = 0;
};

struct DebuggerText
{
    std::string text;
    // z is 0 for a screen text.
    glm::vec3 position = glm::vec3(0.0f);
    tesk::Color4b colour;
    bool inWorld = false;
    float remainingTime = 0.0f;
};

// What the debugger draws, shared with its gadgets; owned by the debugger.
struct DebuggerDrawing
{
    // Every gadget made, in creation order.
    std::vector<std::weak_ptr<DebuggerGadget>> gadgets;
    // In drawing order.
    std::vector<DebuggerShape> shapes;
    // In printing order.
    std::vector<DebuggerText> texts;
    // Keys count up per debugger, so no two records ever share one: addresses
    // would be reused once a record's objects are freed.
    uint64_t nextKey = 0;

    // Brings every live gadget's instances in line with the shapes and drops
    // the references of gadgets that are gone.
    void Synchronise();
};

// The debugger's gadget in one view area: one scene instance per live shape,
// and the texts printed each frame.
class DebuggerGadget : public Gadget
{
public:
    DebuggerGadget(const Debugger* debugger, DebuggerDrawing* drawing);
    ~DebuggerGadget() override;

    // Picks up every shape already drawn.
    void Initialize() override;
    void RenderTexts(draw::TextRenderer& textRenderer) override;

    // Removes the instances of shapes that are gone and adds those of new ones.
    void Reconcile();
    // The debugger is going; nothing is drawn from then on.
    void Detach();

private:
    // Not owned.
    DebuggerDrawing* m_drawing = nullptr;
    // Shape key to this gadget's scene instance.
    std::map<uint64_t, int> m_instances;
};

} // namespace orvo
