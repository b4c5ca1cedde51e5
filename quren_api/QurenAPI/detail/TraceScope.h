#pragma once

#include <quren_api/diagnostics/TarveskoLogger.h>

#include <string>

namespace tav::api::detail {

// A level-10 trace scope named by the operation, open for the caller's block:
// its opening record names the file, function and line; Message adds lines.
class TraceScope
{
public:
    TraceScope(const char* file, const char* function, int line) : record(10)
    {
        if (!record.IsEnabled())
            return;
        record.SetFile(file);
        record.SetFunction(function);
        record.SetLine(line);
        record.Log("", 0);
    }
    void Message(const std::string& text)
    {
        if (record.IsEnabled())
            record.WriteMessage(text);
    }

private:
    TarveskoLogger record;
};

} // namespace tav::api::detail
