/*
 * Declares the block that stores a Triangulation's vertex indices, with a factory that creates it
 * by identifier.
 */
#pragma once

#include <tesk/io/DataBlock.h>
#include <tesk/tesk_export.h>

#include <iosfwd>
#include <memory>
#include <string>

namespace tesk {
class Triangulation;
}

namespace tesk::io {

// Block "TriangulationDataBlock", version 0: u32 index count (three per face),
// then the u32 vertex indices, faces in order.
class TESK_EXPORT TriangulationDataBlock : public DataBlock
{
public:
    explicit TriangulationDataBlock(unsigned long long identifier);
    ~TriangulationDataBlock() override;

    std::string GetType() const override;
    unsigned char GetVersion() const override;
    bool IsVersionSupported(unsigned char version) const override;
    bool Import(std::istream& stream, unsigned char version) override;
    bool Export(std::ostream& stream) override;

    // Neither pointer is owned by the block. The triangulation has to outlive the Import or Export
    // call that uses it.
    void SetTarget(tesk::Triangulation* target) { m_target = target; }
    void SetSource(const tesk::Triangulation* source) { m_source = source; }

private:
    // Must be set before Import, which fails with a logged message while it is null.
    tesk::Triangulation* m_target = nullptr;
    // Must be set before Export, which fails with a logged message while it is null.
    const tesk::Triangulation* m_source = nullptr;
};

class TESK_EXPORT TriangulationDataBlockFactory : public DataBlockFactory
{
public:
    std::unique_ptr<DataBlock> Create(unsigned long long identifier) const override;
};

} // namespace tesk::io
