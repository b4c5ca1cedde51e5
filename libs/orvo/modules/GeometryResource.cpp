/*
 * Defines a resource that draws one named geometry and the gadget that styles it. The resource
 * owns a renderer for its geometry and passes it to each gadget it creates. Each gadget has its
 * own style, which it registers with that renderer in Initialize and edits through its panel.
 * Panel rows write the style directly, by link or by handler, and conditional panels show only the
 * rows that fit the current render mode. The style and the chosen matcap are saved and restored as
 * versioned binary state.
 */
#include <orvo/modules/GeometryResource.h>

#include <orvo/core/Orvo.h>
#include <orvo/core/ResourceRegistry.h>
#include <orvo/gui/GuiGenerator.h>
#include <orvo/modules/ListFilesWithExtension.h>

#include <orvo_draw/renderers/GeometryRenderer.h>

#include <kbr/Texture.h>

#include <cstdint>

namespace orvo::modules {

GeometryResource::GeometryResource(const std::string& name, draw::GeometryName geometry_)
    : Resource(name, "GeometryResource"), renderer(std::make_shared<draw::GeometryRenderer>(geometry_)),
      geometry(geometry_)
{
}

GeometryResource::GeometryResource(const GeometryResource& other) = default;
// The moved-from resource gives up its renderer. The Resource base is copied from it, not moved.
GeometryResource::GeometryResource(GeometryResource&& other) noexcept
    : Resource(other), renderer(std::move(other.renderer)), geometry(other.geometry)
{
}
GeometryResource::~GeometryResource() = default;

draw::GeometryName GeometryResource::GetGeometry() const
{
    return geometry;
}

void GeometryResource::SetGeometry(draw::GeometryName geometry_)
{
    // Made first: a name the renderers do not know throws and changes nothing.
    std::shared_ptr<draw::GeometryRenderer> replacement = std::make_shared<draw::GeometryRenderer>(geometry_);
    geometry = geometry_;
    renderer = std::move(replacement);
    // Called last, once geometry and renderer both hold the new state.
    ResetGadgets();
}

std::shared_ptr<Gadget> GeometryResource::CreateGadget()
{
    // Gadgets share the renderer by pointer, so a gadget made before a SetGeometry keeps the old
    // one.
    return std::make_shared<GeometryGadget>(this, renderer);
}

// Each gadget gets a fresh style of its own unless one is passed in.
GeometryGadget::GeometryGadget(const Resource* resource_, const std::shared_ptr<draw::GeometryRenderer>& renderer_)
    : GeometryGadget(resource_, renderer_, std::make_shared<draw::GeometryStyle>())
{
}

GeometryGadget::GeometryGadget(const Resource* resource_, const std::shared_ptr<draw::GeometryRenderer>& renderer_,
                               const std::shared_ptr<draw::GeometryStyle>& style)
    : Gadget(resource_), renderer(renderer_), m_style(style)
{
}

GeometryGadget::GeometryGadget(const GeometryGadget& other)
    : Gadget(other), renderer(other.renderer), matcapIndex(other.matcapIndex), m_style(other.m_style)
{
}

// Moving copies: the moved-from gadget keeps its renderer and style pointers, so both then share
// one style.
GeometryGadget::GeometryGadget(GeometryGadget&& other) : GeometryGadget(static_cast<const GeometryGadget&>(other)) {}

GeometryGadget::~GeometryGadget() = default;

void GeometryGadget::Initialize()
{
    LoadState();
    initialized = true;
    AddRenderer(renderer, m_style, 0);
}

void GeometryGadget::GenerateGui(GuiGenerator& generator)
{
    AddGuiRenderMode(generator);
    AddGuiMaterialOptions(generator);
    generator.AddSeparator();
    AddGuiCullBackFacning(generator);
    AddGuiColorSource(generator);
    generator.AddSeparator();
    AddGuiDisplayNormals(generator);
}

bool GeometryGadget::ShowsFaces() const
{
    // Faces are drawn only in the Solid and Solid & Wires modes, and the face rows test this.
    return m_style->renderMode == draw::GeometryStyle::Solid || m_style->renderMode == draw::GeometryStyle::SolidAndWires;
}

// The style's enumerations are 32-bit fields of their own types; the drop
// lists speak int, so they are not linked and their handlers store the value.
void GeometryGadget::AddGuiRenderMode(GuiGenerator& generator)
{
    draw::GeometryStyle* style = m_style.get();
    // The handler casts the item numbers straight to RenderMode, so they must be that type's
    // values for these modes.
    generator.AddDroplist("Render mode")
        ->AddItems({{"Points", 0}, {"Wires", 1}, {"Points & Wires", 2}, {"Solid", 3}, {"Solid & Wires", 4}})
        ->Set(static_cast<int>(style->renderMode))
        ->Subscribe([style](const gui::Droplist* list) {
            style->renderMode = static_cast<draw::GeometryStyle::RenderMode>(list->Get());
        });

    gui::Droplist* normals = generator.AddDroplist("Normals")->AddItems({{"Flat normals", 0}, {"Point normals", 1}});
    // The Normal map choice is offered only when the style already has a normal texture when the
    // panel is built.
    if (style->normalTexture)
        normals->AddItem("Normal map", 2);
    normals->Set(static_cast<int>(style->normalSource))
        ->Subscribe([style](const gui::Droplist* list) {
            style->normalSource = static_cast<draw::FacesStyle::NormalSource>(list->Get());
        })
        ->SetConditionFunc([this] { return ShowsFaces(); });

    // Point size shows only in pure Points mode, not in Points & Wires.
    generator.AddNumericFloat("Point size")
        ->SetMin(1)
        ->SetMax(100)
        ->SetStep(1)
        ->SetLink(&style->pointSize)
        ->SetConditionFunc([style] { return style->renderMode == draw::GeometryStyle::Points; });

    AddGuiWireParameters(generator);
}

void GeometryGadget::AddGuiWireParameters(GuiGenerator& generator)
{
    draw::GeometryStyle* style = m_style.get();
    // Rows added up to PanelEnd go in this panel, which shows for the three modes that draw wires.
    generator.PanelBegin()->SetConditionFunc([style] {
        return style->renderMode == draw::GeometryStyle::Wires ||
               style->renderMode == draw::GeometryStyle::PointsAndWires ||
               style->renderMode == draw::GeometryStyle::SolidAndWires;
    });
    generator.AddLabel("Wire parameters");
    generator.AddNumericFloat("Thickness")->SetMin(0.001f)->SetMax(10)->SetLink(&style->wireThickness);
    gui::AddColorSliders(generator, &style->wireColor);
    generator.PanelEnd();
}

void GeometryGadget::AddGuiMaterialOptions(GuiGenerator& generator)
{
    draw::GeometryStyle* style = m_style.get();
    generator.AddCheckbox("Use matcap")->SetLink(&style->useMatcap)->SetConditionFunc([this] { return ShowsFaces(); });

    // The matcap chooser is built, and its texture loaded, even while this panel is hidden.
    generator.PanelBegin()->SetConditionFunc([this, style] { return style->useMatcap && ShowsFaces(); });
    AddGuiMatcapSelector(generator);
    generator.PanelEnd();

    // Shown for both modes that draw points.
    generator.PanelBegin()->SetConditionFunc([style] {
        return style->renderMode == draw::GeometryStyle::Points ||
               style->renderMode == draw::GeometryStyle::PointsAndWires;
    });
    generator.AddLabel("Point Material");
    gui::AddMaterialOptions(generator, &style->material);
    generator.PanelEnd();

    // The same record as "Point Material": the style has one material.
    generator.AddLabel("Face Material");
    gui::AddMaterialOptions(generator, &style->material);
}

void GeometryGadget::AddGuiCullBackFacning(GuiGenerator& generator)
{
    generator.AddCheckbox("Cull back-facing")->SetLink(&m_style->cullBackFacing);
}

void GeometryGadget::AddGuiColorSource(GuiGenerator& generator)
{
    draw::GeometryStyle* style = m_style.get();
    // Values 1 to 3 are not offered, and the chosen number is stored unchanged in colorSource.
    generator.AddDroplist("Color source")
        ->AddItems({{"Material", 0}, {"Normals", 4}, {"Checker", 5}, {"Texture", 6}})
        ->Set(static_cast<int>(style->colorSource))
        ->Subscribe([style](const gui::Droplist* list) { style->colorSource = static_cast<uint32_t>(list->Get()); });
}

void GeometryGadget::AddGuiDisplayNormals(GuiGenerator& generator)
{
    draw::GeometryStyle* style = m_style.get();
    generator.AddCheckbox("Show normals")->SetLink(&style->showNormals);
    // Reads showNormals' byte at every test, so the panel follows the checkbox linked just above.
    generator.PanelBegin()->SetConditionBool(&style->showNormals, BoolFunc::WhenTrue);
    generator.AddLabel("Normal parameters");
    generator.AddNumericFloat("Length")->SetStep(0.1f)->SetLink(&style->normalsLength);
    gui::AddColorSliders(generator, &style->normalsColor);
    generator.PanelEnd();
}

const std::shared_ptr<draw::GeometryStyle>& GeometryGadget::GetStyle() const
{
    return m_style;
}

void GeometryGadget::AddGuiMatcapSelector(GuiGenerator& generator)
{
    std::vector<std::string> items;
    // Items are file stems, and LoadMatcapSampler rebuilds the path from the shown text, so each
    // stem maps back to its .png.
    for (const std::string& name : ListFilesWithExtension(GetAssetDirectory() + "matcaps/", ".png"))
        items.push_back(GetFileStem(name));
    matcapDroplist = generator.AddDroplist("Matcap sampler");
    // Set takes the saved matcapIndex as the initial choice in this listing.
    matcapDroplist->AddItemsIndexed(items)->Set(matcapIndex)->Subscribe([this](const gui::Droplist*) {
        LoadMatcapSampler();
    });
    // Loads the current choice once while building, and later choices load through the subscriber.
    LoadMatcapSampler();
}

void GeometryGadget::LoadMatcapSampler()
{
    // From now on, WriteToStream saves the list's choice instead of matcapIndex.
    m_hasSelection = true;
    m_selectedMatcap = matcapDroplist->Get();
    // No cache: every choice reads the file again. A missing or bad file gives
    // an empty texture, which the renderer draws without.
    m_style->matcapTexture =
        kbr::Texture2D::CreateFromFile(GetAssetDirectory() + "matcaps/" + matcapDroplist->GetText() + ".png", false);
}

bool GeometryGadget::ReadFromStream(std::istream& stream)
{
    // Layout: version 0, the style, version 1, then a raw 32-bit matcap index in host byte order.
    // Any failing part stops the read.
    if (!ReadStateVersion(stream, 0))
        return false;
    if (!m_style->ReadFromStreamQuietly(stream))
        return false;
    if (!ReadStateVersion(stream, 1))
        return false;
    int32_t index = 0;
    if (!stream.read(reinterpret_cast<char*>(&index), sizeof(index)))
        return false;
    // matcapIndex changes only after the whole state has been read.
    matcapIndex = index;
    return true;
}

void GeometryGadget::WriteToStream(std::ostream& stream) const
{
    WriteStateVersion(stream, 0);
    m_style->WriteToStream(stream);
    WriteStateVersion(stream, 1);
    // Before any panel there is no selection: the stored choice is kept.
    const int32_t index = m_hasSelection ? m_selectedMatcap : matcapIndex;
    stream.write(reinterpret_cast<const char*>(&index), sizeof(index));
}

} // namespace orvo::modules
