// Child program of the feature read and write tests: one GetValue or SetValue
// of an int feature named "Resolution", set up as the arguments say, with the
// API call trace and the console output on. The test reads the console log
// (trace lines and reports) and the values reported here on standard error.
//
// Arguments, each name=value:
//   op       get | set
//   owner    none | offline | online   (the owner is named "dev")
//   control  on | off                  (default control)
//   flags    none | implemented | writeonly | readonly | all
//   bound    0 | 1                      (getter and setter bound)
//   stored   none | 5                   (a value stored before the call)
//   script   return | false | text | truetext | throw | textthrow | int
//   config   1                          (load LogConfig.txt first)

#include <quren_api/QurenAPI/Quren.h>
#include <quren_api/QurenAPI/detail/QurenFeatureAccess.h>
#include <quren_api/diagnostics/ApiCallTrace.h>
#include <quren_api/diagnostics/FastDelayedConsole.h>
#include <quren_api/diagnostics/ProcessHelpers.h>
#include <quren_api/diagnostics/TarveskoLogger.h>

#include "QurenTestDevice.h"

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

namespace {

using tav::api::QurenFeature;
using Access = tav::api::detail::QurenFeatureAccess;

void Report(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

std::string Pointer(const void* p)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%p", p);
    return buffer;
}

class ScriptedOwner : public quren_test::QurenTestDevice
{
};

// What the bound getter or setter does after counting its call.
void RunScript(const std::string& script, QurenFeature<int>& feature)
{
    if (script == "text" || script == "truetext" || script == "textthrow")
        Access::SetErrorMessage(feature, "device says no");
    if (script == "throw" || script == "textthrow")
        throw std::runtime_error("boom");
    if (script == "int")
        throw 7;
}

} // namespace

int main(int argc, char** argv)
{
    std::map<std::string, std::string> arg;
    for (int i = 1; i < argc; ++i)
    {
        const std::string text = argv[i];
        const auto at = text.find('=');
        if (at == std::string::npos)
        {
            Report("bad argument " + text);
            return 2;
        }
        arg[text.substr(0, at)] = text.substr(at + 1);
    }

    if (arg["config"] == "1")
        Report("config=" + std::to_string(tav::ConfigureLoggerServer("")));
    tav::StartFastDelayedConsole();
    tav::diag::api::EnableApiCallTrace();
    Report("tid=" + std::to_string(tav::CurrentThreadId()));

    ScriptedOwner owner;
    owner.SetName("dev");
    owner.SetConnected(arg["owner"] == "online");
    Report("owner=" + (arg["owner"] == "none" ? std::string("nullptr") : Pointer(&owner)));

    auto feature = Access::Make<int>();
    Access::SetName(*feature, "Resolution");
    if (arg["owner"] != "none")
        Access::SetOwner(*feature, &owner);
    const std::string flags = arg["flags"];
    if (flags == "implemented")
        Access::EnableGet(*feature);
    else if (flags == "writeonly")
        Access::Enable(*feature, false, true);
    else if (flags == "readonly")
        Access::Enable(*feature, true, false);
    else if (flags == "all")
        Access::Enable(*feature, true, true);
    if (arg["control"] == "off")
        Access::DisableDefaultControl(*feature);
    if (arg["stored"] == "5")
        Access::SetStoredValue(*feature, 5);

    int calls = 0;
    const std::string script = arg["script"];
    if (arg["bound"] == "1")
        Access::BindFunctions<int>(
            *feature,
            [&](QurenFeature<int>& f) {
                ++calls;
                RunScript(script, f);
                return 7;
            },
            [&](const int&, QurenFeature<int>& f) {
                ++calls;
                RunScript(script, f);
                return script != "false";
            });
    // Every call must clear what an earlier one left.
    Access::SetErrorMessage(*feature, "stale");

    std::string result;
    std::string caught;
    try
    {
        result = arg["op"] == "get" ? std::to_string(feature->GetValue()) : std::to_string(feature->SetValue(9));
    }
    catch (int)
    {
        caught = "int";
    }
    Report("result=" + result);
    Report("error=" + feature->GetLastErrorMessage());
    Report("calls=" + std::to_string(calls));
    Report("stored=" + std::to_string(feature->GetStoredValue()));
    Report("initiated=" + std::to_string(feature->isInitiated()));
    Report("caught=" + caught);
    return 0;
}
