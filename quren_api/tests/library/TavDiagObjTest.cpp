// The feature trace scope as client programs see it: header code of the
// features links only the shared library and reaches the trace through these
// exported symbols.
#include <quren_api/QurenAPI/TavDiagObj.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string DefinedDynamicSymbols(const std::string& library)
{
    std::string output;
    FILE* pipe = popen(("nm -DC --defined-only '" + library + "'").c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    pclose(pipe);
    return output;
}

bool HasCode(const std::string& symbols, const std::string& name)
{
    std::istringstream lines(symbols);
    std::string line;
    while (std::getline(lines, line))
    {
        // "address type name"
        const size_t first = line.find(' ');
        if (first != std::string::npos && first + 3 <= line.size() && line[first + 1] == 'T' &&
            line.compare(first + 3, std::string::npos, name) == 0)
            return true;
    }
    return false;
}

TEST(TavDiagObjLibrary, OpensLeavesAndIsExported)
{
    {
        // Tracing is off in a fresh process: the scope is silent, and its
        // whole life runs through the library's exported code.
        tav::diag::api::TavDiagObj scope = tav::diag::api::DazeziROZ("int GetValue()", nullptr);
        tav::diag::api::TavDiagObj other("bool SetValue()", nullptr);
        other = std::move(scope);
        other.Leave("successful");
    }

    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&tav::diag::api::DazeziROZ), &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    const std::string library = info.dli_fname;
    ASSERT_NE(library.find("libquren_api.so"), std::string::npos) << library;

    const std::string symbols = DefinedDynamicSymbols(library);
    for (const char* name : {
             "tav::diag::api::DazeziROZ(char const*, tav::api::QurenInterface*)",
             "tav::diag::api::TavDiagObj::TavDiagObj(char const*, tav::api::QurenInterface*)",
             "tav::diag::api::TavDiagObj::TavDiagObj(tav::diag::api::TavDiagObj&&)",
             "tav::diag::api::TavDiagObj::operator=(tav::diag::api::TavDiagObj&&)",
             "tav::diag::api::TavDiagObj::~TavDiagObj()",
             "tav::diag::api::TavDiagObj::Leave(char const*)",
         })
        EXPECT_TRUE(HasCode(symbols, name)) << name;
}

} // namespace
