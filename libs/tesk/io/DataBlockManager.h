#pragma once

#include <tesk/io/DataBlock.h>
#include <tesk/tesk_export.h>

#include <memory>
#include <string>
#include <unordered_map>

namespace tesk::io {

// Registry of block factories by type name: the writer asks it for a block to
// write an object, the reader for a block matching a navigation entry's name.
// Complete after construction; shared between writers and readers through
// std::shared_ptr, it may be read from several threads as long as nobody adds
// factories meanwhile.
class TESK_EXPORT DataBlockManager
{
public:
    static const std::string POINTCLOUD_DTB_TYPE;
    static const std::string SCAN_DTB_TYPE;
    static const std::string MESH_DTB_TYPE;
    static const std::string TRIANGULATION_DTB_TYPE;
    static const std::string MATERIAL_DTB_TYPE;

    // Registers the five built-in factories.
    DataBlockManager();
    DataBlockManager(const DataBlockManager&) = delete;
    DataBlockManager& operator=(const DataBlockManager&) = delete;
    ~DataBlockManager();

    // Registers a FactoryT under the type name of the blocks it makes. A name
    // that already has a factory keeps it; the attempt is logged.
    template <typename FactoryT>
    void AddFactoryFor()
    {
        auto factory = std::make_unique<FactoryT>();
        const std::string type = factory->Create(0)->GetType();
        AddFactory(type, std::move(factory));
    }

    // Exact, case-sensitive name comparison.
    bool HasFactoryFor(const std::string& type) const;

    // Empty, without a message, when the name has no factory.
    std::unique_ptr<DataBlock> Create(const std::string& type, unsigned long long identifier) const;

private:
    void AddFactory(const std::string& type, std::unique_ptr<DataBlockFactory> factory);

    std::unordered_map<std::string, std::unique_ptr<DataBlockFactory>> m_factories;
};

} // namespace tesk::io
