#pragma once

#include <orvo/orvo_export.h>

namespace orvo::draw {
class TextRenderer;
}

namespace orvo {

// What one view area shows of one resource. Owned by its view area's gadget
// manager; used on the engine's thread.
class ORVO_EXPORT Gadget
{
public:
    virtual ~Gadget();
    virtual void Update(float dt);
    virtual void RenderTexts(draw::TextRenderer* textRenderer);
    virtual void Terminate();
};

} // namespace orvo
