#pragma once

#include <tesk/io/ExportTesk.h>
#include <tesk/tesk_export.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tesk::io {

class DataBlock;
class DataBlockManager;

// Writes point clouds, scans and meshes into one tesk container file: a
// 21-byte header, the blocks one after another, and on closing the navigation
// table, whose offset is then patched into the header. A file whose writer
// never closed it keeps the offset 0 and is refused by the reader. One open
// file at a time; one thread at a time.
class TESK_EXPORT DataBlockExporter
{
public:
    // The format version written into headers. Writable for the tests of
    // older readers; 1 at load.
    static unsigned char VERSION;

    DataBlockExporter();
    explicit DataBlockExporter(const std::shared_ptr<DataBlockManager>& manager);
    DataBlockExporter(const DataBlockExporter&) = delete;
    DataBlockExporter& operator=(const DataBlockExporter&) = delete;
    // Completes an open file exactly like CloseFile.
    virtual ~DataBlockExporter();

    // Creates missing directories (their failure leaves as
    // std::filesystem::filesystem_error); refuses an existing file unless
    // overwrite is set.
    bool OpenFile(const std::string& path, bool overwrite);
    void CloseFile();

    // The identifier of the object's main block, or -1 (all bits set).
    unsigned long long WritePointCloud(const tesk::PointCloud& cloud);
    unsigned long long WriteScan(const tesk::Scan& scan);
    unsigned long long WriteMesh(const tesk::Mesh& mesh);

private:
    struct NavigationEntry
    {
        std::string type;
        unsigned char version;
        uint64_t offset;
    };

    void ExportHeader();
    void ExportNavigation();
    bool ExportDatablock(DataBlock& block);
    std::unique_ptr<DataBlock> WriteCustom(const std::string& type);

    // The exporters report a file that could not be completed (a full disk
    // shows only when the last bytes are flushed) instead of claiming success.
    friend bool tesk::ExportTesk(const tesk::PointCloud&, const std::string&);
    friend bool tesk::ExportTesk(const tesk::Scan&, const std::string&);
    friend bool tesk::ExportTesk(const tesk::Mesh&, const std::string&);
    bool CompletedLastFile() const { return m_lastFileCompleted; }

    std::ofstream m_stream;
    std::string m_path;
    std::streampos m_offsetFieldPosition = 0;
    std::vector<NavigationEntry> m_entries;
    std::shared_ptr<DataBlockManager> m_manager;
    std::unordered_map<std::string, uint64_t> m_lastIdentifiers;
    bool m_lastFileCompleted = false;
};

} // namespace tesk::io
