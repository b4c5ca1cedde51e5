#pragma once

#include <tesk/io/DataBlock.h>
#include <tesk/tesk_export.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace tesk {
class Scan;
}

namespace tesk::io {

// Block "ScanDataBlock", version 3: what a scan adds to its points, which are
// stored in a point cloud block of their own (written first, identifier kept
// here). Body: u64 points block identifier, u32 point count, u32 grid width
// and height, f64 timestamp (the lowest finite double when there is none), the
// camera basis definition record, the 84-byte camera record (basis matrix
// column-major, position, fx fy cx cy, five distortion coefficients), and the
// grid cell of every point as u32 pairs. Versions 0 to 2 are read too.
class TESK_EXPORT ScanDataBlock : public DataBlock
{
public:
    // A grid holds one 32-bit index per cell, allocated whatever the number of
    // points, and the file stores only the width and height; so a damaged
    // header could otherwise demand any amount of memory. 2^28 cells (a 1 GiB
    // index grid, e.g. 16384 x 16384) is far above any camera in use.
    static constexpr uint64_t MAX_GRID_CELLS = uint64_t(1) << 28;

    explicit ScanDataBlock(unsigned long long identifier);
    ~ScanDataBlock() override;

    std::string GetType() const override;
    unsigned char GetVersion() const override;
    bool IsVersionSupported(unsigned char version) const override;
    bool Import(std::istream& stream, unsigned char version) override;
    bool Export(std::ostream& stream) override;

    // Reads `count` grid cells and adds one point at each, in order.
    bool ImportPointCoordinates(std::istream& stream, uint32_t count);

    void SetTarget(tesk::Scan* target) { m_target = target; }
    void SetSource(const tesk::Scan* source) { m_source = source; }

    unsigned long long GetPointsBlockId() const { return m_pointsBlockId; }
    void SetPointsBlockId(unsigned long long identifier) { m_pointsBlockId = identifier; }

private:
    tesk::Scan* m_target = nullptr;
    const tesk::Scan* m_source = nullptr;
    unsigned long long m_pointsBlockId = 0;
};

class TESK_EXPORT ScanDataBlockFactory : public DataBlockFactory
{
public:
    std::unique_ptr<DataBlock> Create(unsigned long long identifier) const override;
};

} // namespace tesk::io
