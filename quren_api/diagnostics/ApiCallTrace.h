#pragma once

// The API call trace: every traced operation of the scanner client library
// writes an entry line with its call number, thread, signature and arguments
// and an exit line with the negated number and its result, as ordinary
// "[log]" messages of the text logger:
//
//   tav::diag::api::ApiCallTrace trace(SIG_QUREN_START_ACQUISITION, this);
//   ...
//   trace.Leave(result);
//
// With the switch off a scope costs one read of the switch and two stores:
// no text is built and nothing is allocated.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace tav::api {
class Frame;
class QurenDeviceType;
class QurenFactory;
class QurenInterface;
class QurenMaintenanceStatus;
class QurenSynchronizationContext;
class QurenTimeout;
class PQuren;
} // namespace tav::api

namespace tav::diag::api {

void EnableApiCallTrace();
void DisableApiCallTrace();
bool IsApiCallTraceEnabled();

// Unique across threads; the first call of the process gets 1.
std::int64_t NextApiCallNumber();

// One traced value as its two texts.
struct TraceItem
{
    std::string type;
    std::string value;
};

// --- type texts --------------------------------------------------------------

// The inner type text of a traced kind. A kind without a specialisation does
// not compile, so nothing is traced under a made-up name.
template <class T>
struct TypeName;

#define TAV_TRACE_TYPE_NAME(Type, Text)                                                                                \
    template <>                                                                                                        \
    struct TypeName<Type>                                                                                              \
    {                                                                                                                  \
        static const char* Text_() { return Text; }                                                                    \
    }

// The fixed words of the platform's run-time type names.
TAV_TRACE_TYPE_NAME(int, "int");
TAV_TRACE_TYPE_NAME(bool, "bool");
TAV_TRACE_TYPE_NAME(double, "double");
TAV_TRACE_TYPE_NAME(std::int64_t, "__int64");
TAV_TRACE_TYPE_NAME(std::uint64_t, "unsigned __int64");
TAV_TRACE_TYPE_NAME(std::string, "std::string");
TAV_TRACE_TYPE_NAME(std::vector<std::string>, "std::vector<std::string>");
TAV_TRACE_TYPE_NAME(tav::api::QurenDeviceType, "tav::api::QurenDeviceType");
TAV_TRACE_TYPE_NAME(tav::api::QurenTimeout, "tav::api::QurenTimeout");
TAV_TRACE_TYPE_NAME(tav::api::QurenMaintenanceStatus, "tav::api::QurenMaintenanceStatus");
TAV_TRACE_TYPE_NAME(std::shared_ptr<tav::api::Frame>, "tav::api::PFrame");
TAV_TRACE_TYPE_NAME(tav::api::PQuren, "tav::api::PQuren");
TAV_TRACE_TYPE_NAME(tav::api::QurenSynchronizationContext*, "__int64");
TAV_TRACE_TYPE_NAME(const tav::api::QurenFactory*, "tav::api::QurenFactory*");
TAV_TRACE_TYPE_NAME(const tav::api::QurenInterface*, "tav::api::QurenInterface*");

#undef TAV_TRACE_TYPE_NAME

template <class T>
std::string TypeNameOf()
{
    return TypeName<T>::Text_();
}

// --- value texts -------------------------------------------------------------

// "0x" and the address as the stream writes an untyped pointer in hexadecimal.
std::string AddressText(const void* address);

std::string ToTraceString(int value);
std::string ToTraceString(bool value);
std::string ToTraceString(double value);
std::string ToTraceString(std::int64_t value);
std::string ToTraceString(std::uint64_t value);
std::string ToTraceString(const std::string& value);
std::string ToTraceString(const char* value);
std::string ToTraceString(const std::vector<std::string>& values);
// The value's own conversion to text.
std::string ToTraceString(const tav::api::QurenDeviceType& value);
std::string ToTraceString(const tav::api::QurenTimeout& value);
std::string ToTraceString(const tav::api::QurenMaintenanceStatus& value);
// "nullptr", or "-" for an empty frame, else its total scan count; then ","
// and the frame's address.
std::string ToTraceString(const std::shared_ptr<tav::api::Frame>& frame);
// The pointer's value as a signed decimal.
std::string ToTraceString(const tav::api::QurenSynchronizationContext* context);
std::string ToTraceString(const tav::api::QurenFactory* owner);
std::string ToTraceString(const tav::api::QurenInterface* owner);

// A device handle: "nullptr" when it holds no device, else the held device
// object's address. A template, so that any handle with a test for holding an
// object and a pointer access fits.
template <class Handle>
auto ToTraceString(const Handle& handle)
    -> decltype(static_cast<bool>(handle), static_cast<const void*>(handle.operator->()), std::string())
{
    return handle ? AddressText(static_cast<const void*>(handle.operator->())) : std::string("nullptr");
}

// --- items -------------------------------------------------------------------

// An argument: its type text and value text.
template <class T>
TraceItem Argument(const T& value)
{
    return TraceItem{TypeNameOf<T>(), ToTraceString(value)};
}

inline TraceItem Argument(tav::api::QurenSynchronizationContext* context)
{
    return TraceItem{TypeNameOf<tav::api::QurenSynchronizationContext*>(), ToTraceString(context)};
}

// A result or an out-parameter's value: "RetType<" type ">".
template <class T>
TraceItem Result(const T& value)
{
    return TraceItem{std::string("RetType<") + TypeNameOf<T>() + ">", ToTraceString(value)};
}

// The owner of the traced operation: "This<" type ">".
template <class Owner>
TraceItem OwnerItem(const Owner* owner)
{
    return TraceItem{std::string("This<") + TypeNameOf<const Owner*>() + ">", ToTraceString(owner)};
}

inline TraceItem CustomMessage(const std::string& text)
{
    return TraceItem{"CustomMessage", text};
}

// A text given as zero-terminated characters.
inline TraceItem CharactersItem(const char* text)
{
    return TraceItem{"string", ToTraceString(text)};
}

// An extra text of an exit (the identification, the exception text).
inline TraceItem TextItem(const std::string& text)
{
    return TraceItem{"std::string", text};
}

inline const TraceItem& AsItem(const TraceItem& item)
{
    return item;
}

template <class T>
TraceItem AsItem(const T& value)
{
    return Argument(value);
}

// --- lines -------------------------------------------------------------------

std::string FormatItems(const std::vector<TraceItem>& items);

// The argument-list text: each item as "type": "value", separated by ", ".
// Plain values are arguments; results and extra texts come as items.
template <class... Values>
std::string FormatApiCallArguments(const Values&... values)
{
    return FormatItems(std::vector<TraceItem>{AsItem(values)...});
}

// One line: "[log] #APICALL#" number "#" [thread "#"] signature "# { " list " }".
// The thread is written for an entry (a positive number) only.
void WriteApiCallLine(const std::string& signature, std::int64_t number, const std::string& arguments);

template <class... Values>
void LogApiCallLine(const char* signature, std::int64_t number, const Values&... values)
{
    WriteApiCallLine(std::string(signature ? signature : ""), number, FormatApiCallArguments(values...));
}

// --- the scope ---------------------------------------------------------------

class ApiCallTrace
{
public:
    // The signature is kept as a pointer: pass a literal.
    template <class... Args>
    ApiCallTrace(const char* signature, const tav::api::QurenFactory* owner, const Args&... args)
        : callNumber(Open()), signature(signature)
    {
        if (callNumber > 0)
            WriteEntry(OwnerItem(owner), args...);
    }

    template <class... Args>
    ApiCallTrace(const char* signature, const tav::api::QurenInterface* owner, const Args&... args)
        : callNumber(Open()), signature(signature)
    {
        if (callNumber > 0)
            WriteEntry(OwnerItem(owner), args...);
    }

    ApiCallTrace(const ApiCallTrace&) = delete;
    ApiCallTrace& operator=(const ApiCallTrace&) = delete;

    // Still open: the operation ended without an exit line, by an exception
    // or a path that does not leave. Writes the unexpected-leave exit; never
    // throws.
    ~ApiCallTrace();

    template <class R>
    void Leave(const R& result)
    {
        if (callNumber > 0)
            Exit(Result(result));
    }

    // A template, so that a literal message is not turned into a string
    // while the switch is off.
    template <class R, class M>
    void Leave(const R& result, const M& customMessage)
    {
        if (callNumber > 0)
            Exit(Result(result), CustomMessage(customMessage));
    }

    // An exit with other items (out-parameters, extra texts), each a
    // TraceItem (Result(...), TextItem(...)).
    template <class... Items>
    void Exit(const Items&... items)
    {
        if (callNumber <= 0)
            return;
        LogApiCallLine(signature, -callNumber, items...);
        callNumber = -1;
    }

    void LeaveWithException(const char* message, const std::string& text);

    // Runs the operation's body; an exception leaving it closes the scope
    // with its message and goes on, unchanged, to the caller. The message of
    // an exception is only reachable inside a handler, not from a destructor
    // during unwinding.
    template <class Body>
    decltype(auto) Run(Body&& body)
    {
        try
        {
            return std::forward<Body>(body)();
        }
        catch (...)
        {
            LeaveWithCurrentException();
            throw;
        }
    }

    std::int64_t CallNumber() const { return callNumber; }
    const char* Signature() const { return signature; }

private:
    static std::int64_t Open() { return IsApiCallTraceEnabled() ? NextApiCallNumber() : 0; }

    template <class... Args>
    void WriteEntry(const TraceItem& owner, const Args&... args)
    {
        LogApiCallLine(signature, callNumber, owner, args...);
    }

    // Inside a handler: the exit with the current exception's text.
    void LeaveWithCurrentException() noexcept;

    std::int64_t callNumber;
    const char* signature;
};

} // namespace tav::diag::api
