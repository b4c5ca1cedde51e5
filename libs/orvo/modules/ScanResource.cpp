/*
 * Keeps a scan's camera pose, grid resolution and timestamp beside its point-cloud data, and
 * rasterises the validity, normal, intensity and colour properties into grid images keyed by
 * source. ScanGadget builds on the point-cloud gadget and adds a camera symbol placed at the
 * stored pose and an image renderer that previews one of those grid images in a corner or across
 * the view. The preview's corner and source are two ints shared by the GUI lists, UpdateGridImage
 * and the state stream. UpdateGridImage does nothing until Initialize has made the preview style
 * and renderer, and it runs again on each resize.
 */
#include <orvo/modules/ScanResource.h>

#include <orvo/gui/Droplist.h>
#include <orvo/gui/GuiGenerator.h>
#include <orvo/modules/ModuleFactory.h>

#include <orvo_draw/Scene.h>
#include <orvo_draw/renderers/GeometryRenderer.h>
#include <orvo_draw/renderers/ImageRenderer.h>

#include <kitbase/Log.h>

#include <glm/gtc/quaternion.hpp>

#include <cstdio>

namespace orvo::modules {

namespace {

const char* const STORE_SOURCE = "orvo::modules::ScanResource::StoreScanData";

// The standard property at its standard layout, or nothing: a property of
// another element size (a crafted or foreign file) gives no image and is
// reported once.
template <typename T>
const T* StandardProperty(const tesk::Scan& scan, const std::string& name)
{
    const tesk::PropertyView<const T> view = scan.View<T>(name);
    if (view.IsMisfit())
        ulog::Fail("No " + name + " image: " + view.DescribeMisfit() + ".", STORE_SOURCE);
    return view.Fits() ? view.data : nullptr;
}

} // namespace

std::string ScanResource::GetGridImageSourceText(GridImageSource source)
{
    switch (source) {
    case GridImageSource::Validity:
        return "validity";
    case GridImageSource::Normals:
        return "normals";
    case GridImageSource::Intensities:
        return "intensities";
    case GridImageSource::Colors:
        return "colors";
    }
    // Reached only for a value cast from an int outside the four enumerators, such as a source
    // read from a state file.
    return std::string();
}

ScanResource::ScanResource(const std::string& name, const tesk::Scan& scan)
    : PointCloudResource(ResourceId(name, "ScanResource"))
{
    StoreScanData(scan);
}

ScanResource::ScanResource(const ScanResource& other) = default;
ScanResource::~ScanResource() = default;

void ScanResource::UpdateData(const tesk::Scan& scan)
{
    // Not through the point-cloud update, which would announce the new data
    // while the scan members are still the old ones.
    StoreScanData(scan);
    // Runs after the store, so the recreated gadgets read the new resolution, camera and images.
    ResetGadgets();
}

void ScanResource::StoreScanData(const tesk::Scan& scan)
{
    PointCloudResource::StorePointCloudData(scan);
    // Must come before the rasterising below, because fresh sizes each image from m_resolution.
    m_resolution = scan.GetResolution();
    m_cameraParams = scan.GetCameraParams();
    m_cameraPosition = scan.GetCameraPosition();
    m_cameraUp = scan.GetCameraUp();
    m_cameraBasis = scan.GetCameraBasis(utils::TESK_CAMERA_SPACE);
    m_basisDefinition = scan.GetCameraBasisDefinition();
    m_timestamp = scan.GetTimestamp();

    // Old images are dropped so that a source the new scan lacks leaves no stale entry for
    // GetGridImage to return.
    m_gridImages.clear();
    // A property is used only when present and at its standard layout; otherwise its pointer stays
    // null and no image is made for it.
    const glm::vec3* normals = scan.HasProperty(tesk::PointCloud::NORMALS)
                                   ? StandardProperty<glm::vec3>(scan, tesk::PointCloud::NORMALS)
                                   : nullptr;
    const float* intensities = scan.HasProperty(tesk::PointCloud::INTENSITIES)
                                   ? StandardProperty<float>(scan, tesk::PointCloud::INTENSITIES)
                                   : nullptr;
    const tesk::Color3f* colors = scan.HasProperty(tesk::PointCloud::COLORS)
                                      ? StandardProperty<tesk::Color3f>(scan, tesk::PointCloud::COLORS)
                                      : nullptr;
    const uint32_t count = scan.GetSize();
    const std::vector<glm::uvec2>& coords = scan.GetCoords();

    // operator[] makes the map entry if it is absent, and SetResolution sizes it to the grid.
    auto fresh = [this](GridImageSource source) {
        tesk::Image& image = m_gridImages[source];
        image.SetResolution(m_resolution.x, m_resolution.y);
        return &image;
    };
    // Validity is always made, so after a store GetGridImage returns an image for it.
    tesk::Image* validity = fresh(GridImageSource::Validity);
    tesk::Image* normalImage = normals ? fresh(GridImageSource::Normals) : nullptr;
    tesk::Image* intensityImage = intensities ? fresh(GridImageSource::Intensities) : nullptr;
    tesk::Image* colorImage = colors ? fresh(GridImageSource::Colors) : nullptr;

    // With intensities 0.2 and 0.6 the bounds become 0.2 and 0.6, and a point of 0.4 gets grey
    // 0.5.
    float smallest = 1.0f;
    float largest = 0.0f;
    if (intensities)
        for (uint32_t i = 0; i < count; ++i) {
            smallest = std::min(smallest, intensities[i]);
            largest = std::max(largest, intensities[i]);
        }
    const float range = largest - smallest;

    // Bounded by both counts, so neither coords nor the property arrays, which hold count
    // elements, are read past their ends.
    const uint32_t points = std::min<uint32_t>(count, static_cast<uint32_t>(coords.size()));
    for (uint32_t i = 0; i < points; ++i) {
        const glm::uvec2 cell = coords[i];
        // Coordinates outside the grid are skipped rather than written off the image.
        if (cell.x >= m_resolution.x || cell.y >= m_resolution.y)
            continue;
        const int x = static_cast<int>(cell.x);
        const int y = static_cast<int>(cell.y);
        validity->SetPixel(x, y, tesk::Color3b(255, 255, 255));
        if (normalImage) {
            // Maps each component from [-1, 1] to [0, 1]: a normal (0, 0, -1) becomes (0.5, 0.5,
            // 0).
            const glm::vec3 n = normals[i] * 0.5f + 0.5f;
            normalImage->SetPixel(x, y, tesk::Color3b(tesk::Color3f(n.x, n.y, n.z)));
        }
        if (intensityImage) {
            // Equal intensities leave no range: the value itself is the grey,
            // which the rule approaches as the range shrinks around it.
            const float g = range > 0.0f ? (intensities[i] - smallest) / range : intensities[i];
            intensityImage->SetPixel(x, y, tesk::Color3b(tesk::Color3f(g, g, g)));
        }
        if (colorImage)
            colorImage->SetPixel(x, y, tesk::Color3b(colors[i]));
    }
}

const glm::uvec2& ScanResource::GetResolution() const
{
    return m_resolution;
}

const tesk::ScanCameraParams& ScanResource::GetCameraParams() const
{
    return m_cameraParams;
}

const glm::vec3& ScanResource::GetCameraPosition() const
{
    return m_cameraPosition;
}

const glm::vec3& ScanResource::GetCameraUp() const
{
    return m_cameraUp;
}

const glm::mat3& ScanResource::GetCameraBasis() const
{
    return m_cameraBasis;
}

const utils::BasisDefinition& ScanResource::GetBasisDefinition() const
{
    return m_basisDefinition;
}

const std::optional<double>& ScanResource::GetTimestamp() const
{
    return m_timestamp;
}

const tesk::Image* ScanResource::GetGridImage(GridImageSource source) const
{
    const auto found = m_gridImages.find(source);
    // Null for a source that has no image; the pointer stays valid until the next store clears the
    // map.
    return found == m_gridImages.end() ? nullptr : &found->second;
}

std::shared_ptr<Gadget> ScanResource::CreateGadget()
{
    return std::make_shared<ScanGadget>(this);
}

std::shared_ptr<ScanResource> AddScan(const std::string& name, const tesk::Scan& scan)
{
    return MakeResource<ScanResource>(name, scan);
}

ScanGadget::ScanGadget(const ScanResource* resource_) : PointCloudGadget(resource_), scan(resource_) {}

ScanGadget::ScanGadget(const ScanGadget& other)
    : PointCloudGadget(other), scan(other.scan), cameraRenderer(other.cameraRenderer),
      cameraStyle(other.cameraStyle), previewRenderer(other.previewRenderer), previewStyle(other.previewStyle),
      previewPosition(other.previewPosition), imageDataSource(other.imageDataSource)
{
}

ScanGadget::~ScanGadget() = default;

void ScanGadget::Initialize()
{
    // The base is initialised first, and the two renderers below are added after it.
    PointCloudGadget::Initialize();

    cameraRenderer = std::make_shared<draw::GeometryRenderer>(draw::GeometryName::Camera);
    cameraStyle = std::make_shared<draw::GeometryStyle>();
    cameraStyle->material.color = tesk::Color3f(252.0f / 255.0f, 223.0f / 255.0f, 78.0f / 255.0f);
    cameraStyle->transform.SetPosition(scan->GetCameraPosition());
    // The camera symbol scales with its distance to the cloud: a camera 10 units from the centre
    // of mass gets scale 2.
    const float scale = 0.2f * glm::distance(scan->GetCameraPosition(), scan->GetCenterOfMass());
    cameraStyle->transform.SetScaling(glm::vec3(scale));
    // The stored basis, converted to a quaternion, turns the symbol to the camera's orientation.
    cameraStyle->transform.SetRotation(glm::quat_cast(scan->GetCameraBasis()));
    AddRenderer(cameraRenderer, cameraStyle, 0);

    previewRenderer = std::make_shared<draw::ImageRenderer>();
    previewStyle = std::make_shared<draw::ImageStyle>();
    // The preview starts hidden; UpdateGridImage shows it only when previewPosition is not 0 and
    // the chosen source has an image.
    previewStyle->visible = false;
    previewStyle->fitToViewport = true;
    previewStyle->keepAspectRatio = true;
    previewStyle->nearestFiltering = true;
    previewStyle->channelAlpha = false;
    previewStyle->mirrorY = true;
    previewStyle->placementByTransform = true;
    previewStyle->transform.SetScaling(glm::vec3(0.25f));
    previewStyle->transform.SetPosition(glm::vec3(10.0f, 10.0f, 0.0f));
    AddRenderer(previewRenderer, previewStyle, 1);

    UpdateGridImage();
}

void ScanGadget::GenerateGui(GuiGenerator& generator)
{
    const glm::uvec2 resolution = scan->GetResolution();
    generator.AddLabel("Resolution: " + std::to_string(resolution.x) + " x " + std::to_string(resolution.y));
    generator.AddLabel("Camera basis: " + scan->GetBasisDefinition().id);
    std::string timestamp = "N/A";
    if (scan->GetTimestamp()) {
        char text[64];
        // %f writes six decimals, so a timestamp of 1.5 reads "1.500000".
        std::snprintf(text, sizeof(text), "%f", *scan->GetTimestamp());
        timestamp = text;
    }
    generator.AddLabel("Timestamp: " + timestamp);
    if (cameraStyle)
        generator.AddCheckbox("Display Camera")->SetLink(&cameraStyle->visible);
    generator.AddSeparator();
    PointCloudGadget::GenerateGui(generator);
    generator.AddSeparator();

    // Item values equal previewPosition's codes, and each choice re-places the preview at once.
    generator.AddDroplist("Grid Image Preview")
        ->AddItems({{"hidden", 0},
                    {"top left", 1},
                    {"top right", 2},
                    {"bottom left", 3},
                    {"bottom right", 4},
                    {"maximized", 5}})
        ->Set(previewPosition)
        ->Subscribe([this](const gui::Droplist* list) {
            previewPosition = list->Get();
            UpdateGridImage();
        });
    // The source panel is shown only while the preview is not hidden.
    generator.PanelBegin()->SetConditionFunc([this] { return previewPosition != 0; });
    gui::Droplist* sources = generator.AddDroplist("Image Data Source");
    // 0 to 3 are the four GridImageSource values; only sources with an image are offered.
    for (int source = 0; source < 4; ++source) {
        const auto value = static_cast<ScanResource::GridImageSource>(source);
        if (scan->GetGridImage(value) != nullptr)
            sources->AddItem(ScanResource::GetGridImageSourceText(value), source);
    }
    sources->Set(imageDataSource)->Subscribe([this](const gui::Droplist* list) {
        imageDataSource = list->Get();
        UpdateGridImage();
    });
    generator.PanelEnd();
}

void ScanGadget::UpdateGridImage()
{
    // Before Initialize there is nothing to update.
    if (!previewStyle || !previewRenderer)
        return;
    if (previewPosition == 0) {
        previewStyle->visible = false;
        return;
    }
    const auto source = static_cast<ScanResource::GridImageSource>(imageDataSource);
    const tesk::Image* image = scan->GetGridImage(source);
    if (image == nullptr) {
        ulog::Fail("Error occurred in film preview, there is no data for film source " +
                       ScanResource::GetGridImageSourceText(source) + ".",
                   "");
        return;
    }
    previewRenderer->SetImage(*image);
    previewStyle->visible = true;
    // Maximized (5) fits the image to the viewport instead of placing it by transform, with
    // nearest filtering on; the corners use the transform with nearest filtering off.
    previewStyle->placementByTransform = previewPosition != 5;
    previewStyle->nearestFiltering = previewPosition == 5;
    // Without a view area the image is set but keeps its previous position.
    if (viewarea == nullptr)
        return;
    const draw::ProjectionParams params = GetProjectionParams();
    const glm::uvec2 size = previewRenderer->GetPixelSize(*previewStyle, params);
    const float w = static_cast<float>(size.x);
    const float h = static_cast<float>(size.y);
    // Right and bottom corners keep a 10-pixel margin from the far edge: a width of 800 and a
    // preview 200 wide put x at 590.
    const float x = (previewPosition == 2 || previewPosition == 4) ? params.width - w - 10.0f : 10.0f;
    const float y = (previewPosition == 3 || previewPosition == 4) ? params.height - h - 10.0f : 10.0f;
    previewStyle->transform.SetPosition(glm::vec3(x, y, 0.0f));
}

EventStatus ScanGadget::ViewResized(unsigned int /*width*/, unsigned int /*height*/, EventStatus /*status*/)
{
    // Corner positions depend on the viewport size, so they are recomputed on every resize.
    UpdateGridImage();
    UpdateColormapHint();
    return 0;
}

bool ScanGadget::FocusCamera(glm::vec3& target, glm::vec3& position) const
{
    const float radius = scan->GetApproxRadius();
    target = scan->GetCenterOfMass();
    // The view starts where the scan's camera stood and looks at the cloud's centre of mass.
    position = scan->GetCameraPosition();
    // Near and far scale with the scan's size: a radius of 5 gives 0.05 and 500.
    SetNearFar(0.01f * radius, 100.0f * radius);
    return true;
}

bool ScanGadget::ReadFromStream(std::istream& stream)
{
    if (!PointCloudGadget::ReadFromStream(stream))
        return false;
    if (!ReadStateVersion(stream, 0))
        return false;
    int32_t source = 0;
    // Each member is assigned only after its own read succeeds.
    if (!stream.read(reinterpret_cast<char*>(&source), sizeof(source)))
        return false;
    // The value is taken as read; a source with no image makes UpdateGridImage log a failure
    // instead of showing a preview.
    imageDataSource = source;
    int32_t position = 0;
    if (!stream.read(reinterpret_cast<char*>(&position), sizeof(position)))
        return false;
    previewPosition = position;
    return true;
}

void ScanGadget::WriteToStream(std::ostream& stream) const
{
    PointCloudGadget::WriteToStream(stream);
    WriteStateVersion(stream, 0);
    // Both ints go out in one write, in the machine's byte order, matching the two reads in
    // ReadFromStream.
    const int32_t words[2] = {imageDataSource, previewPosition};
    stream.write(reinterpret_cast<const char*>(words), sizeof(words));
}

} // namespace orvo::modules
