/*
 * Per-thread trace logging. A TarveskoLogger record's Log goes to the server's Write, which finds
 * or creates the calling thread's ThreadLog. Begin then pushes the record as a scope and writes
 * "[BEGIN]". Messages are written under the innermost scope, and End pops it. When the last scope
 * closes, the server destroys the log, which writes "[ENDLOG]" and moves the file or part folder
 * to the completed folder. Once a log reaches its line limit it goes on in numbered part files,
 * and only the newest closed parts are kept. At process end a static guard ends every open log but
 * never frees the server.
 */
#include <quren_api/diagnostics/TarveskoLogger.h>

#include <quren_api/diagnostics/OldLogRemover.h>
#include <quren_api/diagnostics/ProcessHelpers.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace tav {

namespace {

// Written by every factory constructor, read whenever a log path is built;
// factories may be made on several threads at once, hence the lock.
std::mutex& LogFolderVariablesMutex()
{
    // The mutex is allocated and never deleted, so it stays usable during static destruction.
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::vector<std::string>& LogFolderVariables()
{
    // Before any factory exists the library knows one variable.
    static auto* names = new std::vector<std::string>{"TAV_LOG_FILES_DIR"};
    return *names;
}

// Begin refuses a record that would open a 16th nested scope on a thread; such a record stays
// unopened.
constexpr std::size_t MAX_OPEN_SCOPES = 15;

std::string FormatMs(double ms)
{
    char buffer[64];
    // "%f" gives six decimals, so 1.5 becomes "1.500000".
    std::snprintf(buffer, sizeof buffer, "%f", ms);
    return buffer;
}

std::string PartNumberText(std::int32_t number)
{
    char buffer[32];
    // The part number is zero-padded to six digits: 3 becomes "[000003]".
    std::snprintf(buffer, sizeof buffer, "[%06d]", number);
    return buffer;
}

// Lines per part is configured as an unsigned 64-bit value but counted in
// signed 32 bits; larger values (or a "-5" that the unsigned read wrapped)
// would turn negative and start a new part on every line.
std::int32_t ClampLinesPerPart(std::uint64_t value)
{
    // For example, 10000 stays 10000, while 2^40 becomes INT32_MAX.
    return static_cast<std::int32_t>(std::min<std::uint64_t>(value, INT32_MAX));
}

bool ExistsNoThrow(const std::string& path)
{
    // Finish runs in destructors and at process end, so a filesystem error here reads as "absent"
    // instead of propagating.
    try
    {
        return FileExists(path);
    }
    catch (...)
    {
        return false;
    }
}

} // namespace

void SetLogFolderVariables(const std::vector<std::string>& names)
{
    std::lock_guard<std::mutex> lock(LogFolderVariablesMutex());
    LogFolderVariables() = names;
}

std::string LogRootFolder()
{
    // The list is copied under the lock, and the environment is read after the lock is released.
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> lock(LogFolderVariablesMutex());
        names = LogFolderVariables();
    }
    for (const auto& name : names)
    {
        std::string value = GetEnvironmentString(name);
        if (!value.empty())
            return value;
    }
    return ".";
}

std::string LogFilesFolder()
{
    return LogRootFolder() + "/TarveskoLogFiles/";
}

bool IsLoggerServerEnabled()
{
    return TarveskoLoggerServer::Instance()->Level() != 0;
}

// ---------------------------------------------------------------------------
// Thread log

class TarveskoLoggerServer::ThreadLog
{
public:
    ThreadLog(TarveskoLoggerServer& server, std::uint64_t threadId, const TarveskoLogger& first,
              std::uint64_t partsKept, std::uint64_t linesPerPart, double startOffset, std::int32_t number,
              const std::string& runningFolder, const std::string& completedFolder);
    ~ThreadLog();

    bool Begin(TarveskoLogger& record, const std::string& text);
    void WriteMessage(const std::string& text);
    void End();

    // Writes "[ENDLOG]", closes the file and moves the log to the completed
    // folder; later writes do nothing. Runs once.
    void Finish();

private:
    void CountLine();
    std::string Timestamp(int k);
    double NowMs();
    void EmitLine(const std::string& line);
    void WriteMessageLocked(const std::string& text);

    // Held by the owning thread while it writes, and by process end while it
    // ends a log whose thread may still be running.
    std::mutex mutex;
    TarveskoLoggerServer& server;
    std::uint64_t threadId;
    bool enabled;
    bool finished = false;
    std::ofstream stream;
    std::vector<TarveskoLogger*> scopes; // innermost last
    PerformanceTimer timer;
    double startOffset; // ms of the server's timer when this log was made
    std::string functionName;
    std::string baseName;
    std::string currentFileName;
    std::string partFolderName;
    std::string partFolderPrefix;
    std::string runningFolder;
    std::string completedFolder;
    std::int32_t linesInPart = 0;
    std::int32_t partNumber = 0;
    bool firstPart = true;
    std::int32_t linesPerPart;
    std::uint64_t partsKept;
    std::vector<std::string> closedParts; // oldest first
};

// ':', '<' and '>' in the function name are replaced so that it can form part of a file name. The
// first file is named like "[HHMMSS-number]function(threadId)[000000].txt", with an extra prefix
// for thread id 0. A disabled log opens no file, so its Begin always returns false.
TarveskoLoggerServer::ThreadLog::ThreadLog(TarveskoLoggerServer& owner, std::uint64_t id, const TarveskoLogger& first,
                                           std::uint64_t keep, std::uint64_t lines, double offset,
                                           std::int32_t number, const std::string& running,
                                           const std::string& completed)
    : server(owner), threadId(id), enabled(first.enabled), startOffset(offset), runningFolder(running),
      completedFolder(completed), linesPerPart(ClampLinesPerPart(lines)), partsKept(keep)
{
    timer.Start();
    functionName = first.function;
    for (char& c : functionName)
    {
        if (c == ':')
            c = '#';
        else if (c == '<')
            c = '(';
        else if (c == '>')
            c = ')';
    }
    if (!enabled)
        return;
    baseName = "[" + CurrentHourText() + CurrentMinuteSecondText() + "-" + std::to_string(number) + "]" +
               functionName + "(" + std::to_string(threadId) + ")";
    currentFileName = (threadId == 0 ? "0 - ERROR - " : "") + baseName + PartNumberText(0) + ".txt";
    stream.open(runningFolder + "/" + currentFileName, std::ios::out | std::ios::trunc);
    if (stream.is_open())
        EmitLine(Timestamp(0) + "[BEGINLOG]");
}

TarveskoLoggerServer::ThreadLog::~ThreadLog()
{
    Finish();
}

// One timer, started in the constructor, serves every timestamp and duration of this log.
double TarveskoLoggerServer::ThreadLog::NowMs()
{
    timer.Stop();
    return timer.ElapsedMs();
}

std::string TarveskoLoggerServer::ThreadLog::Timestamp(int k)
{
    char buffer[64];
    // The time shown is in seconds since the server's timer started: an offset of 2500 ms plus 500
    // ms prints 3.000000 in a field 15 wide. Indentation is two spaces per open scope plus k, so
    // two scopes with k = 1 give 6 spaces.
    std::snprintf(buffer, sizeof buffer, "[%15.6f]", (NowMs() + startOffset) / 1000.0);
    return std::string(buffer) + std::string(2 * (scopes.size() + static_cast<std::size_t>(k)), ' ');
}

void TarveskoLoggerServer::ThreadLog::EmitLine(const std::string& line)
{
    // The flush after each line keeps the file current if the process dies. CountLine may then
    // switch to a new part.
    stream << line << '\n';
    stream.flush();
    CountLine();
}

bool TarveskoLoggerServer::ThreadLog::Begin(TarveskoLogger& record, const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (finished || !stream.is_open())
        return false;
    // A mode-1 message is written only under an open scope, and only when the record names no
    // function or the innermost scope's function.
    if (record.mode == 1)
    {
        if (!scopes.empty() && (record.function.empty() || record.function == scopes.back()->function))
        {
            WriteMessageLocked(text);
            return true;
        }
        return false;
    }
    if (scopes.size() >= MAX_OPEN_SCOPES)
        return false;
    if (!record.enabled)
        return record.threadLog == this;
    // The record is bound to this log for its WriteMessage and destructor. Its two marks start
    // equal, so the first message shows two equal durations.
    record.threadLog = this;
    record.beginTime = record.lastMarkTime = NowMs();
    scopes.push_back(&record);
    std::string line = Timestamp(0) + "[BEGIN]" + record.file + " : " + record.function + "(" +
                       std::to_string(record.line) + ")";
    if (!text.empty())
        line += ": " + text;
    EmitLine(line);
    return true;
}

void TarveskoLoggerServer::ThreadLog::WriteMessage(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    WriteMessageLocked(text);
}

void TarveskoLoggerServer::ThreadLog::WriteMessageLocked(const std::string& text)
{
    if (!enabled || finished || !stream.is_open() || scopes.empty())
        return;
    // "a\nb" gives two lines, "a\n" gives one, and "" gives a single empty line.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size())
    {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
        {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.empty())
        lines.emplace_back();
    TarveskoLogger& innermost = *scopes.back();
    const double now = NowMs();
    // The two durations are the time since the innermost scope began and the time since its
    // previous message. Only the last line carries them.
    const std::string durations =
        " (" + FormatMs(now - innermost.beginTime) + "; " + FormatMs(now - innermost.lastMarkTime) + ")";
    innermost.lastMarkTime = now;
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        // The first line is indented one level under the scope, and each continuation line one
        // level further.
        std::string line = Timestamp(i == 0 ? 1 : 2) + lines[i];
        if (i + 1 == lines.size())
            line += durations;
        EmitLine(line);
    }
}

// The lock is released before RemoveThreadLog, because that call destroys this object together
// with its mutex.
void TarveskoLoggerServer::ThreadLog::End()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (scopes.empty())
            return;
        if (enabled && !finished && stream.is_open())
        {
            const TarveskoLogger& record = *scopes.back();
            EmitLine(Timestamp(0) + "[END]" + record.file + " : " + record.function + "(" +
                     std::to_string(record.line) + ") Duration: " + FormatMs(NowMs() - record.beginTime));
        }
        scopes.pop_back();
        if (!scopes.empty())
            return;
    }
    // Destroys this object; nothing of it may be touched afterwards.
    server.RemoveThreadLog(threadId);
}

void TarveskoLoggerServer::ThreadLog::CountLine()
{
    if (++linesInPart < linesPerPart)
        return;
    if (firstPart)
    {
        firstPart = false;
        partFolderName = baseName;
        partFolderPrefix = baseName + "/";
        std::error_code ignored;
        std::filesystem::create_directory(runningFolder + "/" + partFolderName, ignored);
        stream.close();
        MoveLongPath(runningFolder + "/" + currentFileName, runningFolder + "/" + partFolderPrefix + currentFileName);
    }
    else
    {
        stream.close();
    }
    ++partNumber;
    linesInPart = 0;
    closedParts.push_back(runningFolder + "/" + partFolderPrefix + currentFileName);
    currentFileName = baseName + PartNumberText(partNumber) + ".txt";
    stream.open(runningFolder + "/" + partFolderPrefix + currentFileName, std::ios::out | std::ios::trunc);
    // The oldest closed part files are deleted until at most partsKept remain; 0 keeps all of
    // them.
    if (partsKept != 0)
    {
        while (closedParts.size() > partsKept)
        {
            std::error_code ignored;
            std::filesystem::remove(closedParts.front(), ignored);
            closedParts.erase(closedParts.begin());
        }
    }
}

// The finished flag, set under the lock, lets the destructor and process end both call this with
// only one of them taking effect.
void TarveskoLoggerServer::ThreadLog::Finish()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (finished)
        return;
    finished = true;
    if (!enabled)
        return;
    if (stream.is_open())
    {
        stream << Timestamp(0) << "[ENDLOG]\n";
        stream.close();
    }
    // A log that never split moves as a single file; otherwise its whole part folder moves.
    const std::string name = firstPart ? currentFileName : partFolderName;
    if (name.empty())
        return;
    const std::string from = runningFolder + "/" + name;
    const std::string to = completedFolder + "/" + name;
    // An existing destination is never overwritten.
    if (ExistsNoThrow(from) && !ExistsNoThrow(to))
        MoveLongPath(from, to);
}

// ---------------------------------------------------------------------------
// Server

namespace {

// Ends the server's work at process end. The server itself is never freed:
// threads that outlive main may still ask it for its level or end their
// scopes, and must find a live (if ended) object.
struct ServerExit
{
    TarveskoLoggerServer* server;
    ~ServerExit();
};

} // namespace

// This friend gives the anonymous-namespace ServerExit access to the private EndAtProcessExit.
struct TarveskoLoggerServerExit
{
    static void End(TarveskoLoggerServer& server) { server.EndAtProcessExit(); }
};

ServerExit::~ServerExit()
{
    TarveskoLoggerServerExit::End(*server);
}

std::shared_ptr<TarveskoLoggerServer> TarveskoLoggerServer::Instance()
{
    // This shared_ptr is never deleted, so the records' weak_ptr locks still succeed after process
    // end.
    static auto* const server = new std::shared_ptr<TarveskoLoggerServer>(new TarveskoLoggerServer);
    // The guard is built right after the server and destroyed during static destruction, which is
    // when it ends the logs.
    static const ServerExit atExit{server->get()};
    return *server;
}

TarveskoLoggerServer::TarveskoLoggerServer()
{
    timer.Start();
}

TarveskoLoggerServer::~TarveskoLoggerServer()
{
    EndAtProcessExit();
}

void TarveskoLoggerServer::EndAtProcessExit()
{
    std::unique_ptr<OldLogRemover> remover;
    {
        std::lock_guard<std::mutex> lock(configMutex);
        // The remover is taken out under configMutex but destroyed outside it, so joining its
        // worker does not block configuration.
        remover = std::move(oldLogRemover);
    }
    remover.reset(); // stops and joins its worker
    std::vector<ThreadLog*> toEnd;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A second call, such as one from the destructor, returns here.
        if (ended.exchange(true))
            return;
        for (auto& entry : threadLogs)
        {
            toEnd.push_back(entry.second.get());
            // Logs are kept in endedLogs rather than freed, because bound records still call End
            // on them. Once finished, End only pops scopes, and RemoveThreadLog then finds nothing
            // to erase.
            endedLogs.push_back(std::move(entry.second));
        }
        threadLogs.clear();
    }
    // Finish runs outside the mutex because it writes and moves files.
    for (ThreadLog* log : toEnd)
        log->Finish();
}

std::string TarveskoLoggerServer::RunFolder() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return runFolder;
}

bool TarveskoLoggerServer::Write(TarveskoLogger& record, const std::string& text, std::uint64_t threadId)
{
    // A record that is not enabled never makes a thread log: a log made for it
    // would have no file, keep a pointer to the record after it is gone and
    // silence its thread for good.
    if (record.mode == 0 && !record.enabled)
        return false;
    ThreadLog* log = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (ended.load())
            return false;
        auto found = threadLogs.find(threadId);
        if (found == threadLogs.end())
        {
            // A mode-1 message never creates a log, so it returns false on a thread with no open
            // scope.
            if (record.mode != 0)
                return false;
            timer.Stop();
            const double offset = timer.ElapsedMs();
            // The counter starts at -1, so the first log is numbered 0.
            ++threadLogNumber;
            auto created = std::make_unique<ThreadLog>(*this, threadId, record, PartsKept(), LinesPerPart(), offset,
                                                       threadLogNumber, runningFolder, completedFolder);
            found = threadLogs.emplace(threadId, std::move(created)).first;
        }
        log = found->second.get();
    }
    if (record.mode == 0)
        record.server = Instance();
    // Begin runs after the server mutex is released, so writing to the thread's file never blocks
    // other threads' lookups.
    return log->Begin(record, text);
}

void TarveskoLoggerServer::RemoveThreadLog(std::uint64_t threadId)
{
    std::unique_ptr<ThreadLog> removed;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = threadLogs.find(threadId);
        if (found == threadLogs.end())
            return;
        // The log is destroyed when removed goes out of scope, which runs Finish.
        removed = std::move(found->second);
        threadLogs.erase(found);
    }
    // Destroyed outside the mutex: ending a log writes and moves files.
}

// ---------------------------------------------------------------------------
// Record

TarveskoLogger::TarveskoLogger(int recordLevel) : level(recordLevel)
{
    const auto current = TarveskoLoggerServer::Instance();
    // For example, with server level 3, a record of level 2 is enabled and one of level 4 is not.
    // This result is never re-evaluated.
    enabled = level != 0 && current->Level() >= level && current->FoldersReady() && !current->HasEnded();
}

TarveskoLogger::~TarveskoLogger()
{
    // Only an opened record was pushed as a scope, so only it may pop one.
    if (!opened)
        return;
    if (auto alive = server.lock())
        threadLog->End();
}

void TarveskoLogger::SetFile(const std::string& path)
{
    // "C:\\dir\\a.cpp" gives "a.cpp", and "a.cpp" stays unchanged.
    const std::size_t separator = path.find_last_of("/\\");
    file = separator == std::string::npos ? path : path.substr(separator + 1);
}

void TarveskoLogger::Log(const std::string& text, int logMode)
{
    // The mode is stored even when the record is already open. Only a successful mode-0 call marks
    // the record opened, so mode-1 calls can repeat.
    mode = logMode;
    if (opened)
        return;
    const bool written = TarveskoLoggerServer::Instance()->Write(*this, text, CurrentThreadId());
    if (logMode == 0)
        opened = written;
}

void TarveskoLogger::WriteMessage(const std::string& text)
{
    if (!opened)
        return;
    if (auto alive = server.lock())
        threadLog->WriteMessage(text);
}

} // namespace tav
