#pragma once

#include <orvo/modules/PointCloudResource.h>
#include <orvo/orvo_export.h>

#include <tesk/core/Image.h>
#include <tesk/core/Scan.h>

#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace orvo::draw {
class GeometryRenderer;
class ImageRenderer;
struct GeometryStyle;
} // namespace orvo::draw

namespace orvo::modules {

// A scan shown as a point cloud, plus where its camera stood and 2D images of
// its grid. Engine thread only.
class ORVO_EXPORT ScanResource : public PointCloudResource
{
public:
    enum class GridImageSource : int
    {
        Validity = 0,
        Normals = 1,
        Intensities = 2,
        Colors = 3,
    };
    // "validity", "normals", "intensities", "colors"; empty for any other value.
    static std::string GetGridImageSourceText(GridImageSource source);

    ScanResource(const std::string& name, const tesk::Scan& scan);
    ScanResource(const ScanResource& other);
    ~ScanResource() override;

    // Replaces every member, then (when registered) makes every view area
    // re-create its gadget, once.
    void UpdateData(const tesk::Scan& scan);

    const glm::uvec2& GetResolution() const;
    const tesk::ScanCameraParams& GetCameraParams() const;
    const glm::vec3& GetCameraPosition() const;
    const glm::vec3& GetCameraUp() const;
    // In the axes of the standard space "TESK Camera".
    const glm::mat3& GetCameraBasis() const;
    const utils::BasisDefinition& GetBasisDefinition() const;
    const std::optional<double>& GetTimestamp() const;
    // Null when the scan had no data for that source.
    const tesk::Image* GetGridImage(GridImageSource source) const;

    std::shared_ptr<Gadget> CreateGadget() override;

private:
    void StoreScanData(const tesk::Scan& scan);

    glm::uvec2 m_resolution = glm::uvec2(0);
    tesk::ScanCameraParams m_cameraParams;
    glm::vec3 m_cameraUp = glm::vec3(0.0f);
    glm::vec3 m_cameraPosition = glm::vec3(0.0f);
    glm::mat3 m_cameraBasis = glm::mat3(1.0f);
    utils::BasisDefinition m_basisDefinition;
    std::optional<double> m_timestamp;
    std::map<GridImageSource, tesk::Image> m_gridImages;
};

// The point-cloud look of a scan plus the camera symbol at the scan's camera
// pose and a preview of one grid image in a corner of the view area (or
// filling it). State file "ScanResourceState<area>.bin".
class ORVO_EXPORT ScanGadget : public PointCloudGadget
{
public:
    explicit ScanGadget(const ScanResource* resource);
    // A copy shares the renderers and styles and has no panel.
    ScanGadget(const ScanGadget& other);
    ~ScanGadget() override;

    void Initialize() override;
    void GenerateGui(GuiGenerator& generator) override;
    bool FocusCamera(glm::vec3& target, glm::vec3& position) const override;
    EventStatus ViewResized(unsigned int width, unsigned int height, EventStatus status) override;

    const ScanResource* scan = nullptr;
    std::shared_ptr<draw::GeometryRenderer> cameraRenderer;
    std::shared_ptr<draw::GeometryStyle> cameraStyle;
    std::shared_ptr<draw::ImageRenderer> previewRenderer;
    std::shared_ptr<draw::ImageStyle> previewStyle;
    // 0 hidden, 1 top left, 2 top right, 3 bottom left, 4 bottom right, 5 maximized.
    int previewPosition = 0;
    // A ScanResource::GridImageSource value.
    int imageDataSource = 0;

protected:
    // The point-cloud body, u32 0, i32 image data source, i32 preview position.
    bool ReadFromStream(std::istream& stream) override;
    void WriteToStream(std::ostream& stream) const override;

private:
    void UpdateGridImage();
};

// Registers a new scan resource (an equal id replaces the registered one).
// Before orvo::Initialize: the framework's std::logic_error, nothing made.
ORVO_EXPORT std::shared_ptr<ScanResource> AddScan(const std::string& name, const tesk::Scan& scan);

} // namespace orvo::modules
