/*
 * Draws one picture in every view area through a single ImageRenderer that all of the resource's
 * gadgets share, while each TextureGadget has its own ImageStyle. Initialize loads the gadget's
 * stored state into that style before it adds the shared renderer at layer 0. GenerateGui links
 * the style's fields to panel rows. ReadFromStream and WriteToStream read and write the state
 * record in the same order. The AddImage functions load or take a texture and register a resource
 * made from it.
 */
#include <orvo/modules/ImageResource.h>

#include <orvo/gui/GuiGenerator.h>
#include <orvo/modules/ModuleFactory.h>

#include <orvo_draw/renderers/ImageRenderer.h>

#include <kbr/Texture.h>

#include <utility>

namespace orvo::modules {

ImageResource::ImageResource(const std::string& name, const std::shared_ptr<kbr::Texture2D>& texture)
    : Resource(name, "ImageResource"), renderer(std::make_shared<draw::ImageRenderer>(texture))
{
}

ImageResource::ImageResource(const ImageResource& other) = default;
// Moving a shared_ptr leaves other.renderer empty.
ImageResource::ImageResource(ImageResource&& other) noexcept : Resource(other), renderer(std::move(other.renderer)) {}
ImageResource::~ImageResource() = default;

void ImageResource::SetImage(const std::shared_ptr<kbr::Texture2D>& texture)
{
    renderer->SetImage(texture);
}

void ImageResource::LoadImageFile(const std::string& path)
{
    renderer->LoadImageFile(path);
}

std::shared_ptr<draw::ImageRenderer> ImageResource::GetObjectPtr()
{
    return renderer;
}

std::shared_ptr<Gadget> ImageResource::CreateGadget()
{
    // Each call makes a new default style, so no two view areas share display options; the
    // renderer comes from the resource at Initialize.
    return std::make_shared<TextureGadget>(this, std::make_shared<draw::ImageStyle>());
}

// The renderer applies multipliers and offsets only while the style's switch
// is on, and the panel's "Color Transformation" row merely shows or hides
// them: so the switch is kept on (1 and 0 leave the picture as it is) and the
// rows act on the picture whether they are shown or not.
TextureGadget::TextureGadget(const ImageResource* resource_, const std::shared_ptr<draw::ImageStyle>& style_)
    : Gadget(resource_), style(style_), m_image(resource_)
{
    style->colorTransformation = true;
}

TextureGadget::~TextureGadget() = default;

void TextureGadget::Initialize()
{
    initialized = true;
    // The state is loaded before the renderer is added, so the renderer is added with the stored
    // style values already in place.
    LoadState();
    AddRenderer(m_image->renderer, style, 0);
}

void TextureGadget::GenerateGui(GuiGenerator& generator)
{
    // The base class's rows come first, then this gadget's rows.
    Gadget::GenerateGui(generator);
    draw::ImageStyle* s = style.get();
    generator.AddCheckbox("Nearest filtering")->SetLink(&s->nearestFiltering);
    generator.AddCheckbox("Fit to viewport")->SetLink(&s->fitToViewport);
    generator.AddCheckbox("Keep aspect ratio")->SetLink(&s->keepAspectRatio);
    generator.AddCheckbox("Mirror X")->SetLink(&s->mirrorX);
    generator.AddCheckbox("Mirror Y")->SetLink(&s->mirrorY);

    gui::CheckboxList* channels = generator.AddCheckboxList();
    // The item ids 0 to 3 are the indexes into this array, and the callback below uses the same
    // order.
    bool* const mask[4] = {&s->channelRed, &s->channelGreen, &s->channelBlue, &s->channelAlpha};
    const char* const names[4] = {"Red", "Green", "Blue", "Alpha"};
    // Alpha is shown in a light grey, 204 out of 255 in each component.
    const tesk::Color3f colours[4] = {tesk::Color3f(1.0f, 0.0f, 0.0f), tesk::Color3f(0.0f, 1.0f, 0.0f),
                                      tesk::Color3f(0.0f, 0.0f, 1.0f),
                                      tesk::Color3f(204.0f / 255.0f, 204.0f / 255.0f, 204.0f / 255.0f)};
    for (unsigned int i = 0; i < 4; ++i) {
        channels->AddItem(names[i], *mask[i], i);
        channels->SetItemColor(i, colours[i]);
    }
    // AddItem only receives the current value, so this callback writes each toggle back by item
    // id; ids of 4 or more are ignored.
    channels->SubscribeItems([s](unsigned int id, bool checked) {
        bool* const flags[4] = {&s->channelRed, &s->channelGreen, &s->channelBlue, &s->channelAlpha};
        if (id < 4)
            *flags[id] = checked;
    });
    generator.AddSeparator();

    // This row is linked to the gadget's own flag, not to the style's switch.
    generator.AddCheckbox("Color Transformation")->SetLink(&colorTransformation);
    generator.PanelBegin()->SetConditionBool(&colorTransformation, BoolFunc::WhenTrue);
    const char* const channelNames[4] = {"Red", "Green", "Blue", "Alpha"};
    for (int i = 0; i < 4; ++i) {
        const std::string name = channelNames[i];
        // Index i selects the red, green, blue or alpha slot; each value is limited to between
        // -1000 and 1000.
        generator.AddNumericFloat(name + " Multiplier")->SetMin(-1000)->SetMax(1000)->SetLink(&s->colorMultipliers[i]);
        generator.AddNumericFloat(name + " Offset")->SetMin(-1000)->SetMax(1000)->SetLink(&s->colorOffsets[i]);
    }
    generator.PanelEnd();
}

bool TextureGadget::FocusCamera(glm::vec3& target, glm::vec3& position) const
{
    target = glm::vec3(0.0f, 0.0f, 0.0f);
    position = glm::vec3(0.0f, 0.0f, 3.0f);
    return true;
}

bool TextureGadget::ReadFromStream(std::istream& stream)
{
    // Evaluation stops at the first false: if the version does not match, the style record is not
    // read.
    bool read = ReadStateVersion(stream, 0) && style->ReadFromStreamQuietly(stream);
    // Also after a record that failed part-way: the switch stays on.
    style->colorTransformation = true;
    // A stream holding u32 0, the style record, u32 0 and the byte 1 gets past this check and then
    // sets colorTransformation to true.
    if (!read || !ReadStateVersion(stream, 0))
        return false;
    char flag = 0;
    // The flag is one byte, and any nonzero value means true.
    if (!stream.read(&flag, 1))
        return false;
    colorTransformation = flag != 0;
    return true;
}

void TextureGadget::WriteToStream(std::ostream& stream) const
{
    // The writes follow the order in which ReadFromStream reads them.
    WriteStateVersion(stream, 0);
    style->WriteToStream(stream);
    WriteStateVersion(stream, 0);
    const char flag = colorTransformation ? 1 : 0;
    stream.write(&flag, 1);
}

std::shared_ptr<ImageResource> AddImage(const std::string& name, const std::string& path)
{
    // Tested before the file is read: the texture needs the framework's context.
    detail::RequireInitialized();
    // This overload delegates to the texture overload, which makes and registers the resource.
    return AddImage(name, kbr::Texture2D::CreateFromFile(path, false));
}

std::shared_ptr<ImageResource> AddImage(const std::string& name, const std::shared_ptr<kbr::Texture2D>& texture)
{
    return MakeResource<ImageResource>(name, texture);
}

} // namespace orvo::modules
