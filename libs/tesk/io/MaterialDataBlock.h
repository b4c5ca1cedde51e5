#pragma once

#include <tesk/io/DataBlock.h>
#include <tesk/tesk_export.h>

#include <iosfwd>
#include <memory>
#include <string>

namespace tesk {
class MaterialModel;
}

namespace tesk::io {

// Block "MaterialDataBlock", version 0: ambient, diffuse and specular colours
// (r, g, b, a bytes each), u32 shininess, then the diffuse, normal and displace
// texture file names as length-prefixed texts.
class TESK_EXPORT MaterialDataBlock : public DataBlock
{
public:
    explicit MaterialDataBlock(unsigned long long identifier);
    ~MaterialDataBlock() override;

    std::string GetType() const override;
    unsigned char GetVersion() const override;
    bool IsVersionSupported(unsigned char version) const override;
    bool Import(std::istream& stream, unsigned char version) override;
    bool Export(std::ostream& stream) override;

    void SetTarget(tesk::MaterialModel* target) { m_target = target; }
    void SetSource(const tesk::MaterialModel* source) { m_source = source; }

private:
    tesk::MaterialModel* m_target = nullptr;
    const tesk::MaterialModel* m_source = nullptr;
};

class TESK_EXPORT MaterialDataBlockFactory : public DataBlockFactory
{
public:
    std::unique_ptr<DataBlock> Create(unsigned long long identifier) const override;
};

} // namespace tesk::io
