#include <tesk/io/Importer.h>

#include <tesk/io/AssimpImporter.h>
#include <tesk/io/PlyImporter.h>
#include <tesk/io/TeskImporter.h>

#include <kitbase/Log.h>

#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>

namespace tesk {

namespace {

// Builds the reader of one kind with its file opened. A file that is present
// but cannot be opened or loaded throws std::runtime_error, which Create logs;
// the base constructor's std::logic_error for a missing file passes through.
using ReaderFactory = std::unique_ptr<Importer> (*)(const std::string& path, bool flag);

// Throws std::runtime_error "Can not open file" + the quoted path when the
// block container reader refuses the file.
std::unique_ptr<Importer> CreateTeskReader(const std::string& path, bool)
{
    return std::make_unique<TeskImporter>(path);
}

std::unique_ptr<Importer> CreatePlyReader(const std::string& path, bool)
{
    return std::make_unique<PlyImporter>(path);
}

std::unique_ptr<Importer> CreateAssimpReader(const std::string& path, bool flag)
{
    auto reader = std::make_unique<AssimpImporter>(path);
    if (!reader->LoadFile(path, flag))
        throw std::runtime_error("Can not load file \"" + path + "\"");
    return reader;
}

// One row per kind that has a reader. The block container reader adds its row
// for fs::FileType::TESK above the PLY row; the mesh-library reader adds one row
// each for OBJ, DAE, FBX and STL below it. A kind without a row is refused by
// Create and left out of the kind lists below.
const std::pair<fs::FileType, ReaderFactory> READERS[] = {
    {fs::FileType::TESK, &CreateTeskReader},
    {fs::FileType::PLY, &CreatePlyReader},
    {fs::FileType::OBJ, &CreateAssimpReader},
    {fs::FileType::DAE, &CreateAssimpReader},
    {fs::FileType::FBX, &CreateAssimpReader},
    {fs::FileType::STL, &CreateAssimpReader},
};

ReaderFactory FindReader(fs::FileType kind)
{
    for (const auto& [rowKind, factory] : READERS)
        if (rowKind == kind)
            return factory;
    return nullptr;
}

// The order users see; kinds whose reader is not built in are skipped.
std::vector<fs::FileType> Available(std::initializer_list<fs::FileType> kinds)
{
    std::vector<fs::FileType> result;
    for (fs::FileType kind : kinds)
        if (FindReader(kind))
            result.push_back(kind);
    return result;
}

} // namespace

Importer::Importer(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
        throw std::logic_error("Can not open file. File " + path + " does not exist.");
    // Opening a FIFO waits for a writer and a device may never end, so the
    // reader would hang; Create logs this and returns nothing.
    if (!S_ISREG(status.st_mode))
        throw std::runtime_error("Can not open file " + path + ". It is not a regular file.");
    fileType = fs::GetExtension(path);
}

Importer::~Importer() = default;

std::unique_ptr<Importer> Importer::Create(const std::string& path, bool flag)
{
    const std::optional<fs::FileType> kind = fs::GetFileType(path);
    if (!kind)
        return nullptr;
    try
    {
        const ReaderFactory factory = FindReader(*kind);
        if (!factory)
            throw std::invalid_argument("There is no importer for file type \"" + fs::ToString(*kind) + "\".");
        return factory(path, flag);
    }
    catch (const std::runtime_error& error)
    {
        ulog::Fail(std::string("Import failed: ") + error.what(), "");
        return nullptr;
    }
}

unsigned int Importer::GetPointCloudCount()
{
    return 0;
}

bool Importer::ReadPointCloud(PointCloud&, unsigned int)
{
    throw std::logic_error("Importer for file type " + fileType + " does not support point clouds.");
}

unsigned int Importer::GetScanCount()
{
    return 0;
}

bool Importer::ReadScan(Scan&, unsigned int)
{
    throw std::logic_error("Importer for file type " + fileType + " does not support scans.");
}

unsigned int Importer::GetMeshCount()
{
    return 0;
}

bool Importer::ReadMesh(Mesh&, unsigned int)
{
    throw std::logic_error("Importer for file type " + fileType + " does not support 3d meshes.");
}

std::vector<fs::FileType> GetImportSupportedTypesWithMesh()
{
    using fs::FileType;
    return Available({FileType::TESK, FileType::DAE, FileType::OBJ, FileType::FBX, FileType::PLY, FileType::STL});
}

std::vector<fs::FileType> GetImportSupportedTypesWithMeshMaterial()
{
    using fs::FileType;
    return Available({FileType::TESK, FileType::DAE, FileType::OBJ, FileType::FBX});
}

std::vector<fs::FileType> GetImportSupportedTypesWithScan()
{
    using fs::FileType;
    return Available({FileType::TESK, FileType::PLY});
}

std::vector<fs::FileType> GetImportSupportedTypesWithPointCloud()
{
    using fs::FileType;
    return Available({FileType::TESK, FileType::PLY, FileType::OBJ});
}

std::vector<fs::FileType> GetImportSupportedTypes()
{
    std::vector<fs::FileType> result;
    for (const auto& list : {GetImportSupportedTypesWithMesh(), GetImportSupportedTypesWithScan(),
                             GetImportSupportedTypesWithPointCloud()})
        for (fs::FileType kind : list)
            if (std::find(result.begin(), result.end(), kind) == result.end())
                result.push_back(kind);
    return result;
}

} // namespace tesk
