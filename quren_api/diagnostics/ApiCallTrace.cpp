/*
 * Turns a traced call into text and writes it as one logger line. A process-wide switch and call
 * counter decide whether a scope is traced and which number it gets. Each value kind has a
 * converter to a value text, and FormatItems joins the typed items into the argument list.
 * WriteApiCallLine prints entry lines with a positive number and the thread, and exit lines with
 * the negated number. The scope's exit paths mark the call closed with -1, so at most one exit
 * line follows each entry.
 */
#include <quren_api/diagnostics/ApiCallTrace.h>

#include <quren_api/QurenAPI/Frame.h>
#include <quren_api/QurenAPI/QurenEnumerations.h>
#include <quren_api/diagnostics/ConsoleOutputLogger.h>
#include <quren_api/diagnostics/ProcessHelpers.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <exception>
#include <ostream>

namespace tav::diag::api {

namespace {

// Decided once, while the first factory is made, and only read afterwards.
std::atomic<bool> traceEnabled{false};
// Starts at 1 because fetch_add returns the value before the increment, so the first number handed
// out is 1. Zero and negative numbers mean untraced or closed.
std::atomic<std::int64_t> callCounter{1};

} // namespace

void EnableApiCallTrace()
{
    // Relaxed order is enough: only the flag's own value is read, and no other data is published
    // through it.
    traceEnabled.store(true, std::memory_order_relaxed);
}

void DisableApiCallTrace()
{
    traceEnabled.store(false, std::memory_order_relaxed);
}

bool IsApiCallTraceEnabled()
{
    return traceEnabled.load(std::memory_order_relaxed);
}

std::int64_t NextApiCallNumber()
{
    return callCounter.fetch_add(1, std::memory_order_relaxed);
}

std::string AddressText(const void* address)
{
    // What the stream writes for an untyped pointer: "0x" and lower-case hex
    // digits without leading zeros.
    char digits[2 + 2 * sizeof(std::uintptr_t)] = {'0', 'x'};
    // The buffer holds "0x" plus two hex digits per byte of the widest address, so to_chars cannot
    // run out of room. For example, 0x1a2b gives "0x1a2b", and a null pointer gives "0x0".
    const auto end =
        std::to_chars(digits + 2, digits + sizeof digits, reinterpret_cast<std::uintptr_t>(address), 16).ptr;
    return std::string(digits, end);
}

std::string ToTraceString(int value)
{
    return std::to_string(value);
}

std::string ToTraceString(bool value)
{
    return value ? "1" : "0";
}

std::string ToTraceString(double value)
{
    // "%f" writes every integer digit, so a large magnitude can need hundreds of characters. A
    // longer result takes the second, sized pass below.
    char buffer[512];
    const int length = std::snprintf(buffer, sizeof buffer, "%f", value);
    if (length < 0)
        return std::string();
    if (static_cast<std::size_t>(length) < sizeof buffer)
        return std::string(buffer, static_cast<std::size_t>(length));
    // One extra byte makes room for the terminator snprintf always writes. The resize drops it
    // again.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%f", value);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string ToTraceString(std::int64_t value)
{
    return std::to_string(value);
}

std::string ToTraceString(std::uint64_t value)
{
    return std::to_string(value);
}

std::string ToTraceString(const std::string& value)
{
    return value;
}

std::string ToTraceString(const char* value)
{
    return value ? std::string(value) : std::string();
}

std::string ToTraceString(const std::vector<std::string>& values)
{
    // Every value is followed by a comma, including the last. For {"a","b"} the result is
    // "size=2,values=a,b,".
    std::string text = "size=" + std::to_string(values.size()) + ",values=";
    for (const auto& value : values)
        text += value + ",";
    return text;
}

std::string ToTraceString(const tav::api::QurenDeviceType& value)
{
    return static_cast<std::string>(value);
}

std::string ToTraceString(const tav::api::QurenTimeout& value)
{
    return static_cast<std::string>(value);
}

std::string ToTraceString(const tav::api::QurenMaintenanceStatus& value)
{
    return static_cast<std::string>(value);
}

std::string ToTraceString(const std::shared_ptr<tav::api::Frame>& frame)
{
    if (!frame)
        return "nullptr";
    // The count is signed: a bad frame text can make it negative.
    const std::string count = frame->Empty() ? std::string("-") : std::to_string(frame->Info.TotalScanCount);
    // For example, "17,0x55d0c0" for a frame whose total scan count is 17.
    return count + "," + AddressText(frame.get());
}

std::string ToTraceString(const tav::api::QurenSynchronizationContext* context)
{
    // The value goes through intptr_t, so an address with the top bit set prints as a negative
    // number. Null prints "0".
    return std::to_string(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(context)));
}

std::string ToTraceString(const tav::api::QurenFactory* owner)
{
    return owner ? AddressText(owner) : std::string("nullptr");
}

std::string ToTraceString(const tav::api::QurenInterface* owner)
{
    return owner ? AddressText(owner) : std::string("nullptr");
}

std::string FormatItems(const std::vector<TraceItem>& items)
{
    std::string text;
    // For two items the result is "int": "5", "bool": "1", with no separator before the first item
    // and none after the last.
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        if (i > 0)
            text += ", ";
        text += '"';
        text += items[i].type;
        text += "\": \"";
        text += items[i].value;
        text += '"';
    }
    return text;
}

void WriteApiCallLine(const std::string& signature, std::int64_t number, const std::string& arguments)
{
    // Each piece is one output operation; the logger keeps a thread's pieces
    // together until the line feed.
    ConsoleOutputLogger& log = *ConsoleOutputLogger::Instance();
    if (number > 0)
    {
        // A thread's id does not change; asking the system per line costs more
        // than the rest of the line.
        thread_local const std::uint32_t thread = CurrentThreadId();
        // Only entry lines carry the thread. An exit is matched to its entry by the number alone.
        log << "[log] #APICALL#" << number << "#" << thread << "#";
    }
    else
        log << "[log] #APICALL#" << number << "#";
    log << signature << "# { " << arguments << " }" << std::endl;
}

ApiCallTrace::~ApiCallTrace()
{
    // A number at or below zero means the call was never traced or already has its exit line.
    if (callNumber <= 0)
        return;
    try
    {
        LeaveWithException("unexpeted leave", std::string());
    }
    catch (...)
    {
        // Ending a scope runs during unwinding: nothing may leave it.
        callNumber = -1;
    }
}

void ApiCallTrace::LeaveWithException(const char* message, const std::string& text)
{
    if (callNumber <= 0)
        return;
    // The exit line repeats the signature under the negated number. Setting -1 afterwards makes
    // later exits and the destructor write nothing.
    LogApiCallLine(signature, -callNumber, CharactersItem(message), TextItem(text));
    callNumber = -1;
}

void ApiCallTrace::LeaveWithCurrentException() noexcept
{
    if (callNumber <= 0)
        return;
    try
    {
        std::string text;
        try
        {
            // Rethrowing is the only way to reach what() of an exception held as exception_ptr.
            // With no current exception, the text stays empty.
            if (const std::exception_ptr current = std::current_exception())
                std::rethrow_exception(current);
        }
        catch (const std::exception& e)
        {
            text = std::string("exception: \"") + e.what() + "\"";
        }
        catch (...)
        {
            // Not a standard exception: no message to show.
        }
        LeaveWithException("unexpeted leave", text);
    }
    catch (...)
    {
        // The function is noexcept, so a failure while building or writing the line is swallowed
        // here. The scope is still marked closed.
        callNumber = -1;
    }
}

} // namespace tav::diag::api
