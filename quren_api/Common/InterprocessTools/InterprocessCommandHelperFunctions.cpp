/*
 * Looks up per-thread serialization versions: the shared VersionManager keeps, under its mutex,
 * one table per thread id mapping a type name to the version to write, and GetVersion returns -1
 * whenever the calling thread has no table, its table is null or the name is absent. Both
 * functions emit trace lines only when their logger level is enabled.
 */
#include <quren_api/Common/InterprocessTools/BoostSerializable.h>
#include <quren_api/diagnostics/ConsoleOutputLogger.h>
#include <quren_api/diagnostics/ProcessHelpers.h>
#include <quren_api/diagnostics/TarveskoLogger.h>
#include <sstream>

namespace tav::Interprocess {

namespace {

const char* const TRACE_FILE = "InterprocessCommandHelperFunctions";

std::string AddressText(const void* address)
{
    std::ostringstream text;
    text << address;
    return text.str();
}

} // namespace

std::int32_t BoostSerializable::VersionManager::GetVersion(const BoostSerializable& record)
{
    std::lock_guard<std::mutex> lock(Mutex);
    // Keyed by the calling thread's id, so a table registered for one thread is not consulted for
    // another's writes.
    const auto found = Tables.find(tav::CurrentThreadId());
    if (found == Tables.end())
        return -1;
    const std::shared_ptr<Table> table = found->second;
    if (!table)
        return -1;
    const std::string name = record.GetSerializableInfo().TypeName;

    tav::TarveskoLogger trace(10);
    if (trace.IsEnabled()) {
        trace.SetFile(TRACE_FILE);
        trace.SetFunction("tav::Interprocess::BoostSerializable::VersionManager::GetVersion");
        trace.SetLine(17);
        trace.Log(ConsoleOutputLogger::Format("VersionManager at # looking for '#' in map containing this:",
                                              AddressText(table.get()), name),
                  0);
    }
    const auto entry = table->find(name);
    return entry == table->end() ? -1 : static_cast<std::int32_t>(entry->second);
}

BoostSerializable::VersionManager* BoostSerializable::GetWriteSerializeVersionManager()
{
    tav::TarveskoLogger trace(12);
    if (trace.IsEnabled()) {
        trace.SetFile(TRACE_FILE);
        trace.SetFunction("tav::Interprocess::BoostSerializable::GetWriteSerializeVersionManager");
        trace.SetLine(27);
        trace.Log("", 0);
    }
    // Created once on first use and never deleted, so the pointer stays valid even while static
    // objects are being destroyed.
    static VersionManager* const manager = new VersionManager();
    return manager;
}

} // namespace tav::Interprocess
