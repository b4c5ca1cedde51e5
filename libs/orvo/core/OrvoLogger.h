#pragma once

#include <orvo/orvo_export.h>

#include <kitbase/Log.h>

namespace orvo::draw {
class TextRenderer;
}

namespace orvo {

// The on-screen log: a log handler that shows recent entries over the view.
// Receives entries from any thread under its handler's mutex; everything else
// runs on the engine's thread.
class ORVO_EXPORT OrvoLogger : public ulog::LogHandler
{
public:
    void Initialize();
    void Update(float dt);
    void Render(draw::TextRenderer* textRenderer);
    void OnMouseMove(double x, double y);
    void AddMessage(utils::LogEntry::Type type, ulog::Category category, const std::string& message,
                    const std::string& caller) override;
};

} // namespace orvo
