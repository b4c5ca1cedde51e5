#pragma once

#include <tesk/io/DataBlock.h>
#include <tesk/tesk_export.h>

#include <iosfwd>
#include <memory>
#include <string>

namespace tesk {
class PointCloud;
struct PointCloudProperty;
} // namespace tesk

namespace tesk::io {

// Block "PointCloudDataBlock", version 1: a point cloud with all its named
// properties and its space definition. Body: u32 point count, u64 property
// count, the property records (name, u32 data type code, u64 element size),
// one data array per property, then a space flag byte and, when set, the space
// record. Version 0 ends after the data arrays.
class TESK_EXPORT PointCloudDataBlock : public DataBlock
{
public:
    explicit PointCloudDataBlock(unsigned long long identifier);
    ~PointCloudDataBlock() override;

    std::string GetType() const override;
    unsigned char GetVersion() const override;
    bool IsVersionSupported(unsigned char version) const override;
    bool Import(std::istream& stream, unsigned char version) override;
    bool Export(std::ostream& stream) override;

    // One property's data array: the target's point count times the record's
    // element size. Reading refuses a record whose element size the target's
    // property cannot hold.
    virtual bool ReadPropertyData(std::istream& stream, const tesk::PointCloudProperty& record);
    virtual bool WritePropertyData(std::ostream& stream, const tesk::PointCloudProperty& record);

    // keepSize: the target already holds its points (a scan filled from its
    // scan block); the block's point count must then equal the target's.
    bool ImportInternal(std::istream& stream, bool keepSize, unsigned char version);
    bool ImportSpace(std::istream& stream);

    void SetTarget(tesk::PointCloud* target) { m_target = target; }
    void SetSource(const tesk::PointCloud* source) { m_source = source; }

private:
    tesk::PointCloud* m_target = nullptr;
    const tesk::PointCloud* m_source = nullptr;
};

class TESK_EXPORT PointCloudDataBlockFactory : public DataBlockFactory
{
public:
    std::unique_ptr<DataBlock> Create(unsigned long long identifier) const override;
};

} // namespace tesk::io
