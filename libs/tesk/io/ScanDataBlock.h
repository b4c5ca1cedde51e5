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
    // The index grid is allocated from the stored width and height alone,
    // which the file does not back with bytes (a sparse scan is small on
    // disk), so a damaged block could otherwise demand any amount of memory
    // and time. A grid costs 4 bytes per cell and, stored column by column,
    // a heap block of about GRID_COLUMN_BYTES per column; blocks whose grid
    // would exceed MAX_GRID_BYTES (1 GiB, e.g. 16384 x 16384 cells) or
    // MAX_GRID_WIDTH columns (25 times the widest panoramic scanners) are
    // refused.
    static constexpr uint64_t MAX_GRID_BYTES = uint64_t(1) << 30;
    static constexpr uint64_t GRID_COLUMN_BYTES = 48;
    static constexpr uint64_t MAX_GRID_WIDTH = uint64_t(1) << 20;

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
