// The API call trace: the value and type texts in this process, the lines as
// a fresh child writes them into its console log, and every signature text.

#include <quren_api/QurenAPI/Frame.h>
#include <quren_api/QurenAPI/QurenEnumerations.h>
#include <quren_api/diagnostics/ApiCallSignatures.h>
#include <quren_api/diagnostics/ApiCallTrace.h>
#include <quren_api/diagnostics/ToText.h>

#include "ApiTraceChildRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace {

using namespace tav::diag::api;
using quren_test::ApiConsoleLog;
using quren_test::ReportValue;
using quren_test::RunApiTraceChild;
using quren_test::ScratchFolder;

// Formats an address with printf's %p, a route apart from the trace's own AddressText, and the
// expected frame, handle and owner texts are built from it.
std::string Pointer(const void* p)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%p", p);
    return buffer;
}

// A handle double: holds an object or nothing, as the device handle does.
struct HandleDouble
{
    // Null means no object; the expected texts write such a handle as "nullptr" and a held one as
    // the address it holds.
    int* held = nullptr;
    explicit operator bool() const { return held != nullptr; }
    int* operator->() const { return held; }
};

// Each case pairs the type text and the value text that one trace item must carry, across
// arguments, results, owners, plain characters and custom messages.
TEST(ApiCallTrace, TypeAndValueTexts)
{
    // The three frames cover the cases the expected texts tell apart: a frame with no data writes
    // "-" before its address, while frames given point-cloud or texture data write their
    // TotalScanCount, so 5 gives "5," and -3 gives "-3,".
    auto empty = std::make_shared<tav::api::Frame>();
    auto counted = std::make_shared<tav::api::Frame>();
    counted->PointCloud.Resize(std::vector<int>{1, 2});
    counted->Info.TotalScanCount = 5;
    auto negative = std::make_shared<tav::api::Frame>();
    negative->Texture.Resize(std::vector<int>{1, 1});
    negative->Info.TotalScanCount = -3;
    int device = 0;
    // A pointer built from -4096 and never dereferenced; the expected text shows a synchronization
    // context written as a signed 64-bit number of type "__int64", not as an address.
    auto* context = reinterpret_cast<tav::api::QurenSynchronizationContext*>(std::intptr_t(-4096));
    // The factory pointer only aliases device's address, so the owner text can be compared with
    // Pointer(&device).
    auto* factory = reinterpret_cast<const tav::api::QurenFactory*>(&device);

    struct Case
    {
        const char* name;
        TraceItem item;
        std::string type;
        std::string value;
    };
    // Doubles are expected in fixed notation with six decimals, so 1e20 is written out in full;
    // the largest uint64 stays unsigned; texts keep quotes and line feeds; a list writes its size,
    // then each value followed by a comma, and an empty list ends at "values="; time-outs -1 and 0
    // get names, others their number.
    const std::vector<Case> cases = {
        {"int", Argument(-12), "int", "-12"},
        {"bool false", Argument(false), "bool", "0"},
        {"bool result", Result(true), "RetType<bool>", "1"},
        {"double", Result(1.5), "RetType<double>", "1.500000"},
        {"large double", Result(1e20), "RetType<double>", "100000000000000000000.000000"},
        {"count", Result(std::uint64_t(18446744073709551615ull)), "RetType<unsigned __int64>", "18446744073709551615"},
        {"text", Argument(std::string("a\"b\nc")), "std::string", "a\"b\nc"},
        {"list", Argument(std::vector<std::string>{"a", "b"}), "std::vector<std::string>", "size=2,values=a,b,"},
        {"empty list", Argument(std::vector<std::string>{}), "std::vector<std::string>", "size=0,values="},
        {"context", Argument(context), "__int64", "-4096"},
        {"null context", Argument(static_cast<tav::api::QurenSynchronizationContext*>(nullptr)), "__int64", "0"},
        {"time-out -1", Argument(tav::api::QurenTimeout(-1)), "tav::api::QurenTimeout", "Infinity"},
        {"time-out 0", Argument(tav::api::QurenTimeout(0)), "tav::api::QurenTimeout", "ZeroTimeout"},
        {"time-out 250", Argument(tav::api::QurenTimeout(250)), "tav::api::QurenTimeout", "250"},
        {"device type", Argument(tav::api::QurenDeviceType(1)), "tav::api::QurenDeviceType", "Quren3DScan"},
        {"maintenance", Result(tav::api::QurenMaintenanceStatus(100)), "RetType<tav::api::QurenMaintenanceStatus>",
         "QurenMaintenanceError"},
        {"null frame", Result(tav::api::PFrame()), "RetType<tav::api::PFrame>", "nullptr"},
        {"empty frame", Result(empty), "RetType<tav::api::PFrame>", "-," + Pointer(empty.get())},
        {"frame of 5 scans", Result(counted), "RetType<tav::api::PFrame>", "5," + Pointer(counted.get())},
        {"negative count", Result(negative), "RetType<tav::api::PFrame>", "-3," + Pointer(negative.get())},
        {"empty handle", TraceItem{"", ToTraceString(HandleDouble{})}, "", "nullptr"},
        {"handle", TraceItem{"", ToTraceString(HandleDouble{&device})}, "", Pointer(&device)},
        {"owner", OwnerItem(factory), "This<tav::api::QurenFactory*>", Pointer(&device)},
        {"null owner", OwnerItem(static_cast<const tav::api::QurenInterface*>(nullptr)),
         "This<tav::api::QurenInterface*>", "nullptr"},
        {"characters", CharactersItem("unexpeted leave"), "string", "unexpeted leave"},
        {"null characters", CharactersItem(nullptr), "string", ""},
        {"custom message", CustomMessage("timeout"), "CustomMessage", "timeout"},
    };
    for (const auto& c : cases)
    {
        // Names the failing case in the output; type and value are checked apart so a failure
        // shows which one differs.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.item.type, c.type);
        EXPECT_EQ(c.item.value, c.value);
    }
    // A 64-bit signed integer takes the "__int64" spelling, while a class type keeps its qualified
    // name.
    EXPECT_EQ(TypeNameOf<std::int64_t>(), "__int64");
    EXPECT_EQ(TypeNameOf<tav::api::PQuren>(), "tav::api::PQuren");
    // An address carries exactly one "0x".
    EXPECT_EQ(AddressText(&device).rfind("0x0x", 0), std::string::npos);
}

// Numbers and addresses are written without a stream; the texts must stay
// what a fresh default-formatted stream writes, at the ends of every range.
TEST(ApiCallTrace, NumbersAndAddressesAsAStreamWritesThem)
{
    // The reference: a fresh ostringstream with default flags, which ToText and AddressText must
    // match byte for byte.
    const auto streamed = [](const auto& value) {
        std::ostringstream stream;
        stream << value;
        return stream.str();
    };
    EXPECT_EQ(tav::ToText(0), streamed(0));
    // The signed minimums and unsigned maximums are the ends of each range; a signed minimum has
    // no positive counterpart in its own type.
    EXPECT_EQ(tav::ToText(std::numeric_limits<int>::min()), streamed(std::numeric_limits<int>::min()));
    EXPECT_EQ(tav::ToText(std::numeric_limits<std::int64_t>::min()), streamed(std::numeric_limits<std::int64_t>::min()));
    EXPECT_EQ(tav::ToText(std::numeric_limits<std::int64_t>::max()), streamed(std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(tav::ToText(-1LL), streamed(-1LL));
    EXPECT_EQ(tav::ToText(std::numeric_limits<std::uint32_t>::max()), streamed(std::numeric_limits<std::uint32_t>::max()));
    EXPECT_EQ(tav::ToText(std::numeric_limits<std::uint64_t>::max()), streamed(std::numeric_limits<std::uint64_t>::max()));
    EXPECT_EQ(tav::ToText(40000UL), streamed(40000UL));
    // Kinds the stream writes otherwise keep it: a char is a character, a bool a digit.
    EXPECT_EQ(tav::ToText('A'), "A");
    // bool and short have no ToText overload of their own, so they take the stream template: true
    // writes "1" and short(-7) writes "-7".
    EXPECT_EQ(tav::ToText(true), "1");
    EXPECT_EQ(tav::ToText(short(-7)), "-7");

    int local = 0;
    // Addresses from 1 up to all bits set, plus a real stack address, cover short and full-width
    // hexadecimal texts.
    for (const std::uintptr_t address : {std::uintptr_t(1), std::uintptr_t(0xabcdef), std::uintptr_t(0x7ffc0000f00d),
                                         reinterpret_cast<std::uintptr_t>(&local), ~std::uintptr_t(0)})
    {
        const void* pointer = reinterpret_cast<const void*>(address);
        EXPECT_EQ(AddressText(pointer), streamed(pointer)) << address;
    }
}

TEST(ApiCallTrace, ArgumentList)
{
    // Each item becomes "type": "value" and items are joined with ", "; plain arguments such as 7
    // or a std::string take their type text from their C++ type, and the quote inside "q\"" is
    // written unescaped.
    EXPECT_EQ(FormatApiCallArguments(Result(true)), R"("RetType<bool>": "1")");
    EXPECT_EQ(FormatApiCallArguments(CharactersItem("a"), 7, std::string("q\"")),
              R"("string": "a", "int": "7", "std::string": "q"")");
}

TEST(ApiCallTrace, CallNumbersUniqueAcrossThreads)
{
    constexpr int threads = 8;
    constexpr int calls = 10000;
    // Each thread writes only its own vector, so taking numbers needs no lock here; they are
    // merged into one set after join.
    std::vector<std::vector<std::int64_t>> taken(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&taken, t] {
            for (int i = 0; i < calls; ++i)
                taken[t].push_back(NextApiCallNumber());
        });
    for (auto& worker : workers)
        worker.join();
    std::set<std::int64_t> all;
    for (const auto& numbers : taken)
        all.insert(numbers.begin(), numbers.end());
    // This process takes no other numbers: they are 1 to 80000, once each.
    ASSERT_EQ(all.size(), std::size_t(threads * calls));
    EXPECT_EQ(*all.begin(), 1);
    EXPECT_EQ(*all.rbegin(), threads * calls);
}

// --- lines of a child ----------------------------------------------------------

std::string Escape(const std::string& text)
{
    // Puts a backslash before each regular-expression metacharacter ($& is the whole match), so
    // signatures with parentheses, '*' or '|' are matched literally.
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The console log must be these lines, each after a time stamp.
void ExpectLines(const std::string& log, const std::vector<std::string>& lines)
{
    // regex_match needs the whole log to fit, so an extra, missing or reordered line fails; each
    // line needs a stamp with date, time to the millisecond and a space, and its own line feed.
    std::string pattern;
    for (const auto& line : lines)
        pattern += R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )" + Escape(line) + "\n";
    EXPECT_TRUE(std::regex_match(log, std::regex(pattern))) << log;
}

namespace sig = tav::diag::api::signatures;

// The thread id and device address come from the child's error output, as only the child knows
// them; log is its console log file.
struct TraceRun
{
    std::string tid;
    std::string device;
    std::string log;
    quren_test::ChildResult result;
};

// Runs the child as "trace <case>" under a scratch root made from the case name, then gathers the
// reported values and the console log under that root.
TraceRun TraceCase(const std::string& what)
{
    const std::string root = ScratchFolder(what);
    TraceRun run;
    run.result = RunApiTraceChild(root, {"trace", what});
    run.tid = ReportValue(run.result.err, "tid");
    run.device = ReportValue(run.result.err, "device");
    run.log = ApiConsoleLog(root);
    return run;
}

TEST(ApiCallTraceLines, ExampleOfTheFirstCall)
{
    const TraceRun run = TraceCase("example");
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    const std::string signature = "bool __cdecl tav::api::Quren::StartAcquisition(void)";
    // The entry line carries the call number, thread id, signature and arguments; the exit line
    // negates the number and leaves out the thread id.
    ExpectLines(run.log, {"#APICALL#1#" + run.tid + "#" + signature + "# { \"This<tav::api::QurenInterface*>\": \"" +
                              run.device + "\" }",
                          "#APICALL#-1#" + signature + "# { \"RetType<bool>\": \"1\" }"});
    // Standard output must hold the same lines as the console log file.
    EXPECT_EQ(run.result.out, run.log);
}

TEST(ApiCallTraceLines, SwitchOffWritesNothingAndKeepsTheCounter)
{
    const TraceRun run = TraceCase("off");
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    // With tracing switched off no line reaches standard output, and the child's report of 1 as
    // the next call number shows the switched-off scope took none.
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(ReportValue(run.result.err, "next"), "1");
}

TEST(ApiCallTraceLines, ExitCases)
{
    const std::string start = "bool __cdecl tav::api::Quren::StartAcquisition(void)";
    const std::string connect = "bool __cdecl tav::api::Quren::Connect(void)";
    const std::string createType = "class tav::api::PQuren __cdecl tav::api::QurenFactory::Create(class tav::api::QurenDeviceType)";
    const std::string createVoid = "class tav::api::PQuren __cdecl tav::api::QurenFactory::Create(void)";
    const std::string canConnect = "bool __cdecl tav::api::QurenFactory::CanConnect(const class std::basic_string<char,struct std::char_traits<char>,class std::allocator<char> > &)";
    struct Case
    {
        const char* what;
        // Line builders take the thread id and device address, which are known only once the child
        // has run.
        std::function<std::vector<std::string>(const std::string& tid, const std::string& device)> lines;
        std::string caught;
    };
    // nested: the inner call takes number 2 and its exit line -2 comes before the outer -1. throw:
    // a std::exception's what() text appears in the exit line and the child still catches the
    // exception. throwother: a non-standard exception leaves that text empty. noleave: a scope
    // ended without Leave writes the same line. custom: the custom message follows the result.
    const std::vector<Case> cases = {
        {"nested",
         [&](const std::string& tid, const std::string& device) {
             const std::string owner = "\"This<tav::api::QurenFactory*>\": \"" + device + "\"";
             return std::vector<std::string>{"#APICALL#1#" + tid + "#" + createType + "# { " + owner + ", \"int\": \"1\" }",
                                             "#APICALL#2#" + tid + "#" + createVoid + "# { " + owner + " }",
                                             "#APICALL#-2#" + createVoid + "# { \"RetType<bool>\": \"0\" }",
                                             "#APICALL#-1#" + createType + "# { \"RetType<bool>\": \"1\" }"};
         },
         ""},
        {"twice",
         [&](const std::string& tid, const std::string& device) {
             return std::vector<std::string>{
                 "#APICALL#1#" + tid + "#" + start + "# { \"This<tav::api::QurenInterface*>\": \"" + device + "\" }",
                 "#APICALL#-1#" + start + "# { \"RetType<bool>\": \"1\" }"};
         },
         ""},
        {"throw",
         [&](const std::string& tid, const std::string& device) {
             return std::vector<std::string>{
                 "#APICALL#1#" + tid + "#" + connect + "# { \"This<tav::api::QurenInterface*>\": \"" + device + "\" }",
                 "#APICALL#-1#" + connect + "# { \"string\": \"unexpeted leave\", \"std::string\": \"exception: \"x\"\" }"};
         },
         "runtime_error:x"},
        {"throwother",
         [&](const std::string& tid, const std::string& device) {
             return std::vector<std::string>{
                 "#APICALL#1#" + tid + "#" + connect + "# { \"This<tav::api::QurenInterface*>\": \"" + device + "\" }",
                 "#APICALL#-1#" + connect + "# { \"string\": \"unexpeted leave\", \"std::string\": \"\" }"};
         },
         "NotStandard"},
        {"noleave",
         [&](const std::string& tid, const std::string& device) {
             return std::vector<std::string>{
                 "#APICALL#1#" + tid + "#" + connect + "# { \"This<tav::api::QurenInterface*>\": \"" + device + "\" }",
                 "#APICALL#-1#" + connect + "# { \"string\": \"unexpeted leave\", \"std::string\": \"\" }"};
         },
         ""},
        {"custom",
         [&](const std::string& tid, const std::string& device) {
             return std::vector<std::string>{
                 "#APICALL#1#" + tid + "#" + connect + "# { \"This<tav::api::QurenInterface*>\": \"" + device + "\" }",
                 "#APICALL#-1#" + connect +
                     "# { \"RetType<bool>\": \"0\", \"CustomMessage\": \"already connected\" }"};
         },
         ""},
        {"quote",
         [&](const std::string& tid, const std::string&) {
             // Values are not escaped; the line feed in the value ends a
             // console line of its own.
             return std::vector<std::string>{
                 "#APICALL#1#" + tid + "#" + canConnect +
                     "# { \"This<tav::api::QurenFactory*>\": \"nullptr\", \"std::string\": \"a\"b",
                 "c\\d\" }", "#APICALL#-1#" + canConnect + "# { \"RetType<bool>\": \"1\" }"};
         },
         ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const TraceRun run = TraceCase(c.what);
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        std::vector<std::string> lines = c.lines(run.tid, run.device);
        // The quote case is checked with find, since the part after the line feed has no stamp and
        // ExpectLines' pattern cannot match it; its caught value is not compared.
        if (std::string(c.what) == "quote")
        {
            // The part after the line feed is a line without a stamp.
            const std::string expected = "#APICALL#1#" + run.tid + "#" + canConnect +
                                         "# { \"This<tav::api::QurenFactory*>\": \"nullptr\", \"std::string\": \"a\"b\n"
                                         "c\\d\" }\n";
            EXPECT_NE(run.log.find(expected), std::string::npos) << run.log;
            EXPECT_NE(run.log.find("#APICALL#-1#" + canConnect + "# { \"RetType<bool>\": \"1\" }\n"), std::string::npos);
            continue;
        }
        ExpectLines(run.log, lines);
        // caught stays empty unless the case threw; it shows the exception reached the caller
        // after the scope ended.
        EXPECT_EQ(ReportValue(run.result.err, "caught"), c.caught);
    }
}

// Ending a scope while no line can be built (memory exhausted on the calling
// thread) neither throws nor ends the process, hands the caller's exception
// on, and leaves the trace working for the next call.
TEST(ApiCallTraceLines, ExitLineThatCannotBeWritten)
{
    const TraceRun run = TraceCase("nomemory");
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    // Signal 0: the child ended by itself and was not killed.
    EXPECT_EQ(run.result.signal, 0);
    EXPECT_EQ(ReportValue(run.result.err, "caught"), "runtime_error:x");
    const std::string connect = "bool __cdecl tav::api::Quren::Connect(void)";
    const std::string start = "bool __cdecl tav::api::Quren::StartAcquisition(void)";
    const std::string owner = "# { \"This<tav::api::QurenInterface*>\": \"" + run.device + "\" }";
    // Calls 1 and 2 have no exit line, as none could be built, yet call 3 still gets its number
    // and both its lines.
    ExpectLines(run.log, {"#APICALL#1#" + run.tid + "#" + connect + owner, "#APICALL#2#" + run.tid + "#" + connect + owner,
                          "#APICALL#3#" + run.tid + "#" + start + owner,
                          "#APICALL#-3#" + start + "# { \"RetType<bool>\": \"1\" }"});
}

TEST(ApiCallTraceLines, ExitKinds)
{
    const std::string root = ScratchFolder();
    const auto result = RunApiTraceChild(root, {"trace", "exits"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string tid = ReportValue(result.err, "tid");
    const std::string device = ReportValue(result.err, "device");
    // The frame address the child reports is the one the exit lines must contain.
    const std::string frame = ReportValue(result.err, "frame");
    const std::string factory = "\"This<tav::api::QurenFactory*>\": \"" + device + "\"";
    const std::string owner = "\"This<tav::api::QurenInterface*>\": \"" + device + "\"";
    // Each GetFrame overload writes all its results in the order shown: time and frame, success
    // and frame, or success, time and frame; the time-outs 250, -1 and 0 show as "250", "Infinity"
    // and "ZeroTimeout".
    ExpectLines(ApiConsoleLog(root),
                {"#APICALL#1#" + tid + "#" + sig::QurenFactory_CreateAndConnectFirstAttached + "# { " + factory + " }",
                 "#APICALL#-1#" + std::string(sig::QurenFactory_CreateAndConnectFirstAttached) +
                     "# { \"RetType<tav::api::PQuren>\": \"nullptr\", \"std::string\": \"\" }",
                 "#APICALL#2#" + tid + "#" + sig::Quren_GetFrame_TimeoutTimeFlag + "# { " + owner +
                     ", \"tav::api::QurenTimeout\": \"250\" }",
                 "#APICALL#-2#" + std::string(sig::Quren_GetFrame_TimeoutTimeFlag) +
                     "# { \"RetType<tav::api::PFrame>\": \"-," + frame + "\", \"RetType<double>\": \"12.250000\" }",
                 "#APICALL#3#" + tid + "#" + sig::Quren_GetFrame_TimeoutFrame + "# { " + owner +
                     ", \"tav::api::QurenTimeout\": \"Infinity\" }",
                 "#APICALL#-3#" + std::string(sig::Quren_GetFrame_TimeoutFrame) +
                     "# { \"RetType<bool>\": \"1\", \"RetType<tav::api::PFrame>\": \"-," + frame + "\" }",
                 "#APICALL#4#" + tid + "#" + sig::Quren_GetFrame_TimeoutTimeFlagFrame + "# { " + owner +
                     ", \"tav::api::QurenTimeout\": \"ZeroTimeout\" }",
                 "#APICALL#-4#" + std::string(sig::Quren_GetFrame_TimeoutTimeFlagFrame) +
                     "# { \"RetType<bool>\": \"0\", \"RetType<double>\": \"0.500000\", "
                     "\"RetType<tav::api::PFrame>\": \"nullptr\" }"});
}

TEST(ApiCallTraceLines, FeatureObject)
{
    const std::string root = ScratchFolder();
    const auto result = RunApiTraceChild(root, {"trace", "feature"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string tid = ReportValue(result.err, "tid");
    const std::string owner = "\"This<tav::api::QurenInterface*>\": \"" + ReportValue(result.err, "device") + "\"";
    const std::string getInt = sig::QurenFeature_Int_GetValue;
    const std::string setBool = sig::QurenFeature_Bool_SetValue;
    const std::string getDouble = sig::QurenFeature_Double_GetValue;
    const std::string setDouble = sig::QurenFeature_Double_SetValue;
    // The exit text of a scope that ended without Leave.
    const std::string unexpected = "{ \"string\": \"unexpeted leave\", \"std::string\": \"\" }";
    // Call 2 runs with a null owner and ends without Leave.
    ExpectLines(ApiConsoleLog(root),
                {"#APICALL#1#" + tid + "#" + getInt + "# { " + owner + " }",
                 "#APICALL#-1#" + getInt + "# { \"string\": \"successful\" }",
                 "#APICALL#2#" + tid + "#" + setBool + "# { \"This<tav::api::QurenInterface*>\": \"nullptr\" }",
                 "#APICALL#-2#" + setBool + "# " + unexpected,
                 "#APICALL#3#" + tid + "#" + getDouble + "# { " + owner + " }",
                 "#APICALL#4#" + tid + "#" + setDouble + "# { " + owner + " }",
                 // Move assignment ends the target's own scope at once.
                 "#APICALL#-3#" + getDouble + "# " + unexpected,
                 "#APICALL#-4#" + setDouble + "# { \"string\": \"successful\" }"});
}

TEST(ApiCallTraceLines, FeatureObjectOpenedBeforeTracingStaysSilent)
{
    const std::string root = ScratchFolder();
    const auto result = RunApiTraceChild(root, {"trace", "lateon"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string tid = ReportValue(result.err, "tid");
    const std::string owner = "\"This<tav::api::QurenInterface*>\": \"" + ReportValue(result.err, "device") + "\"";
    const std::string getDouble = sig::QurenFeature_Double_GetValue;
    // The first traced scope takes call number 1: the silent ones took none.
    ExpectLines(ApiConsoleLog(root), {"#APICALL#1#" + tid + "#" + getDouble + "# { " + owner + " }",
                                      "#APICALL#-1#" + getDouble + "# { \"string\": \"successful\" }"});
}

TEST(ApiCallTraceLines, SwitchedOffScopesAllocateNothing)
{
    const auto result = RunApiTraceChild(ScratchFolder(), {"noalloc"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The child reports how many allocations the switched-off scopes made; the count must be zero.
    EXPECT_EQ(ReportValue(result.err, "allocations"), "0");
}

// --- signature texts -------------------------------------------------------------

struct SignatureRow
{
    const char* constant;
    const char* text;
};

// Rows come from the included data file, each one a constant and the text it must hold.
const SignatureRow SIGNATURES[] = {
#include "data/ApiCallSignatureRows.inc"
};

TEST(ApiCallSignatures, EveryTextAsWritten)
{
    // The count is written as four summed groups, 100 in all, so adding or dropping a signature
    // fails here.
    EXPECT_EQ(std::size(SIGNATURES), 18u + 22u + 4u + 56u);
    std::set<std::string> distinct;
    for (const auto& row : SIGNATURES)
    {
        // STREQ compares the characters, not the pointers.
        EXPECT_STREQ(row.constant, row.text);
        distinct.insert(row.text);
    }
    // No two signatures may share a text.
    EXPECT_EQ(distinct.size(), std::size(SIGNATURES));
}

} // namespace
