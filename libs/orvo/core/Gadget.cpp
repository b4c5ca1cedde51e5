#include <orvo/core/Gadget.h>

namespace orvo {

Gadget::~Gadget() = default;

void Gadget::Update(float /*dt*/) {}

void Gadget::RenderTexts(draw::TextRenderer* /*textRenderer*/) {}

void Gadget::Terminate() {}

} // namespace orvo
