#pragma once

#include <orvo_draw/ElementRenderer.h>
#include <orvo_draw/Material.h>
#include <orvo_draw/Style.h>
#include <orvo_draw/orvo_draw_export.h>

#include <tesk/core/Color.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kbr {
class ArrayObject;
class Texture2D;
} // namespace kbr

namespace tesk {
class PointCloud;
}

namespace orvo::draw {

// How a point cloud is drawn. Plain data shared between a gadget and its
// instances. The record (after the Style base record) is kept in the
// modules' state files: u32 version 3, the material's 28 bytes as in memory,
// u8 cullBackFacing, f32 pointSize, u32 colorSource, u8 showNormals, f32
// normalsLength, 3 x f32 normalsColor, u8 useMatcap: 59 bytes, laid out as
// the geometry style's record up to the normals' colour. The matcap texture
// is not stored.
struct ORVO_DRAW_EXPORT PointCloudStyle : public Style
{
    shader::Material material;
    bool cullBackFacing = false;
    float pointSize = 10.0f;
    // 0 material colour, 3 per-point colours, 4 from the normals.
    uint32_t colorSource = 0;
    bool showNormals = false;
    tesk::Color3f normalsColor;
    float normalsLength = 0.1f;
    bool useMatcap = false;
    std::shared_ptr<kbr::Texture2D> matcapTexture;

    PointCloudStyle();
    PointCloudStyle(const PointCloudStyle& other);
    PointCloudStyle(PointCloudStyle&& other) noexcept;
    PointCloudStyle& operator=(const PointCloudStyle& other);
    PointCloudStyle& operator=(PointCloudStyle&& other) noexcept;
    virtual ~PointCloudStyle();

    // False for a refused base record or a body version other than 3.
    bool ReadFromStream(std::istream& in) override;
    void WriteToStream(std::ostream& out) override;
};

// Draws a point cloud as points, and optionally each point's normal as a
// line. The cloud's positions, normals, texture coordinates and colours are
// handed to GPU buffers straight from the cloud's storage by Reset; the cloud
// is never read again. A property whose element size is not what its
// attribute reads is left out (logged); four-float colours lose their alpha.
// Render thread only.
class ORVO_DRAW_EXPORT PointCloudRenderer : public ElementRenderer
{
public:
    // No array: draws nothing until Reset.
    PointCloudRenderer();
    explicit PointCloudRenderer(const tesk::PointCloud& cloud);
    virtual ~PointCloudRenderer();

    bool IsCompatibileWithStyle(const Style* style) override;

    void Reset(const tesk::PointCloud& cloud);
    // 0 before the first Reset.
    std::size_t GetPointCount() const;
    // One colour per point, shown with colour source 3. Another count throws
    // std::runtime_error and changes nothing (before any Reset the count is
    // 0, so only an empty list is accepted, and it does nothing).
    void SetColors(const std::vector<tesk::Color3f>& colors);

protected:
    void OnRenderPoints() override;
    void OnRenderNormals() override;

private:
    std::shared_ptr<kbr::ArrayObject> m_vertexArray;
    std::size_t m_colorBuffer = 0xFFFFFFFF;
};

} // namespace orvo::draw
