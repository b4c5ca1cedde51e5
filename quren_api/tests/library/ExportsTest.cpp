/*
 * These tests check the exported interface of the client shared library from outside. They find
 * the loaded library file with dladdr on one of its exported functions, list its defined dynamic
 * symbols with nm, and check the nm type letter of each expected name. They also compile small
 * client units against the public headers alone and scan the compiler's -H header list for foreign
 * headers. Compile-time assertions pin the public surface of QurenFeature<T> for every type in
 * TAV_QUREN_FEATURE_TYPES. The runtime tests need nm and the compiler in kCompiler to be runnable
 * through a shell.
 */
#include <quren_api/QurenAPI/QurenCommand.h>
#include <quren_api/QurenAPI/QurenDataTypes.h>
#include <quren_api/QurenAPI/QurenFeature.h>

#include <gtest/gtest.h>

#include <cxxabi.h>
#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unistd.h>
#include <vector>

// Compiler command and include flags, joined into the shell line that CompileAlone builds; as
// extern constants their values come from another unit at link time.
extern const char* const kCompiler;
extern const char* const kIncludeFlags;
// Path prefix tested by PublicHeaderStandsAlone: any included header that starts with it, apart
// from the library's own, fails that test.
extern const char* const kSourceDir;

namespace {

// Runs the command through popen's shell and returns only its standard output, so callers append
// 2>&1 when they need diagnostics. It returns an empty string if popen fails, and pclose's exit
// status is discarded.
std::string RunCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        return output;
    }
    std::array<char, 4096> buffer;
    size_t read = 0;
    // Reads 4096-byte chunks until fread returns 0, which happens at end of stream or on a read
    // error.
    while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    {
        output.append(buffer.data(), read);
    }
    pclose(pipe);
    return output;
}

// The file of the loaded client library, found through one of its exported
// functions rather than a path this test assumes. (Not through its data: the
// program may hold copies of exported objects.)
std::string LibraryPath()
{
    // dladdr returns 0 when the address lies in no loaded object. The empty result then fails the
    // callers' libquren_api.so check, which prints the path.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&tav::api::QurenMaintenanceResults::Error), &info) == 0 ||
        info.dli_fname == nullptr)
    {
        return "";
    }
    return info.dli_fname;
}

// An empty text gives no lines, and a trailing newline does not add an empty last line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
    {
        lines.push_back(line);
    }
    return lines;
}

// "address type name" lines of nm: the type letter of the first line whose name
// starts with the given text, or 0.
char SymbolType(const std::vector<std::string>& symbols, const std::string& name)
{
    // The name check is a prefix match, so an entry ending in "(" matches any overload and the
    // first matching line decides. For "0000000000123450 T tav::api::Frame::Empty() const", the
    // first space is at 16, the letter at 17 and the name at 19.
    for (const std::string& line : symbols)
    {
        const size_t first = line.find(' ');
        // Skips lines too short to hold a letter and a name after the first space.
        if (first == std::string::npos || first + 3 > line.size())
        {
            continue;
        }
        if (line.compare(first + 3, name.size(), name) == 0)
        {
            return line[first + 1];
        }
    }
    return 0;
}

TEST(Exports, TheLibraryExportsTheValueTypes)
{
    const std::string path = LibraryPath();
    // The address must lie in a file whose name contains libquren_api.so, not in the test program
    // or another object.
    ASSERT_NE(path.find("libquren_api.so"), std::string::npos) << path;
    // -D lists dynamic symbols, -C demangles them, --defined-only drops undefined references, and
    // the single quotes keep a path with spaces intact for the shell.
    const std::vector<std::string> symbols = Lines(RunCommand("nm -DC --defined-only '" + path + "'"));
    ASSERT_FALSE(symbols.empty());

    // The type names are data of the library, not code.
    for (const char* type : {"signed char", "unsigned char", "short", "unsigned short", "int", "unsigned int",
                             "long long", "unsigned long long", "float", "double"})
    {
        // For int this gives "tav::api::MatType<int>::TypeName".
        const std::string name = std::string("tav::api::MatType<") + type + ">::TypeName";
        const char kind = SymbolType(symbols, name);
        // Each accepted letter is a data symbol kind in nm: B bss, D initialized data, R
        // read-only, V weak object, u unique global. A 0 means the symbol was not found.
        EXPECT_TRUE(kind == 'B' || kind == 'D' || kind == 'R' || kind == 'V' || kind == 'u') << name << " " << kind;
    }

    // The names are written as nm -C prints them with libstdc++'s new string ABI (std::__cxx11,
    // [abi:cxx11]). An entry cut off after "(" or "std::" matches every overload.
    const char* const functions[] = {
        "tav::api::Frame::Empty() const",
        "tav::api::Frame::GetResolution() const",
        "tav::api::Frame::SaveAsPly(std::__cxx11::basic_string<char,",
        "tav::api::Frame::SaveAsPly(std::__cxx11::basic_string<wchar_t,",
        "tav::api::FrameInfo::FrameInfo()",
        "tav::api::FrameInfo::FrameInfo(tav::api::FrameInfo const&)",
        "tav::api::FrameInfo::FrameInfo(tav::api::FrameInfo&&)",
        "tav::api::FrameInfo::operator=(tav::api::FrameInfo const&)",
        "tav::api::FrameInfo::operator=(tav::api::FrameInfo&&)",
        "tav::api::FrameInfo::~FrameInfo()",
        "tav::api::QurenSize_<int>::Area() const",
        "tav::api::QurenSize_<double>::Area() const",
        "tav::api::QurenSize_<int>::operator==(tav::api::QurenSize_<int> const&) const",
        "tav::api::QurenSize_<double>::QurenSize_(double, double)",
        "tav::api::QurenCapturingMode::operator==(",
        "tav::api::QurenCapturingSettings::QurenCapturingSettings()",
        "tav::api::QurenCapturingSettings::operator=(",
        "tav::api::Quren3DROI::operator==(",
        "tav::api::QurenNormalAngle::QurenNormalAngle()",
        "tav::api::QurenMarkerDotCorrection::operator=(",
        "tav::api::QurenProcessingSettings::operator==(",
        "tav::api::QurenCoordinateTransformation::isSupported() const",
        "tav::api::QurenCoordinatesMarkersSettings::operator=(",
        "tav::api::QurenCoordinatesSettings::QurenCoordinatesSettings(tav::api::QurenCoordinatesSettings&&)",
        "tav::api::QurenCalibrationSettings::operator==(",
        "tav::api::QurenWhiteBalance::~QurenWhiteBalance()",
        "tav::api::QurenColorSettings::operator!=(",
        "tav::api::FrameOutputSettings::FrameOutputSettings()",
        "tav::api::QurenDrevalith::operator==(",
        "tav::api::QurenDrevalithCameraMode::operator==(",
        "tav::api::QurenDrevalithScannerMode::operator==(",
        "tav::api::QurenProfileDescriptor::operator==(",
        "tav::api::QurenProfileContent::QurenProfileContent(",
        "tav::api::QurenScanningVolume::operator!=(",
        "tav::api::ProjectionGeometry_64f::operator==(",
        "tav::api::QurenMesh::IsValid() const",
        "tav::api::QurenMesh::CrossSectionCount() const",
        "tav::api::QurenMesh::QurenMesh(tav::api::QurenMesh&&)",
        "tav::api::QurenReprojectionMap::operator==(",
        "tav::api::QurenConnectionStatus::operator=(",
        "tav::api::QurenStatus::QurenStatus()",
        "tav::api::QurenDeviceInformation::GetTypeHWIdentification[abi:cxx11]() const",
        "tav::api::QurenDeviceInformation::CheckFeature(",
        "tav::api::QurenDeviceInformation::ConnectedToQurenControl() const",
        "tav::api::QurenDeviceInformation::operator std::",
        "tav::api::QurenDeviceInformationExtended::QurenDeviceInformationExtended()",
        "tav::api::CommandConnectResponse::CommandConnectResponse()",
        "tav::api::QurenMaintenanceResults::Error(",
        "tav::api::QurenAdditionalCameraCalibration::operator==(",
        "tav::api::QurenTimeout::isNum() const",
        "tav::api::QurenTimeout::operator==(int) const",
    };
    // Code: T, or W for the members of the size template's instantiations.
    for (const char* function : functions)
    {
        const char kind = SymbolType(symbols, function);
        // W covers weak definitions, which is how inline members and template instantiations are
        // emitted.
        EXPECT_TRUE(kind == 'T' || kind == 'W') << function << " " << kind;
    }

    // The PLY writer is linked in, not exported: its C names would clash with
    // a client's own copy.
    for (const std::string& line : symbols)
    {
        // Same layout as in SymbolType: the name starts two characters after the first space.
        const size_t first = line.find(' ');
        if (first != std::string::npos && first + 3 <= line.size())
        {
            EXPECT_NE(line.compare(first + 3, 4, "ply_"), 0) << line;
        }
    }

    // Every enumeration-like class: its conversions and text assignment.
    for (const char* name :
         {"QurenCodingQuality", "QurenCodingStrategy", "QurenCoordinateSpace", "QurenSurfaceSmoothness",
          "QurenTemperaturesReader", "QurenTextureSource", "QurenTriggerMode", "QurenTriggerSignalMode",
          "QurenTimeout", "QurenHardwareTriggerSignal", "QurenMarkerDotCorrectionOperationMode",
          "QurenOperationMode", "QurenOutputTopology", "QurenPatternDecompositionReach", "QurenSamplingTopology",
          "QurenDeviceType", "QurenMaintenanceStatus"})
    {
        // For QurenTriggerMode the three names checked are its default constructor, its conversion
        // to a std:: type, and its assignment from a std:: type.
        const std::string prefix = std::string("tav::api::") + name + "::";
        EXPECT_EQ(SymbolType(symbols, prefix + name + "()"), 'T') << name;
        EXPECT_EQ(SymbolType(symbols, prefix + "operator std::"), 'T') << name;
        EXPECT_EQ(SymbolType(symbols, prefix + "operator=(std::"), 'T') << name;
    }
}

// The raw command entry is exported under its plain C name.
TEST(Exports, TheCommandEntryHasItsCName)
{
    Dl_info info{};
    // The address of the C entry point itself must resolve inside the library, not through a copy
    // or wrapper in the test program.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&tav_command_execute), &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    const std::string path = info.dli_fname;
    ASSERT_NE(path.find("libquren_api.so"), std::string::npos) << path;
    bool found = false;
    for (const std::string& line : Lines(RunCommand("nm -D --defined-only '" + path + "'")))
    {
        // This listing runs without -C, so only an unmangled exported code symbol ends with
        // exactly " T tav_command_execute"; a mangled C++ name would not match. The size check
        // leaves room for the address before it.
        if (line.size() > 22 && line.compare(line.size() - 22, 22, " T tav_command_execute") == 0)
        {
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

// Checks a unit's syntax with the library's include folders alone; the
// compiler's output (with the -H list of included headers) and its status.
std::string CompileAlone(const std::string& text)
{
    // mkdtemp overwrites the XXXXXX in place, so the template must be a writable array, not a
    // literal. The "no folder" result contains no "exit=0", so callers fail on it.
    char directory[] = "/tmp/quren_header_XXXXXX";
    if (mkdtemp(directory) == nullptr)
    {
        return "no folder";
    }
    const std::string source = std::string(directory) + "/only_header.cpp";
    {
        // The inner scope closes the stream, so the text is flushed before the compiler reads the
        // file.
        std::ofstream file(source);
        file << text;
    }
    // -fsyntax-only produces no object. -Werror turns any warning raised in the headers into a
    // failure. -H prints the include tree on stderr, which 2>&1 merges into the output. The echo
    // appends the compiler's status, so "exit=0" appears only on success, since no other status
    // starts with 0.
    const std::string output = RunCommand(std::string(kCompiler) + " -std=c++17 -fsyntax-only -Wall -Wextra -Werror -H " +
                                   kIncludeFlags + " '" + source + "' 2>&1; echo \"exit=$?\"");
    // Removes the file first; rmdir only succeeds on an empty directory.
    std::remove(source.c_str());
    rmdir(directory);
    return output;
}

// A translation unit that includes only the public header compiles with the
// library's include folders alone, and pulls in no header but the library's
// and the standard library's.
TEST(Exports, PublicHeaderStandsAlone)
{
    // The unit uses PFrame, std::make_shared and Frame::Empty, so the header must declare those
    // and include <memory> itself.
    const std::string output =
        CompileAlone("#include <quren_api/QurenAPI/QurenDataTypes.h>\n"
                     "int main() { tav::api::PFrame f = std::make_shared<tav::api::Frame>(); return f->Empty() ? 0 : 1; "
                     "}\n");
    ASSERT_NE(output.find("exit=0"), std::string::npos) << output;

    size_t ours = 0;
    for (const std::string& line : Lines(output))
    {
        // -H lists every included header as dots and a path.
        const size_t path = line.find_first_not_of('.');
        // The test skips compiler messages (no leading dot), lines made only of dots, and dots not
        // followed by a space. For ".. /usr/include/c++/vector", path is 2 and the header is the
        // text after the space.
        if (path == 0 || path == std::string::npos || line[path] != ' ')
        {
            continue;
        }
        const std::string header = line.substr(path + 1);
        // The library's own headers are counted and exempt from the foreign checks.
        if (header.find("quren_api/") != std::string::npos)
        {
            ++ours;
            continue;
        }
        // Substring search: any header path containing one of these words fails, wherever it sits
        // in the path.
        for (const char* foreign : {"boost", "json", "eigen", "opencv", "pcl", "CEGUI", "glm", "assimp", "spdlog"})
        {
            EXPECT_EQ(header.find(foreign), std::string::npos) << header;
        }
        // rfind with position 0 is a prefix test against the source folder.
        EXPECT_EQ(header.rfind(kSourceDir, 0), std::string::npos) << "another library's header: " << header;
    }
    // At least 7 of the library's headers must be seen. This also proves the -H list was actually
    // parsed and not skipped as empty.
    EXPECT_GE(ours, 7u);
}

// --- the feature family -------------------------------------------------------------

std::string Demangled(const std::type_info& type)
{
    // If demangling fails, the mangled name from type.name() is used; std::free accepts the null
    // result.
    int status = 0;
    char* text = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const std::string result = status == 0 && text ? text : type.name();
    std::free(text);
    return result;
}

// Detects a member a client could call; private and protected ones must not be.
template <class F, class = void>
struct ClientCanEnable : std::false_type
{
};
// void_t selects this specialization only when the call is well formed from outside the class. An
// inaccessible member is a substitution failure, which leaves the false_type primary in place.
template <class F>
struct ClientCanEnable<F, std::void_t<decltype(std::declval<F&>().Enable(true, true))>> : std::true_type
{
};
template <class F, class = void>
struct ClientCanName : std::false_type
{
};
template <class F>
struct ClientCanName<F, std::void_t<decltype(std::declval<F&>().SetName(std::string()))>> : std::true_type
{
};
template <class F, class = void>
struct ClientCanStore : std::false_type
{
};
// This requires a public GetStoredValue and a SetStoredValue taking its result; only the setter is
// meant to be out of reach.
template <class F>
struct ClientCanStore<F, std::void_t<decltype(std::declval<F&>().SetStoredValue(std::declval<F&>().GetStoredValue()))>>
    : std::true_type
{
};
template <class F, class = void>
struct ClientCanSetError : std::false_type
{
};
template <class F>
struct ClientCanSetError<F, std::void_t<decltype(std::declval<F&>().SetErrorMessage(std::string()))>> : std::true_type
{
};

// What a client sees of QurenFeature<T>, checked at compile time: the public
// members with their result types, no way to make or copy-construct a feature,
// and none of the device object's members.
template <class T>
constexpr bool ClientSurface()
{
    using F = tav::api::QurenFeature<T>;
    // No default or copy construction, yet copy assignment exists: a client can only assign to
    // features it is handed.
    static_assert(!std::is_default_constructible_v<F>);
    static_assert(!std::is_copy_constructible_v<F>);
    static_assert(std::is_copy_assignable_v<F>);
    static_assert(std::has_virtual_destructor_v<F>);
    static_assert(std::is_base_of_v<tav::api::QurenFeatureInterface, F>);
    static_assert(std::is_same_v<decltype(std::declval<F&>().GetValue()), T>);
    static_assert(std::is_same_v<decltype(std::declval<F&>().SetValue(std::declval<const T&>())), bool>);
    static_assert(std::is_same_v<decltype(std::declval<const F&>().GetStoredValue()), T>);
    // Assignment from a value returns bool, the same as SetValue, while assignment from another
    // feature returns F& as usual.
    static_assert(std::is_same_v<decltype(std::declval<F&>() = std::declval<const T&>()), bool>);
    static_assert(std::is_same_v<decltype(std::declval<F&>() = std::declval<const F&>()), F&>);
    static_assert(std::is_same_v<decltype(std::declval<F&>() == std::declval<const T&>()), bool>);
    static_assert(std::is_same_v<decltype(std::declval<F&>() != std::declval<const T&>()), bool>);
    static_assert(std::is_convertible_v<F&, T>);
    // operator-> returns a unique_ptr to the set-get proxy by value, so edits such as id->append
    // go through that temporary.
    static_assert(std::is_same_v<decltype(std::declval<F&>().operator->()),
                                 std::unique_ptr<tav::api::QurenFeatureSetGet<T>>>);
    static_assert(std::is_same_v<decltype(std::declval<const F&>().CanGet()), bool>);
    static_assert(std::is_same_v<decltype(std::declval<const F&>().CanSet()), bool>);
    static_assert(std::is_same_v<decltype(std::declval<const F&>().GetLastErrorMessage()), std::string>);
    static_assert(std::is_same_v<decltype(std::declval<const F&>().GetName()), std::string>);
    static_assert(std::is_same_v<decltype(std::declval<const F&>().isEnabled()), bool>);
    static_assert(std::is_same_v<decltype(std::declval<const F&>().isImplemented()), bool>);
    static_assert(std::is_same_v<decltype(std::declval<const F&>().isInitiated()), bool>);
    static_assert(std::is_same_v<decltype(std::declval<const F&>().isLastOperationSuccessful()), bool>);
    // Each of these four members must be absent or inaccessible to client code.
    static_assert(!ClientCanEnable<F>::value);
    static_assert(!ClientCanName<F>::value);
    static_assert(!ClientCanStore<F>::value);
    static_assert(!ClientCanSetError<F>::value);
    return true;
}

// Each expansion is a static_assert, so a surface mismatch for any listed type stops this test
// from compiling.
#define TAV_CHECK_CLIENT_SURFACE(T) static_assert(ClientSurface<T>());
namespace surface {
using namespace tav::api;
TAV_QUREN_FEATURE_TYPES(TAV_CHECK_CLIENT_SURFACE)
} // namespace surface
#undef TAV_CHECK_CLIENT_SURFACE

// Demangled names of a feature type and of its proxy, used as name prefixes when searching nm
// output.
struct FeatureTypeNames
{
    std::string feature;
    std::string proxy; // empty for the six value types without a full proxy
};

// The proxy name is kept only when QurenFeatureSetGet<T> derives from T. For other types it is
// left empty, and the proxy checks in TheLibraryExportsTheFeatureFamily are skipped.
std::vector<FeatureTypeNames> FeatureTypes()
{
    using namespace tav::api;
    std::vector<FeatureTypeNames> names;
#define TAV_FEATURE_NAME(T)                                                                                            \
    names.push_back({Demangled(typeid(QurenFeature<T>)),                                                               \
                     std::is_base_of_v<T, QurenFeatureSetGet<T>> ? Demangled(typeid(QurenFeatureSetGet<T>)) : ""});
    TAV_QUREN_FEATURE_TYPES(TAV_FEATURE_NAME)
#undef TAV_FEATURE_NAME
    return names;
}

// "address type name" lines of nm: the addresses of the code symbols whose name
// starts with the given text, by name.
std::map<std::string, std::set<std::string>> CodeSymbols(const std::vector<std::string>& symbols, const std::string& name)
{
    // Keys are full demangled names and values are sets of addresses, considering only T and W
    // symbols. A constructor's two ABI entries demangle to one name, so they collapse into one
    // key, with one address if they share it.
    std::map<std::string, std::set<std::string>> found;
    for (const std::string& line : symbols)
    {
        const size_t first = line.find(' ');
        if (first == std::string::npos || first + 3 > line.size() || line.compare(first + 3, name.size(), name) != 0)
        {
            continue;
        }
        if (line[first + 1] == 'T' || line[first + 1] == 'W')
        {
            found[line.substr(first + 3)].insert(line.substr(0, first));
        }
    }
    return found;
}

TEST(Exports, TheLibraryExportsTheFeatureFamily)
{
    const std::string path = LibraryPath();
    const std::vector<std::string> symbols = Lines(RunCommand("nm -DC --defined-only '" + path + "'"));
    ASSERT_FALSE(symbols.empty()) << path;
    const std::vector<FeatureTypeNames> types = FeatureTypes();
    // The count pins the length of TAV_QUREN_FEATURE_TYPES, so a type added or removed must be
    // reflected here.
    ASSERT_EQ(types.size(), 28u);
    size_t proxies = 0;
    for (const FeatureTypeNames& type : types)
    {
        SCOPED_TRACE(type.feature);
        for (const char* member : {"::GetValue()", "::SetValue(", "::operator=(", "::operator==(", "::operator!=(",
                                   "::operator->()", "::operator ", "::GetStoredValue() const", "::CanGet() const",
                                   "::CanSet() const", "::~QurenFeature()"})
        {
            // Each member must exist as code for this instantiation; a member defined only inline
            // in the header would not appear as a symbol here.
            EXPECT_FALSE(CodeSymbols(symbols, type.feature + member).empty()) << member;
        }
        // Both assignments: from a value and from a feature.
        EXPECT_EQ(CodeSymbols(symbols, type.feature + "::operator=(").size(), 2u);
        if (type.proxy.empty())
        {
            continue;
        }
        ++proxies;
        // Every code symbol of the proxy class, grouped by demangled name.
        const auto members = CodeSymbols(symbols, type.proxy + "::");
        // The constructor from a value, the copy constructor, the copy
        // assignment and the destructor, each defined once (a constructor's
        // two ABI entries share one address).
        EXPECT_EQ(members.size(), 4u);
        for (const auto& [name, addresses] : members)
        {
            EXPECT_EQ(addresses.size(), 1u) << name;
        }
        // One distinct destructor name, and below it one assignment operator, so no move
        // assignment is exported.
        EXPECT_EQ(CodeSymbols(symbols, type.proxy + "::~QurenFeatureSetGet()").size(), 1u);
        EXPECT_EQ(CodeSymbols(symbols, type.proxy + "::operator=(").size(), 1u);
    }
    // 22 of the 28 types have a full proxy, which accounts for the six empty proxy names.
    EXPECT_EQ(proxies, 22u);
}

// The additional camera's unit is exported whole, its private helpers
// included, and its header needs nothing but the library's and the standard
// library's headers.
TEST(Exports, AdditionalCameraUnit)
{
    // The path is not asserted here. An empty path makes nm print nothing, SymbolType returns 0,
    // and every check below fails.
    const std::vector<std::string> symbols = Lines(RunCommand("nm -DC --defined-only '" + LibraryPath() + "'"));
    for (const char* function :
         {"tav::api::AdditionalCameraCalibration::AdditionalCameraCalibration()",
          "tav::api::AdditionalCameraCalibration::AdditionalCameraCalibration(tav::api::QurenAdditionalCameraCalibration "
          "const&)",
          "tav::api::AdditionalCameraCalibration::LoadFromFile(", "tav::api::AdditionalCameraCalibration::SaveToFile(",
          "tav::api::AdditionalCameraCalibration::SplitString(", "tav::api::AdditionalCameraCalibration::Trim(",
          "tav::api::AdditionalCamera::Aligner::Aligner(", "tav::api::AdditionalCamera::Aligner::~Aligner()",
          "tav::api::AdditionalCamera::Aligner::GetAlignedDepthMap(",
          "tav::api::AdditionalCamera::Calibrator::Calibrator(", "tav::api::AdditionalCamera::Calibrator::~Calibrator()",
          "tav::api::AdditionalCamera::Calibrator::Calibrate("})
    {
        // These must be strong code symbols (T), not weak ones.
        EXPECT_EQ(SymbolType(symbols, function), 'T') << function;
    }

    // The unit uses the loader, aligner, calibrator and saver together, so the header must declare
    // them all with only its own includes.
    const std::string output = CompileAlone(
        "#include <quren_api/QurenAPI/QurenAdditionalCamera.h>\n"
        "bool Use(const tav::api::PQuren& device, const std::string& path) {\n"
        "  tav::api::AdditionalCameraCalibration calibration;\n"
        "  if (!calibration.LoadFromFile(path)) return false;\n"
        "  tav::api::AdditionalCamera::Aligner aligner(device, calibration);\n"
        "  tav::api::Mat2D<tav::api::Scalar<float>> map;\n"
        "  return aligner.GetAlignedDepthMap(map) && tav::api::AdditionalCamera::Calibrator(device).Calibrate(\n"
        "    {map}, {map}, 8.5, 0.0055, \"\", calibration) && calibration.SaveToFile(path);\n"
        "}\n");
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    // Neither the -H list nor any diagnostic may mention a /detail/ path or json, so internal
    // headers stay out of the client's include tree.
    EXPECT_EQ(output.find("/detail/"), std::string::npos) << output;
    EXPECT_EQ(output.find("json"), std::string::npos) << output;
}

// A client unit that only includes the feature header reads, compares, assigns
// and edits features it is given.
TEST(Exports, FeatureHeaderStandsAlone)
{
    // The unit converts a feature to its value, edits through operator->, assigns a value and
    // compares. These are the client operations that ClientSurface allows.
    const std::string output = CompileAlone(
        "#include <quren_api/QurenAPI/QurenFeature.h>\n"
        "bool Use(tav::api::QurenFeature<std::string>& id, tav::api::QurenFeature<tav::api::QurenCapturingSettings>& "
        "capturing, tav::api::QurenFeature<tav::api::QurenTriggerMode>& trigger) {\n"
        "  std::string text = id; id->append(\"x\"); capturing->LaserPower = 3;\n"
        "  trigger = tav::api::QurenTriggerMode(tav::api::QurenTriggerMode::Software);\n"
        "  return id == text && capturing.isEnabled() && capturing.GetLastErrorMessage().empty();\n"
        "}\n");
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    // The feature header must not pull in any /detail/ header.
    EXPECT_EQ(output.find("/detail/"), std::string::npos) << output;
}

} // namespace
