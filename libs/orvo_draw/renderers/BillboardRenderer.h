#pragma once

#include <orvo_draw/ElementRenderer.h>
#include <orvo_draw/Style.h>
#include <orvo_draw/orvo_draw_export.h>

#include <memory>
#include <string>

namespace kbr {
class Texture2D;
}

namespace orvo::draw {

// How a billboard samples its texture. The record (after the Style base
// record): u32 version 0, u8 nearestFilter: 5 bytes.
struct ORVO_DRAW_EXPORT BillboardStyle : public Style
{
    // Nearest-neighbour sampling instead of linear.
    bool nearestFilter = false;

    BillboardStyle();
    BillboardStyle(const BillboardStyle& other);
    BillboardStyle& operator=(const BillboardStyle& other);
    virtual ~BillboardStyle();

    // False for a refused base record or a body version other than 0.
    bool ReadFromStream(std::istream& in) override;
    void WriteToStream(std::ostream& out) override;
};

// Draws a texture, unlit, on the built-in square "Plane z=0" placed by the
// style's transform. The sampling filter the style asks for lasts only for
// this draw: the texture's own filters are put back afterwards. Shares the
// texture. Render thread only.
class ORVO_DRAW_EXPORT BillboardRenderer : public ElementRenderer
{
public:
    // No texture: the plane then shows whatever texture unit 0 holds.
    BillboardRenderer();
    explicit BillboardRenderer(const std::shared_ptr<kbr::Texture2D>& texture);
    // Keeps what kbr::Texture2D::CreateFromFile returns (empty when the file
    // cannot be read).
    explicit BillboardRenderer(const std::string& path);
    virtual ~BillboardRenderer();

    bool IsCompatibileWithStyle(const Style* style) override;

    void SetTexture(const std::shared_ptr<kbr::Texture2D>& texture);
    std::shared_ptr<kbr::Texture2D> GetTexture() const;

protected:
    void OnRenderFaces() override;

private:
    std::shared_ptr<kbr::Texture2D> m_texture;
};

} // namespace orvo::draw
