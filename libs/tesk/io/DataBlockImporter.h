#pragma once

#include <tesk/tesk_export.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tesk {
class PointCloud;
class Scan;
struct Mesh;
} // namespace tesk

namespace tesk::io {

class DataBlock;
class DataBlockManager;

// Reads tesk container files: the header and navigation table on opening,
// block bodies on demand, each after one seek. Every length and count taken
// from the file is checked against the bytes that remain before anything is
// allocated. Reads may come in any order while the file is open; one thread
// at a time (all reads share the stream position).
class TESK_EXPORT DataBlockImporter
{
public:
    struct DataBlockInfo
    {
        unsigned char version = 0;
        // The block's offset; 0 when the entry gave 0 or its version was refused.
        std::streampos position = 0;
        // Empty when no block object exists for the entry.
        std::shared_ptr<DataBlock> block;
    };

    DataBlockImporter();
    // Shares the caller's registry, so blocks of factories added there can be read.
    explicit DataBlockImporter(const std::shared_ptr<DataBlockManager>& manager);
    DataBlockImporter(const DataBlockImporter&) = delete;
    DataBlockImporter& operator=(const DataBlockImporter&) = delete;
    ~DataBlockImporter();

    bool OpenFile(const std::string& path);
    void CloseFile();
    bool IsFileOpen() const;

    // Navigation entries of each type, refused ones included.
    unsigned long long GetPointCloudCount() const;
    unsigned long long GetScanCount() const;
    unsigned long long GetMeshCount() const;

    bool ReadPointCloud(tesk::PointCloud& cloud, unsigned long long index);
    bool ReadScan(tesk::Scan& scan, unsigned long long index);
    bool ReadMesh(tesk::Mesh& mesh, unsigned long long index);

private:
    bool ImportHeader(std::istream& stream);
    bool ImportNavigation(std::istream& stream);
    unsigned long long GetDatablockCount(const std::string& type) const;
    std::optional<DataBlockInfo> GoToDatablock(const std::string& type, unsigned long long index);

    std::shared_ptr<DataBlockManager> m_manager;
    std::ifstream m_stream;
    unsigned char m_fileVersion = 0;
    uint64_t m_fileSize = 0;
    std::unordered_map<std::string, std::vector<DataBlockInfo>> m_navigation;
};

} // namespace tesk::io
