/*
 * Converts a tesk::PointCloud into a resource holding a PointCloudRenderer, the point count, a
 * normals flag, the space, an approximate bounding sphere and copied colour and float properties;
 * UpdateData replaces all of it and then resets the gadgets. Each PointCloudGadget shares that
 * renderer and keeps its own style, a 12-by-1 colour-bar raster and its panel choices. Panel
 * changes flow through OnColorSourceChange into the style's colour code, into colours written to
 * the shared renderer, and into the colour bar's visibility and placement. UpdateColormapHint
 * derives that placement from the view size, and RenderTexts uses it for value labels.
 * ReadFromStream and WriteToStream persist the style and choices, and reading fits them to the
 * data this cloud carries.
 */
#include <orvo/modules/PointCloudResource.h>
#include <orvo/modules/PropertyOptions.h>

#include <orvo/core/Orvo.h>
#include <orvo/core/ResourceRegistry.h>
#include <orvo/gui/Droplist.h>
#include <orvo/gui/GuiGenerator.h>
#include <orvo/modules/ListFilesWithExtension.h>
#include <orvo/modules/ModuleFactory.h>

#include <orvo_draw/Scene.h>
#include <orvo_draw/TextRenderer.h>
#include <orvo_draw/renderers/ImageRenderer.h>
#include <orvo_draw/renderers/PointCloudRenderer.h>

#include <tesk/core/ColorMap.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/PointCloudOperations.h>

#include <kbr/Texture.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace orvo::modules {

namespace {

// Unlike the mesh version, this returns a pointer, but it still throws std::out_of_range for any
// index at or past the end, so callers dereference it without a null check.
template <typename T>
const T* CheckedAt(const std::vector<T>& list, unsigned int index)
{
    if (index >= list.size())
        throw std::out_of_range("invalid vector<T> subscript");
    return &list[index];
}

} // namespace

PointCloudResource::PointCloudResource(const std::string& name, const tesk::PointCloud& cloud)
    : Resource(name, "PointCloudResource")
{
    StorePointCloudData(cloud);
}

// Leaves the renderer null and every count and list empty until a derived class stores data.
PointCloudResource::PointCloudResource(const ResourceId& id_) : Resource(id_) {}

PointCloudResource::PointCloudResource(const PointCloudResource& other) = default;
// The Resource part is copied from other, while the renderer, space and lists are moved out of it.
PointCloudResource::PointCloudResource(PointCloudResource&& other) noexcept
    : Resource(other), m_renderer(std::move(other.m_renderer)), m_pointCount(other.m_pointCount),
      m_space(std::move(other.m_space)), m_hasNormals(other.m_hasNormals), m_center(other.m_center),
      m_radius(other.m_radius), m_colorOptions(std::move(other.m_colorOptions)),
      m_colorOptionNames(std::move(other.m_colorOptionNames)), m_floatOptions(std::move(other.m_floatOptions)),
      m_floatOptionNames(std::move(other.m_floatOptionNames))
{
}
PointCloudResource::~PointCloudResource() = default;

// Data is stored before ResetGadgets, so gadgets made afterwards read the new renderer and lists.
void PointCloudResource::UpdateData(const tesk::PointCloud& cloud)
{
    StorePointCloudData(cloud);
    ResetGadgets();
}

void PointCloudResource::StorePointCloudData(const tesk::PointCloud& cloud)
{
    // A new renderer replaces the old one; anything still holding the previous shared pointer
    // keeps drawing the old cloud.
    m_renderer = std::make_shared<draw::PointCloudRenderer>(cloud);
    m_pointCount = cloud.GetSize();
    m_hasNormals = cloud.HasNormals();
    m_space = cloud.GetSpace();
    const geom::TSphere<3, float> sphere = tesk::ApproximateSphere(cloud, 10);
    m_center = sphere.center;
    m_radius = sphere.radius;

    PropertyOptions options = CopyPropertyOptions(cloud);
    m_colorOptions = std::move(options.colours);
    m_colorOptionNames = std::move(options.colourNames);
    m_floatOptions = std::move(options.floats);
    m_floatOptionNames = std::move(options.floatNames);
}

bool PointCloudResource::IsColoringAvailable() const
{
    return !m_colorOptions.empty();
}

bool PointCloudResource::HasFloatData() const
{
    return !m_floatOptions.empty();
}

const std::vector<tesk::Color3f>* PointCloudResource::GetColoringOption(unsigned int index) const
{
    return CheckedAt(m_colorOptions, index);
}

const PointCloudResource::DataRecord* PointCloudResource::GetFDataOption(unsigned int index) const
{
    return CheckedAt(m_floatOptions, index);
}

const std::vector<std::string> PointCloudResource::GetColoringOptionNames() const
{
    return m_colorOptionNames;
}

const std::vector<std::string> PointCloudResource::GetFDataOptionNames() const
{
    return m_floatOptionNames;
}

std::shared_ptr<draw::PointCloudRenderer> PointCloudResource::GetRenderer() const
{
    return m_renderer;
}

glm::vec3 PointCloudResource::GetCenterOfMass() const
{
    return m_center;
}

float PointCloudResource::GetApproxRadius() const
{
    return m_radius;
}

bool PointCloudResource::HasNormals() const
{
    return m_hasNormals;
}

uint32_t PointCloudResource::GetPointCount() const
{
    return m_pointCount;
}

std::string PointCloudResource::GetSpaceId() const
{
    return m_space ? m_space->id : std::string("N/A");
}

std::optional<utils::SpaceDefinition> PointCloudResource::GetSpace() const
{
    return m_space;
}

std::shared_ptr<Gadget> PointCloudResource::CreateGadget()
{
    return std::make_shared<PointCloudGadget>(this);
}

std::shared_ptr<PointCloudResource> AddPointCloud(const std::string& name, const tesk::PointCloud& cloud)
{
    return MakeResource<PointCloudResource>(name, cloud);
}

// Runs after the delegated constructor, so these two settings override what it left in the style:
// no lighting and 1-pixel points.
PointCloudGadget::PointCloudGadget(const PointCloudResource* resource_)
    : PointCloudGadget(resource_, std::make_shared<draw::PointCloudStyle>())
{
    style->material.useLighting = false;
    style->pointSize = 1.0f;
}

// The colour bar starts as 12 black pixels in one row; placement by transform, with no viewport
// fit, lets UpdateColormapHint position and stretch it.
PointCloudGadget::PointCloudGadget(const PointCloudResource* resource_,
                                   const std::shared_ptr<draw::PointCloudStyle>& style_)
    : Gadget(resource_), cloud(resource_), style(style_), colorBar(std::make_shared<draw::RasterRenderer>()),
      colorBarStyle(std::make_shared<draw::ImageStyle>())
{
    style->normalsLength = 0.005f;
    style->normalsColor = tesk::Color3f(0.0f, 245.0f / 255.0f, 1.0f);
    colorBar->SetResolution(glm::uvec2(12, 1), tesk::Color3b(0, 0, 0));
    colorBarStyle->placementByTransform = true;
    colorBarStyle->fitToViewport = false;
}

// matcapList is not copied and stays null, so LoadMatcapSampler does nothing in the copy until it
// builds its own panel.
PointCloudGadget::PointCloudGadget(const PointCloudGadget& other)
    : Gadget(other), cloud(other.cloud), style(other.style), colorBar(other.colorBar),
      colorBarStyle(other.colorBarStyle), labelRow(other.labelRow), labelColumns(other.labelColumns),
      colorSource(other.colorSource), colorProperty(other.colorProperty), dataProperty(other.dataProperty),
      correction(other.correction), barPlaced(other.barPlaced), colorMap(other.colorMap),
      matcapChoice(other.matcapChoice)
{
}

PointCloudGadget::~PointCloudGadget() = default;

// The flag is set and the state loaded before the cloud's renderer and the colour bar are added
// with this gadget's styles.
void PointCloudGadget::Initialize()
{
    initialized = true;
    LoadState();
    AddRenderer(cloud->GetRenderer(), style, 0);
    AddRenderer(colorBar, colorBarStyle, 0);
}

void PointCloudGadget::GenerateGui(GuiGenerator& generator)
{
    AddGuiHeader(generator);
    generator.AddSeparator();
    generator.AddNumericFloat("Point size")->SetMin(1)->SetMax(20)->SetStep(1)->SetLink(&style->pointSize);
    generator.AddCheckbox("Back-face culling")->SetLink(&style->cullBackFacing);
    generator.AddSeparator();
    // The matcap and normal-display rows appear only for clouds with normals.
    if (cloud->HasNormals())
        AddGuiMatcapOptions(generator);
    AddGuiColorSource(generator);
    if (cloud->HasNormals())
        AddGuiDisplayNormals(generator);
}

void PointCloudGadget::AddGuiHeader(GuiGenerator& generator)
{
    generator.AddLabel("Point count: " + std::to_string(cloud->GetPointCount()));
    generator.AddLabel("Point space: " + cloud->GetSpaceId());
    generator.AddLabel(ApproxSizeText(cloud->GetApproxRadius(), cloud->GetSpace()));
}

void PointCloudGadget::AddGuiMatcapOptions(GuiGenerator& generator)
{
    draw::PointCloudStyle* s = style.get();
    generator.AddCheckbox("Use matcap")->SetLink(&s->useMatcap);
    generator.PanelBegin()->SetConditionFunc([s] { return s->useMatcap; });
    std::vector<std::string> items;
    // ListFilesWithExtension returns the names sorted by byte order, so matcapChoice 5 selects the
    // sixth PNG in that order; the droplist shows each name through GetFileStem.
    for (const std::string& name : ListFilesWithExtension(GetAssetDirectory() + "matcaps/", ".png"))
        items.push_back(GetFileStem(name));
    matcapList = generator.AddDroplist("Matcap sampler");
    matcapList->AddItemsIndexed(items)->Set(matcapChoice)->Subscribe([this](const gui::Droplist*) {
        LoadMatcapSampler();
    });
    // Loads the current choice at once. It must follow the assignment of matcapList, because
    // LoadMatcapSampler returns early while the list is null.
    LoadMatcapSampler();
    generator.PanelEnd();
}

void PointCloudGadget::AddGuiColorSource(GuiGenerator& generator)
{
    draw::PointCloudStyle* s = style.get();
    // Items 2 and 3 appear only when the cloud has such properties, so values are fixed codes: a
    // cloud with only float data lists 0, 1 and 3.
    gui::Droplist* source = generator.AddDroplist("Color source")->AddItems({{"Material", 0}, {"Normals", 1}});
    if (cloud->IsColoringAvailable())
        source->AddItem("Color property", 2);
    if (cloud->HasFloatData())
        source->AddItem("Float data property", 3);
    source->SetLink(&colorSource)
        ->Subscribe([this](const gui::Droplist*) { OnColorSourceChange(); })
        ->SetConditionFunc([s] { return !s->useMatcap; });

    // Each colouring panel also requires matcap to be off, since the matcap replaces the colour
    // source while it is on.
    generator.PanelBegin()->SetConditionFunc([this, s] { return !s->useMatcap && colorSource == 0; });
    gui::AddColorSliders(generator, &s->material.color);
    generator.PanelEnd();

    if (cloud->IsColoringAvailable()) {
        generator.PanelBegin()->SetConditionFunc([this, s] { return !s->useMatcap && colorSource == 2; });
        generator.AddDroplist("Color Property")
            ->AddItemsIndexed(cloud->GetColoringOptionNames())
            ->SetLink(&colorProperty)
            ->Subscribe([this](const gui::Droplist*) { UpdateColors(); });
        generator.PanelEnd();
    }

    if (cloud->HasFloatData()) {
        generator.PanelBegin()->SetConditionFunc([this, s] { return !s->useMatcap && colorSource == 3; });
        generator.AddDroplist("Data")
            ->AddItemsIndexed(cloud->GetFDataOptionNames())
            ->SetLink(&dataProperty)
            ->Subscribe([this](const gui::Droplist*) { UpdateDataMapping(); });
        gui::AddColorMapDroplist(generator)->SetLink(&colorMap)->Subscribe([this](const gui::Droplist*) {
            UpdateDataMapping();
        });
        generator.AddSlidingFloat("Correction")
            ->SetMinMax(1, 10)
            ->SetStep(1)
            ->SetLink(&correction)
            ->Subscribe([this](const gui::SlidingFloat*) { UpdateDataMapping(); });
        generator.PanelEnd();
    }

    if (cloud->HasNormals()) {
        generator.AddCheckbox("Use lighting")->SetLink(&s->material.useLighting)->SetConditionFunc([s] {
            return !s->useMatcap;
        });
        generator.PanelBegin()->SetConditionFunc([s] { return !s->useMatcap && s->material.useLighting; });
        generator.AddCheckbox("Metallic")->SetLink(&s->material.metallic);
        generator.AddSlidingFloat("Specular")->SetLink(&s->material.specular);
        generator.AddNumericFloat("Shininess")->SetMin(1)->SetMax(512)->SetLink(&s->material.shininess);
        generator.PanelEnd();
    }
}

void PointCloudGadget::AddGuiDisplayNormals(GuiGenerator& generator)
{
    draw::PointCloudStyle* s = style.get();
    generator.AddSeparator();
    generator.AddCheckbox("Display normals")->SetLink(&s->showNormals);
    generator.PanelBegin()->SetConditionBool(&s->showNormals, BoolFunc::WhenTrue);
    generator.AddNumericFloat("Length")->SetMin(0.00001f)->SetMax(1000000.0f)->SetStep(1)->SetLink(&s->normalsLength);
    generator.PanelEnd();
}

// Maps panel codes to style codes: 0 stays 0, 1 becomes 4, and 2 and 3 both become 3 because both
// write custom colours into the shared renderer. Other values leave the style code as it was; the
// colour-bar visibility is updated in every case.
void PointCloudGadget::OnColorSourceChange()
{
    switch (colorSource) {
    case 0:
        style->colorSource = 0;
        break;
    case 1:
        style->colorSource = 4;
        break;
    case 2:
        style->colorSource = 3;
        UpdateColors();
        break;
    case 3:
        style->colorSource = 3;
        UpdateDataMapping();
        break;
    default:
        break;
    }
    UpdateColormapHint();
}

void PointCloudGadget::UpdateColors() const
{
    if (!cloud->IsColoringAvailable())
        return;
    // colorProperty is cast to unsigned, so a negative value becomes a huge index and
    // GetColoringOption throws; ReadFromStream resets out-of-range indices to 0 before it calls
    // OnColorSourceChange.
    cloud->GetRenderer()->SetColors(*cloud->GetColoringOption(static_cast<unsigned int>(colorProperty)));
}

void PointCloudGadget::UpdateDataMapping() const
{
    if (!cloud->HasFloatData())
        return;
    const tesk::ColorMap map = static_cast<tesk::ColorMap>(colorMap);
    cloud->GetRenderer()->SetColors(
        PointDataColors(*cloud->GetFDataOption(static_cast<unsigned int>(dataProperty)), correction, map));

    // Each pixel gets an evenly spaced value from 0 to 1: with a width of 12, pixel i maps to i /
    // 11, so pixel 0 gets 0 and pixel 11 gets 1. A width of 1 takes 0, avoiding a division by
    // zero.
    const unsigned int width = colorBar->GetResolution().x;
    for (unsigned int i = 0; i < width; ++i) {
        const float value = width > 1 ? static_cast<float>(i) / static_cast<float>(width - 1) : 0.0f;
        colorBar->SetPixel(i, 0, tesk::Color3b(tesk::MapValueToColor(value, map)));
    }
}

void PointCloudGadget::LoadMatcapSampler()
{
    if (matcapList == nullptr)
        return;
    // The droplist shows stems, so ".png" is appended again to rebuild the file path.
    style->matcapTexture =
        kbr::Texture2D::CreateFromFile(GetAssetDirectory() + "matcaps/" + matcapList->GetText() + ".png", false);
}

bool PointCloudGadget::UpdateColormapHint()
{
    // Visibility is set before the early return, so switching away from float data hides the bar
    // even without a view area.
    colorBarStyle->visible = colorSource == 3;
    if (colorSource != 3 || viewarea == nullptr)
        return false;
    const draw::ProjectionParams params = GetProjectionParams();
    const float w = params.width;
    const float h = params.height;
    // For a 1200 by 600 view, the bar is placed at y 585 and scaled to 100 by 15, so its 12 pixels
    // span 1200 units; the labels sit on row 580 at columns 5, 600 and 1195.
    colorBarStyle->transform.SetPosition(glm::vec3(0.0f, h - 15.0f, 0.0f));
    colorBarStyle->transform.SetScaling(glm::vec3(w / 12.0f, 15.0f, 0.0f));
    labelRow = static_cast<int>(h - 15.0f) - 5;
    labelColumns = {5, static_cast<int>(w) / 2, static_cast<int>(w) - 5};
    return true;
}

void PointCloudGadget::Update(float /*dt*/)
{
    // Retried every frame until a placement succeeds, which needs float data as the source and a
    // view area; barPlaced then stays 1, and later placements come only from colour-source changes
    // and resizes.
    if (barPlaced == 0 && UpdateColormapHint())
        barPlaced = 1;
}

EventStatus PointCloudGadget::ViewResized(unsigned int /*width*/, unsigned int /*height*/, EventStatus /*status*/)
{
    // The new size is read from the projection parameters, not from the arguments; the returned
    // status is 0.
    UpdateColormapHint();
    return 0;
}

void PointCloudGadget::RenderTexts(draw::TextRenderer& textRenderer)
{
    if (colorSource != 3 || !cloud->HasFloatData())
        return;
    const PointCloudResource::DataRecord& r = *cloud->GetFDataOption(static_cast<unsigned int>(dataProperty));
    // The labels show smallest, smallest + s/2 and smallest + s, where s is the range divided by
    // the correction. For smallest -2, largest 8 and correction 2, s is 5 and the labels read
    // "-2.000000", "0.500000" and "3.000000".
    const float s = (r.largest - r.smallest) / correction;
    const float ts[3] = {0.0f, 0.5f, 1.0f};
    const draw::TextAlignment alignments[3] = {draw::TextAlignment::LeftBaseline, draw::TextAlignment::CenterBaseline,
                                               draw::TextAlignment::RightBaseline};
    for (int k = 0; k < 3; ++k) {
        char text[64];
        std::snprintf(text, sizeof(text), "%f", static_cast<double>(r.smallest + s * ts[k]));
        textRenderer.SetAlignment(alignments[k]);
        textRenderer.Print(glm::ivec2(labelColumns[k], labelRow), text);
    }
}

bool PointCloudGadget::FocusCamera(glm::vec3& target, glm::vec3& position) const
{
    const float radius = cloud->GetApproxRadius();
    target = cloud->GetCenterOfMass();
    position = target + glm::vec3(2.0f * radius);
    SetNearFar(0.01f * radius, 100.0f * radius);
    return true;
}

bool PointCloudGadget::ReadFromStream(std::istream& stream)
{
    // Each version word must match 0 before the next part is read; any short or failed read
    // returns false.
    if (!ReadStateVersion(stream, 0))
        return false;
    if (!style->ReadFromStreamQuietly(stream))
        return false;
    if (!ReadStateVersion(stream, 0))
        return false;
    // Each field is taken only when it was read whole.
    int32_t words[3];
    int* targets[3] = {&colorSource, &colorProperty, &dataProperty};
    // A failure partway leaves earlier fields updated: a stream ending after two words changes
    // colorSource and colorProperty, keeps dataProperty and returns false.
    for (int i = 0; i < 3; ++i) {
        if (!stream.read(reinterpret_cast<char*>(&words[i]), sizeof(int32_t)))
            return false;
        *targets[i] = words[i];
    }
    float factor = 1.0f;
    if (!stream.read(reinterpret_cast<char*>(&factor), sizeof(factor)))
        return false;
    correction = factor;
    int32_t map = 0;
    if (!stream.read(reinterpret_cast<char*>(&map), sizeof(map)))
        return false;
    colorMap = map;

    // A source whose data this cloud lacks falls back to material.
    if (colorSource == 2 && !cloud->IsColoringAvailable())
        colorSource = 0;
    if (colorSource == 3 && !cloud->HasFloatData())
        colorSource = 0;
    // One state file serves every cloud of the view area: an index saved for
    // another cloud's lists is reset whatever the source, or choosing that
    // source later would address past this cloud's options.
    if (colorProperty < 0 || static_cast<size_t>(colorProperty) >= cloud->GetColoringOptionNames().size())
        colorProperty = 0;
    if (dataProperty < 0 || static_cast<size_t>(dataProperty) >= cloud->GetFDataOptionNames().size())
        dataProperty = 0;
    // Applies the restored choice to the style, the renderer's colours and the colour bar.
    OnColorSourceChange();
    // Normal-dependent settings from the saved style are cleared, since without normals no control
    // is built to turn them off.
    if (!cloud->HasNormals()) {
        style->material.useLighting = false;
        style->useMatcap = false;
        style->showNormals = false;
    }
    return true;
}

void PointCloudGadget::WriteToStream(std::ostream& stream) const
{
    // Writes the layout ReadFromStream expects; stream errors are not reported.
    WriteStateVersion(stream, 0);
    style->WriteToStream(stream);
    WriteStateVersion(stream, 0);
    // The three words go out as one 12-byte block, matching the three single reads on the reading
    // side.
    const int32_t words[3] = {colorSource, colorProperty, dataProperty};
    stream.write(reinterpret_cast<const char*>(words), sizeof(words));
    const float factor = correction;
    stream.write(reinterpret_cast<const char*>(&factor), sizeof(factor));
    const int32_t map = colorMap;
    stream.write(reinterpret_cast<const char*>(&map), sizeof(map));
}

} // namespace orvo::modules
