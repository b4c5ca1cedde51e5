#include <quren_api/QurenAPI/QurenDataTypes.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

extern const char* const kCompiler;
extern const char* const kIncludeFlags;
extern const char* const kSourceDir;

namespace {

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
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&tav::api::QurenMaintenanceResults::Error), &info) == 0 ||
        info.dli_fname == nullptr)
    {
        return "";
    }
    return info.dli_fname;
}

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
    for (const std::string& line : symbols)
    {
        const size_t first = line.find(' ');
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
    ASSERT_NE(path.find("libquren_api.so"), std::string::npos) << path;
    const std::vector<std::string> symbols = Lines(RunCommand("nm -DC --defined-only '" + path + "'"));
    ASSERT_FALSE(symbols.empty());

    // The type names are data of the library, not code.
    for (const char* type : {"signed char", "unsigned char", "short", "unsigned short", "int", "unsigned int",
                             "long long", "unsigned long long", "float", "double"})
    {
        const std::string name = std::string("tav::api::MatType<") + type + ">::TypeName";
        const char kind = SymbolType(symbols, name);
        EXPECT_TRUE(kind == 'B' || kind == 'D' || kind == 'R' || kind == 'V' || kind == 'u') << name << " " << kind;
    }

    const char* const functions[] = {
        "tav::api::Frame::Empty() const",
        "tav::api::Frame::GetResolution() const",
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
        EXPECT_TRUE(kind == 'T' || kind == 'W') << function << " " << kind;
    }

    // Every enumeration-like class: its conversions and text assignment.
    for (const char* name :
         {"QurenCodingQuality", "QurenCodingStrategy", "QurenCoordinateSpace", "QurenSurfaceSmoothness",
          "QurenTemperaturesReader", "QurenTextureSource", "QurenTriggerMode", "QurenTriggerSignalMode",
          "QurenTimeout", "QurenHardwareTriggerSignal", "QurenMarkerDotCorrectionOperationMode",
          "QurenOperationMode", "QurenOutputTopology", "QurenPatternDecompositionReach", "QurenSamplingTopology",
          "QurenDeviceType", "QurenMaintenanceStatus"})
    {
        const std::string prefix = std::string("tav::api::") + name + "::";
        EXPECT_EQ(SymbolType(symbols, prefix + name + "()"), 'T') << name;
        EXPECT_EQ(SymbolType(symbols, prefix + "operator std::"), 'T') << name;
        EXPECT_EQ(SymbolType(symbols, prefix + "operator=(std::"), 'T') << name;
    }
}

// A translation unit that includes only the public header compiles with the
// library's include folders alone, and pulls in no header but the library's
// and the standard library's.
TEST(Exports, PublicHeaderStandsAlone)
{
    char directory[] = "/tmp/quren_header_XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string source = std::string(directory) + "/only_header.cpp";
    {
        std::ofstream file(source);
        file << "#include <quren_api/QurenAPI/QurenDataTypes.h>\n"
                "int main() { tav::api::PFrame f = std::make_shared<tav::api::Frame>(); return f->Empty() ? 0 : 1; "
                "}\n";
    }
    const std::string output = RunCommand(std::string(kCompiler) + " -std=c++17 -fsyntax-only -Wall -Wextra -Werror -H " +
                                   kIncludeFlags + " '" + source + "' 2>&1; echo \"exit=$?\"");
    std::remove(source.c_str());
    rmdir(directory);
    ASSERT_NE(output.find("exit=0"), std::string::npos) << output;

    size_t ours = 0;
    for (const std::string& line : Lines(output))
    {
        // -H lists every included header as dots and a path.
        const size_t path = line.find_first_not_of('.');
        if (path == 0 || path == std::string::npos || line[path] != ' ')
        {
            continue;
        }
        const std::string header = line.substr(path + 1);
        if (header.find("quren_api/") != std::string::npos)
        {
            ++ours;
            continue;
        }
        for (const char* foreign : {"boost", "json", "eigen", "opencv", "pcl", "CEGUI", "glm", "assimp", "spdlog"})
        {
            EXPECT_EQ(header.find(foreign), std::string::npos) << header;
        }
        EXPECT_EQ(header.rfind(kSourceDir, 0), std::string::npos) << "another library's header: " << header;
    }
    EXPECT_GE(ours, 7u);
}

} // namespace
