#pragma once

#include <string>

namespace tav {

// Makes a crash of any program that loads quren_api leave a report file
// "Tav_<exe>.<pid>.<%Y-%m-%d_%H-%M-%S>.dmp" in a dump folder that holds at most
// a set number of such files. The settings are process-wide and shared by all
// reporter objects (the last Configure wins); an object only remembers whether
// it started the reporter. The scanner factory makes one object per factory
// and never destroys it. Configure may run on any thread.
class CrashReporter
{
public:
    // Stores the settings; mode 1 starts the reporter, mode 0 stops it when
    // this object started it. An empty folder means the default folder,
    // $PROGRAMDATA/TarveskoQurenControl/CrashDumps. With messages on, the
    // reporter writes "CrashReport Msg: " lines to standard output.
    CrashReporter& Configure(const std::wstring& folder, int maxCount, int dumpType, int mode, bool messages);

private:
    void Start();
    void Stop();

    bool running = false;
};

// True for "-", "off", "disable" and "disabled" in any letter case.
bool IsDisableKeyword(const std::string& text);

// The folder variables and texts of this library are UTF-8; a byte that does
// not decode becomes U+FFFD.
std::wstring FromUtf8Bytes(const std::string& bytes);

// The process-wide settings as the last Configure left them, and whether the
// reporter's handlers are installed. For tests.
struct CrashReporterState
{
    std::wstring folder;
    int maxCount = 0;
    int dumpType = 0;
    bool active = false;
    bool messages = false;
};
CrashReporterState CurrentCrashReporterState();

} // namespace tav
