#include <orvo/core/OrvoLogger.h>

namespace orvo {

// The log's display comes with the on-screen logger itself; the engine already
// drives it at the points it will need.
void OrvoLogger::Initialize() {}

void OrvoLogger::Update(float /*dt*/) {}

void OrvoLogger::Render(draw::TextRenderer* /*textRenderer*/) {}

void OrvoLogger::OnMouseMove(double /*x*/, double /*y*/) {}

void OrvoLogger::AddMessage(utils::LogEntry::Type /*type*/, ulog::Category /*category*/,
                            const std::string& /*message*/, const std::string& /*caller*/)
{
}

} // namespace orvo
