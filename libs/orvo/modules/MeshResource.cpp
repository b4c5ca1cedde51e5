/*
 * Turns a tesk::Mesh into a resource that keeps only what its gadgets need: a MeshRenderer built
 * from the mesh, point and face counts, an owned copy of the material, an approximate bounding
 * sphere, the space, and copied per-vertex colour and float properties. MeshGadget reads these
 * through the resource's getters to fill its side panel. Whenever the colour source or an option
 * changes, it writes colours into the shared renderer through OnColorSourceChange, UpdateColors or
 * UpdateDataMapping, which pass the chosen index back to the resource. AddMesh is the entry point
 * and goes through MakeResource.
 */
#include <orvo/modules/MeshResource.h>

#include <orvo/gui/GuiGenerator.h>
#include <orvo/modules/ModuleFactory.h>
#include <orvo/modules/PropertyOptions.h>

#include <orvo_draw/renderers/MeshRenderer.h>

#include <kbr/Texture.h>
#include <tesk/core/ColorMap.h>
#include <tesk/core/MaterialModel.h>
#include <tesk/core/Mesh.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/PointCloudOperations.h>
#include <tesk/core/Triangulation.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace orvo::modules {

namespace {

// Returns a reference into list, or throws std::out_of_range for any index at or past the end, so
// an empty list rejects every index; with two options, index 1 is the last one accepted and index
// 2 throws.
template <typename T>
const T& CheckedAt(const std::vector<T>& list, size_t index)
{
    if (index >= list.size())
        throw std::out_of_range("invalid vector<T> subscript");
    return list[index];
}

} // namespace

// The renderer is built from the whole mesh in the initializer list, before the body runs. Without
// points, the sphere, space, UV flag and property lists are never filled and keep their member
// defaults, so the radius stays 0.
MeshResource::MeshResource(const std::string& name, const tesk::Mesh& mesh)
    : Resource(name, "MeshResource"), m_renderer(std::make_shared<draw::MeshRenderer>(mesh))
{
    if (mesh.HasPoints()) {
        m_pointCount = static_cast<unsigned int>(mesh.points->GetSize());
        StoreNeededData(mesh);
    }
    if (mesh.HasFaces())
        m_faceCount = mesh.faces->GetFaceCount();
    if (mesh.HasMaterial())
        m_material = std::make_unique<tesk::MaterialModel>(*mesh.material);
}

MeshResource::MeshResource(MeshResource&& other) noexcept = default;
MeshResource::~MeshResource() = default;

void MeshResource::StoreNeededData(const tesk::Mesh& mesh)
{
    const tesk::PointCloud& vertices = *mesh.points;
    // This flag alone decides whether the gadget offers the "Checker" colour source.
    m_uvMapping = vertices.HasProperty("uvs");
    // The sphere's centre and radius feed FocusCamera and the size label in the panel header.
    const geom::TSphere<3, float> sphere = tesk::ApproximateSphere(vertices, 10);
    m_center = sphere.center;
    m_radius = sphere.radius;
    m_space = vertices.GetSpace();
    // The name lists run parallel to the option lists: the gadget's droplists show the names and
    // hand the chosen value back as an index into the matching option list through
    // GetColoringOption or GetFDataOption.
    PropertyOptions options = CopyPropertyOptions(vertices);
    m_colorOptions = std::move(options.colours);
    m_colorOptionNames = std::move(options.colourNames);
    m_floatOptions = std::move(options.floats);
    m_floatOptionNames = std::move(options.floatNames);
}

unsigned int MeshResource::GetFaceCount() const { return m_faceCount; }
unsigned int MeshResource::GetPointCount() const { return m_pointCount; }
const tesk::MaterialModel* MeshResource::GetMaterial() const { return m_material.get(); }
const std::shared_ptr<draw::MeshRenderer>& MeshResource::GetRenderer() const { return m_renderer; }
const glm::vec3& MeshResource::GetCenterOfMass() const { return m_center; }
float MeshResource::GetApproxRadius() const { return m_radius; }
bool MeshResource::IsUvMappingAvailable() const { return m_uvMapping; }
bool MeshResource::IsColoringAvailable() const { return !m_colorOptions.empty(); }

const std::vector<tesk::Color3f>& MeshResource::GetColoringOption(size_t index) const
{
    return CheckedAt(m_colorOptions, index);
}

const std::vector<std::string>& MeshResource::GetColoringOptionNames() const { return m_colorOptionNames; }
bool MeshResource::IsFDataAvailable() const { return !m_floatOptions.empty(); }

const MeshResource::DataRecord& MeshResource::GetFDataOption(size_t index) const
{
    return CheckedAt(m_floatOptions, index);
}

const std::vector<std::string>& MeshResource::GetFDataOptionNames() const { return m_floatOptionNames; }

std::string MeshResource::GetSpaceId() const
{
    return m_space ? m_space->id : std::string("N/A");
}

std::optional<utils::SpaceDefinition> MeshResource::GetSpace() const { return m_space; }

std::shared_ptr<Gadget> MeshResource::CreateGadget()
{
    return std::make_shared<MeshGadget>(this);
}

std::shared_ptr<MeshResource> AddMesh(const std::string& name, const tesk::Mesh& mesh)
{
    return MakeResource<MeshResource>(name, mesh);
}

MeshGadget::MeshGadget(const MeshResource* resource_)
    : GeometryGadget(resource_, resource_->GetRenderer(), std::make_shared<draw::GeometryStyle>()), mesh(resource_),
      style(GetStyle()), meshRenderer(resource_->GetRenderer())
{
    // File texts as the material stores them; a file that does not load
    // leaves an empty texture, and the panel then does not offer it.
    if (const tesk::MaterialModel* material = mesh->GetMaterial()) {
        const std::string diffuse = material->GetTextureFile(tesk::MaterialTextures::Diffuse);
        if (!diffuse.empty())
            style->colorTexture = kbr::Texture2D::CreateFromFile(diffuse, false);
        // The normal texture is loaded the same way, but nothing in this file offers it as a
        // colour source; it is only stored in the style.
        const std::string normal = material->GetTextureFile(tesk::MaterialTextures::Normal);
        if (!normal.empty())
            style->normalTexture = kbr::Texture2D::CreateFromFile(normal, false);
    }
}

MeshGadget::MeshGadget(const MeshGadget& other) = default;
// Delegates to the copy constructor, so a moved-from gadget still shares the resource, style and
// renderer with the new one.
MeshGadget::MeshGadget(MeshGadget&& other) : MeshGadget(static_cast<const MeshGadget&>(other)) {}
MeshGadget::~MeshGadget() = default;

void MeshGadget::GenerateGui(GuiGenerator& generator)
{
    generator.AddLabel("Points: " + std::to_string(mesh->GetPointCount()));
    generator.AddLabel("Faces: " + std::to_string(mesh->GetFaceCount()));
    generator.AddLabel("Space: " + mesh->GetSpaceId());
    generator.AddLabel(ApproxSizeText(mesh->GetApproxRadius(), mesh->GetSpace()));
    generator.AddSeparator();
    AddGuiRenderMode(generator);
    AddGuiMaterialOptions(generator);
    generator.AddSeparator();
    AddGuiCullBackFacning(generator);
    AddGuiMeshSolorSource(generator);
    generator.AddSeparator();
    AddGuiDisplayNormals(generator);
}

void MeshGadget::AddGuiMeshSolorSource(GuiGenerator& generator)
{
    // Items 0 and 1 are always listed; 2 to 5 are appended only when the mesh carries that data,
    // so item values are fixed codes rather than positions. A mesh with only a diffuse texture
    // lists Material (0), Normals (1) and Albedo texture (5).
    gui::Droplist* source = generator.AddDroplist("Color source")->AddItems({{"Material", 0}, {"Normals", 1}});
    // Each option panel stands directly under the list.
    if (mesh->IsColoringAvailable()) {
        source->AddItem("Vertex colors", 2);
        AddGuiPanelColoring(generator);
    }
    if (mesh->IsFDataAvailable()) {
        source->AddItem("Float data mapping", 3);
        AddGuiPanelFloatMapping(generator);
    }
    if (mesh->IsUvMappingAvailable())
        source->AddItem("Checker", 4);
    if (style->colorTexture)
        source->AddItem("Albedo texture", 5);
    // The link writes the choice into colorSource, which OnColorSourceChange reads to pick the
    // style code.
    source->SetLink(&colorSource)->Subscribe([this](const gui::Droplist*) { OnColorSourceChange(); });
}

void MeshGadget::AddGuiPanelColoring(GuiGenerator& generator)
{
    generator.PanelBegin()->SetConditionFunc([this] { return colorSource == 2; });
    generator.AddDroplist("Coloring Option")
        ->AddItemsIndexed(mesh->GetColoringOptionNames())
        ->SetLink(&coloringOption)
        ->Subscribe([this](const gui::Droplist*) { UpdateColors(); });
    generator.PanelEnd();
}

void MeshGadget::AddGuiPanelFloatMapping(GuiGenerator& generator)
{
    generator.PanelBegin()->SetConditionFunc([this] { return colorSource == 3; });
    generator.AddDroplist("Data")
        ->AddItemsIndexed(mesh->GetFDataOptionNames())
        ->SetLink(&dataOption)
        ->Subscribe([this](const gui::Droplist*) { UpdateDataMapping(); });
    gui::AddColorMapDroplist(generator)->SetLink(&colorMap)->Subscribe([this](const gui::Droplist*) {
        UpdateDataMapping();
    });
    generator.AddSlidingFloat("Range Correction")
        ->SetMinMax(1, 10)
        ->SetLink(&rangeCorrection)
        ->Subscribe([this](const gui::SlidingFloat*) { UpdateDataMapping(); });
    generator.PanelEnd();
}

// Translates the panel's codes into the style's: 0 stays 0, 1 becomes 4, 4 becomes 5 and 5 becomes
// 6. Vertex colours and float data both use style code 3 because both write custom colours into
// the renderer, so whichever update ran last is what shows. Any other value leaves the style
// unchanged.
void MeshGadget::OnColorSourceChange()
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
    case 4:
        style->colorSource = 5;
        break;
    case 5:
        style->colorSource = 6;
        break;
    default:
        break;
    }
}

void MeshGadget::UpdateColors() const
{
    if (!mesh->IsColoringAvailable())
        return;
    // A coloringOption outside the list throws std::out_of_range from GetColoringOption.
    meshRenderer->SetCustomColors(mesh->GetColoringOption(static_cast<size_t>(coloringOption)));
}

void MeshGadget::UpdateDataMapping() const
{
    if (!mesh->IsFDataAvailable())
        return;
    // The chosen record, the range correction and the colour map become one colour per vertex,
    // replacing whatever custom colours the renderer held.
    meshRenderer->SetCustomColors(VertexDataColors(mesh->GetFDataOption(static_cast<size_t>(dataOption)),
                                                   rangeCorrection, static_cast<tesk::ColorMap>(colorMap)));
}

// For centre (1, 2, 3) and radius 5, the camera goes to (11, 12, 13) looking at the centre, with
// near 0.05 and far 500; the method always reports success.
bool MeshGadget::FocusCamera(glm::vec3& target, glm::vec3& position) const
{
    const float radius = mesh->GetApproxRadius();
    target = mesh->GetCenterOfMass();
    position = target + glm::vec3(2.0f * radius);
    SetNearFar(0.01f * radius, 100.0f * radius);
    return true;
}

} // namespace orvo::modules
