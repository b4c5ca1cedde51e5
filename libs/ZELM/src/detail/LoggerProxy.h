#pragma once

#include <ZELM/src/GuiSystem.h>

#include <CEGUI/Logger.h>

namespace zelm {

// Constructing it makes it the toolkit's logger singleton, so the toolkit
// writes no log file of its own. Errors become ulog::Fail and warnings
// ulog::Warn, both with the source "CEGUI"; the rest is chatter and dropped.
class GuiSystem::LoggerProxy : public CEGUI::Logger
{
public:
    ~LoggerProxy() override;
    void logEvent(const CEGUI::String& message, CEGUI::LoggingLevel level) override;
    void setLogFilename(const CEGUI::String& filename, bool append) override;
};

} // namespace zelm
