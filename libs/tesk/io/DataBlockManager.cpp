/*
 * Keeps a map from block type name to the factory that makes blocks of that type, filled with the
 * five built-in factories at construction. A factory's name is taken from the type reported by a
 * block it creates, so lookups by the name constants find it only if the two agree. HasFactoryFor
 * and Create are plain exact-key lookups; AddFactory keeps the first factory registered for a
 * name.
 */
#include <tesk/io/DataBlockManager.h>

#include <tesk/io/MaterialDataBlock.h>
#include <tesk/io/MeshDataBlock.h>
#include <tesk/io/PointCloudDataBlock.h>
#include <tesk/io/ScanDataBlock.h>
#include <tesk/io/TriangulationDataBlock.h>

#include <kitbase/Log.h>

namespace tesk::io {

const std::string DataBlockManager::POINTCLOUD_DTB_TYPE = "PointCloudDataBlock";
const std::string DataBlockManager::SCAN_DTB_TYPE = "ScanDataBlock";
const std::string DataBlockManager::MESH_DTB_TYPE = "MeshDataBlock";
const std::string DataBlockManager::TRIANGULATION_DTB_TYPE = "TriangulationDataBlock";
const std::string DataBlockManager::MATERIAL_DTB_TYPE = "MaterialDataBlock";

DataBlockManager::DataBlockManager()
{
    // Each AddFactoryFor creates one block with identifier 0 just to learn the name to register
    // under.
    AddFactoryFor<PointCloudDataBlockFactory>();
    AddFactoryFor<ScanDataBlockFactory>();
    AddFactoryFor<MeshDataBlockFactory>();
    AddFactoryFor<TriangulationDataBlockFactory>();
    AddFactoryFor<MaterialDataBlockFactory>();
}

DataBlockManager::~DataBlockManager() = default;

bool DataBlockManager::HasFactoryFor(const std::string& type) const
{
    return m_factories.find(type) != m_factories.end();
}

std::unique_ptr<DataBlock> DataBlockManager::Create(const std::string& type, unsigned long long identifier) const
{
    const auto it = m_factories.find(type);
    // An unknown name gives null, so callers can test the result without a separate HasFactoryFor
    // call.
    if (it == m_factories.end())
        return nullptr;
    return it->second->Create(identifier);
}

void DataBlockManager::AddFactory(const std::string& type, std::unique_ptr<DataBlockFactory> factory)
{
    // On a duplicate, the first factory stays and the new one is destroyed when this call returns.
    if (HasFactoryFor(type)) {
        ulog::Fail("Cannot create DataBlockFactory for type '" + type + "'. Another factory for that type already exists.",
                   "tesk::io::DataBlockManager::AddFactoryFor");
        return;
    }
    m_factories.emplace(type, std::move(factory));
}

} // namespace tesk::io
