#pragma once

#include <orvo/core/Gadget.h>
#include <orvo/core/Resource.h>
#include <orvo/orvo_export.h>

#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace kbr {
class Texture2D;
}

namespace orvo::draw {
class ImageRenderer;
struct ImageStyle;
} // namespace orvo::draw

namespace orvo::modules {

// One picture, held as a texture, drawn by one image renderer shared by the
// gadgets of every view area. Engine thread only.
class ORVO_EXPORT ImageResource : public Resource
{
public:
    // A null texture is kept: the renderer then shows "No image to display.".
    ImageResource(const std::string& name, const std::shared_ptr<kbr::Texture2D>& texture);
    // A copy shares the renderer.
    ImageResource(const ImageResource& other);
    ImageResource(ImageResource&& other) noexcept;
    ~ImageResource() override;

    // Every view area shows the new picture from its next frame on.
    void SetImage(const std::shared_ptr<kbr::Texture2D>& texture);
    void LoadImageFile(const std::string& path);
    std::shared_ptr<draw::ImageRenderer> GetObjectPtr();

    std::shared_ptr<Gadget> CreateGadget() override;

    std::shared_ptr<draw::ImageRenderer> renderer;
};

// One view area's display options of an image: filtering, fitting, mirroring,
// channel mask and per-channel multipliers and offsets, as rows of the side
// panel and as the state file "ImageResourceState<area>.bin". One per view
// area; engine thread only.
class ORVO_EXPORT TextureGadget : public Gadget
{
public:
    TextureGadget(const ImageResource* resource, const std::shared_ptr<draw::ImageStyle>& style);
    ~TextureGadget() override;

    void Initialize() override;
    void GenerateGui(GuiGenerator& generator) override;
    // The origin from (0, 0, 3), whatever the picture's size.
    bool FocusCamera(glm::vec3& target, glm::vec3& position) const override;

    // Only shows or hides the multiplier and offset rows.
    bool colorTransformation = false;
    std::shared_ptr<draw::ImageStyle> style;

protected:
    // u32 0, the style's record, u32 0, u8 flag. What was read before a
    // failing part stays applied.
    bool ReadFromStream(std::istream& stream) override;
    void WriteToStream(std::ostream& stream) const override;

private:
    const ImageResource* m_image;
};

// Loads the file (a file that cannot be loaded gives an empty picture) and
// registers an image resource of it.
ORVO_EXPORT std::shared_ptr<ImageResource> AddImage(const std::string& name, const std::string& path);
// Before orvo::Initialize: the framework's std::logic_error, nothing made or
// registered.
ORVO_EXPORT std::shared_ptr<ImageResource> AddImage(const std::string& name,
                                                    const std::shared_ptr<kbr::Texture2D>& texture);

} // namespace orvo::modules
