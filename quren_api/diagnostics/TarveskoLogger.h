#pragma once

// Per-thread trace logs of the scanner client library: scope records
// (TarveskoLogger) and the process-wide server that owns the settings, the
// run's folders and the open log of every thread.

#include <quren_api/diagnostics/PerformanceTimer.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace tav {

class OldLogRemover;
class TarveskoLogger;

// Replaces the list of environment variables that may name the log root, in
// priority order. Until the first call the list is {"TAV_LOG_FILES_DIR"}.
void SetLogFolderVariables(const std::vector<std::string>& names);

// The value of the first listed variable that is set and not empty, else ".".
std::string LogRootFolder();

// LogRootFolder() + "/TarveskoLogFiles/": the folder of LogConfig.txt, the
// run folders, the console logs and the archive.
std::string LogFilesFolder();

// True when the trace server's level is not 0.
bool IsLoggerServerEnabled();

// Loads LogConfig.txt from path (the default file when path is empty); true
// when a level was read and the run folders exist.
bool ConfigureLoggerServer(const std::string& path);

// The process-wide trace server. Made on first use and kept to process end,
// when its remover is stopped and every open thread log is ended and moved to
// CompletedThreads. Any thread may use it; the map of thread logs is guarded
// by one mutex, and each thread log is written by its own thread only.
class TarveskoLoggerServer
{
public:
    class ThreadLog;

    static std::shared_ptr<TarveskoLoggerServer> Instance();

    ~TarveskoLoggerServer();
    TarveskoLoggerServer(const TarveskoLoggerServer&) = delete;
    TarveskoLoggerServer& operator=(const TarveskoLoggerServer&) = delete;

    // Routes a record's Log to the thread's log, creating it for an opening
    // record. The result is whether the record was opened (mode 0) or the
    // message written (mode 1).
    bool Write(TarveskoLogger& record, const std::string& text, std::uint64_t threadId);

    // Destroys and forgets the log of a thread.
    void RemoveThreadLog(std::uint64_t threadId);

    // Configuration: LogConfig.txt (see LogConfig.cpp).
    bool LoadConfig(const std::string& path);
    void SaveConfig(const std::string& path, int level);
    void CreateLogDirs();

    int Level() const { return level.load(std::memory_order_relaxed); }
    bool FoldersReady() const { return foldersReady.load(std::memory_order_acquire); }
    std::uint32_t OldLogSizeLimit() const { return oldLogSizeLimit.load(std::memory_order_relaxed); }
    std::uint64_t PartsKept() const { return partsKept.load(std::memory_order_relaxed); }
    std::uint64_t LinesPerPart() const { return linesPerPart.load(std::memory_order_relaxed); }
    std::string RunFolder() const;

    // True once process end has ended the thread logs; records are then
    // never enabled again.
    bool HasEnded() const { return ended.load(std::memory_order_acquire); }

private:
    friend class ThreadLog;
    friend struct TarveskoLoggerServerExit;

    TarveskoLoggerServer();
    void EndAtProcessExit();

    std::atomic<int> level{0};
    std::atomic<std::uint32_t> oldLogSizeLimit{300000000};
    std::atomic<std::uint64_t> linesPerPart{10000};
    std::atomic<std::uint64_t> partsKept{10};
    std::atomic<bool> foldersReady{false};
    std::atomic<bool> ended{false};

    // Guards the map, the folders, the thread log counter and the timer read
    // when a thread log is made. Nothing logs through the text logger while it
    // is held.
    mutable std::mutex mutex;
    std::string runFolder;
    std::string runningFolder;
    std::string completedFolder;
    PerformanceTimer timer;
    std::int32_t threadLogNumber = -1;
    std::unordered_map<std::uint64_t, std::unique_ptr<ThreadLog>> threadLogs;
    // Thread logs ended at process exit. Their threads may still hold records
    // bound to them, so they are kept (closed) rather than freed.
    std::vector<std::unique_ptr<ThreadLog>> endedLogs;

    // Serialises configuration loads; the remover of the last load.
    std::mutex configMutex;
    std::unique_ptr<OldLogRemover> oldLogRemover;
};

// One trace scope, normally on the stack of the function it traces. Records
// end on their own thread in the reverse order of their opening.
class TarveskoLogger
{
public:
    // Decides once whether this record writes: level not 0, the server's
    // level at least this one, and the run folders ready.
    explicit TarveskoLogger(int level);
    ~TarveskoLogger();
    TarveskoLogger(const TarveskoLogger&) = delete;
    TarveskoLogger& operator=(const TarveskoLogger&) = delete;

    bool IsEnabled() const { return enabled; }
    // Keeps the last element of the path ('/' and '\' both separate).
    void SetFile(const std::string& path);
    void SetFunction(const std::string& name) { function = name; }
    void SetLine(int lineNumber) { line = lineNumber; }

    // Mode 0 opens the scope ("[BEGIN]"); mode 1 writes a one-off message into
    // the thread's open trace. Does nothing once the record is open.
    void Log(const std::string& text, int mode);

    // A message line under the innermost open scope of this record's thread.
    void WriteMessage(const std::string& text);

private:
    friend class TarveskoLoggerServer;
    friend class TarveskoLoggerServer::ThreadLog;

    TarveskoLoggerServer::ThreadLog* threadLog = nullptr;
    std::weak_ptr<TarveskoLoggerServer> server;
    int level;
    bool enabled = false;
    bool opened = false;
    double beginTime = 0.0;    // ms on the thread log's timer
    double lastMarkTime = 0.0; // ms on the thread log's timer
    std::string file;
    std::string function;
    int line = -1;
    int mode = 0;
};

} // namespace tav
