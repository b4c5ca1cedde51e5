// Crashes on purpose, with the crash reporter started, so that the tests see
// real crashes from outside:
//   CrashHelper <cause> [--folder <utf-8>] [--max N] [--type N] [--messages]
// It writes its thread id as decimal text and a line feed to fd 3 (when open)
// just before it crashes, then crashes inside CrashMarker, the frame the tests
// look for in the report.

#include <quren_api/diagnostics/CrashReporter.h>
#include <quren_api/diagnostics/ProcessHelpers.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

std::wstring FromUtf8(const std::string& bytes)
{
    std::wstring out;
    for (std::size_t i = 0; i < bytes.size();)
    {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        unsigned long c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < bytes.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        out += static_cast<wchar_t>(c);
        i += extra + 1;
    }
    return out;
}

void OwnSegvHandler(int)
{
    const char text[] = "previous handler\n";
    (void)!write(1, text, sizeof text - 1);
    _exit(42);
}

void SendThreadId()
{
    const std::string text = std::to_string(tav::CurrentThreadId()) + "\n";
    (void)!write(3, text.data(), text.size());
}

} // namespace

// Outside the anonymous namespace: with a closed class hierarchy the compiler
// would call the only override directly and the pure call would never happen.
namespace crash_helper {

struct Base;
__attribute__((noinline, noipa)) void CallPure(Base* base);

struct Base
{
    Base() { CallPure(this); } // the vtable is Base's here: the slot is pure
    virtual ~Base() = default;
    virtual void Pure() = 0;
};

struct Derived : Base
{
    void Pure() override {}
};

void CallPure(Base* base)
{
    base->Pure();
}

} // namespace crash_helper

namespace {

int Recurse(int depth);

} // namespace

// noipa: no part of it may be copied into its caller, or a frame would name
// main. The undefined-behaviour sanitizer would stop the null write and the
// division by zero before they crash.
extern "C" __attribute__((noinline, noipa, no_sanitize_undefined)) int CrashMarker(const char* cause, int depth)
{
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    if (depth == 0)
        SendThreadId(); // from here, so a signal sent after it finds this frame
    const std::string what = cause;
    if (what == "segv")
        *static_cast<volatile int*>(nullptr) = 1;
    else if (what == "bus")
    {
        // A mapping longer than its file: touching past the file's end.
        FILE* file = tmpfile();
        const long page = sysconf(_SC_PAGESIZE);
        (void)!ftruncate(fileno(file), page);
        auto* bytes = static_cast<volatile char*>(
            mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_SHARED, fileno(file), 0));
        bytes[page + 1] = 1;
    }
    else if (what == "fpe")
    {
        volatile int zero = 0;
        volatile int one = 1;
        pad[1] = static_cast<char>(one / zero);
    }
    else if (what == "ill")
        __builtin_trap();
    else if (what == "abort")
        std::abort();
    else if (what == "overflow")
        return Recurse(depth + 1) + pad[0];
    else if (what == "exception")
        throw std::runtime_error("uncaught on purpose");
    else if (what == "purecall")
        crash_helper::Derived derived;
    else if (what == "oom")
    {
        rlimit limit{1ull << 32, 1ull << 32};
        setrlimit(RLIMIT_AS, &limit);
        volatile char* big = new char[1ull << 33];
        big[0] = 1;
    }
    else if (what == "wait")
        for (;;)
            pause();
    return pad[0];
}

namespace {

int Recurse(int depth)
{
    return CrashMarker("overflow", depth) + 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string cause = argv[1];
    std::wstring folder;
    int maxCount = 5, dumpType = 4384;
    bool messages = false;
    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--folder" && i + 1 < argc)
            folder = FromUtf8(argv[++i]);
        else if (arg == "--max" && i + 1 < argc)
            maxCount = std::atoi(argv[++i]);
        else if (arg == "--type" && i + 1 < argc)
            dumpType = std::atoi(argv[++i]);
        else if (arg == "--messages")
            messages = true;
    }
    tav::SetThreadName(std::this_thread::get_id(), "CrashHelperMainThread");

    if (cause == "previous" || cause == "newmode0")
        signal(SIGSEGV, OwnSegvHandler);

    // Like the scanner factory: one reporter per configuration, never destroyed.
    auto* reporter = new tav::CrashReporter;
    reporter->Configure(folder, maxCount, dumpType, cause == "newmode0" ? 0 : 1, messages);
    if (cause == "previous" || cause == "stopped")
        reporter->Configure(folder, maxCount, dumpType, 0, messages);
    if (cause == "second")
    {
        auto* other = new tav::CrashReporter;
        other->Configure(folder, maxCount, dumpType, 1, messages);
        other->Configure(folder, maxCount, dumpType, 0, messages);
    }
    if (cause == "threads")
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                auto* own = new tav::CrashReporter;
                for (int round = 0; round < 200; ++round)
                    own->Configure(folder, maxCount, dumpType, (round + t) % 2, false);
            });
        for (auto& thread : threads)
            thread.join();
    }
    if (cause == "exit")
    {
        SendThreadId();
        reporter->Configure(folder, maxCount, dumpType, 0, messages);
        return 0;
    }
    const std::string crash = cause == "stopped"                                                                  ? "wait"
                              : cause == "previous" || cause == "newmode0" || cause == "second" || cause == "threads" ? "segv"
                                                                                                                      : cause;
    return CrashMarker(crash.c_str(), 0);
}
