#pragma once

#include <orvo/core/Gadget.h>
#include <orvo/core/Resource.h>
#include <orvo/orvo_export.h>

#include <tesk/core/Color.h>
#include <tesk/core/SpaceDefinition.h>

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tesk {
class PointCloud;
}

namespace orvo::draw {
class PointCloudRenderer;
class RasterRenderer;
struct ImageStyle;
struct PointCloudStyle;
} // namespace orvo::draw

namespace orvo::gui {
class Droplist;
}

namespace orvo::modules {

// A point cloud converted once into a point renderer shared by the gadgets of
// every view area, plus copies of its colour and float properties from which
// the gadgets recolour the points. Engine thread only.
class ORVO_EXPORT PointCloudResource : public Resource
{
public:
    // The values of one float property and the range mapped onto a colour map.
    struct DataRecord
    {
        std::vector<float> values;
        // Both start at 0, so the range always holds 0.
        float smallest = 0.0f;
        float largest = 0.0f;
    };

    PointCloudResource(const std::string& name, const tesk::PointCloud& cloud);
    // A copy shares the renderer.
    PointCloudResource(const PointCloudResource& other);
    PointCloudResource(PointCloudResource&& other) noexcept;
    ~PointCloudResource() override;

    // Stores the new cloud; a registered resource then makes every view area
    // re-create its gadget.
    void UpdateData(const tesk::PointCloud& cloud);

    bool IsColoringAvailable() const;
    bool HasFloatData() const;
    // std::out_of_range for an index outside the list.
    const std::vector<tesk::Color3f>* GetColoringOption(unsigned int index) const;
    const DataRecord* GetFDataOption(unsigned int index) const;
    const std::vector<std::string> GetColoringOptionNames() const;
    const std::vector<std::string> GetFDataOptionNames() const;

    std::shared_ptr<draw::PointCloudRenderer> GetRenderer() const;
    glm::vec3 GetCenterOfMass() const;
    float GetApproxRadius() const;
    bool HasNormals() const;
    uint32_t GetPointCount() const;
    // "N/A" without a space.
    std::string GetSpaceId() const;
    std::optional<utils::SpaceDefinition> GetSpace() const;

    std::shared_ptr<Gadget> CreateGadget() override;

protected:
    // For derived resources, which store their own data.
    explicit PointCloudResource(const ResourceId& id);
    virtual void StorePointCloudData(const tesk::PointCloud& cloud);

private:
    std::shared_ptr<draw::PointCloudRenderer> m_renderer;
    uint32_t m_pointCount = 0;
    std::optional<utils::SpaceDefinition> m_space;
    bool m_hasNormals = false;
    glm::vec3 m_center = glm::vec3(0.0f);
    float m_radius = 0.0f;
    std::vector<std::vector<tesk::Color3f>> m_colorOptions;
    std::vector<std::string> m_colorOptionNames;
    std::vector<DataRecord> m_floatOptions;
    std::vector<std::string> m_floatOptionNames;
};

// One view area's look of a point cloud: point style, side-panel rows,
// colouring by material, normals, a colour property or a float property
// through a colour map with a colour bar and value labels along the bottom
// edge, and the state file "PointCloudResourceState<area>.bin".
class ORVO_EXPORT PointCloudGadget : public Gadget
{
public:
    explicit PointCloudGadget(const PointCloudResource* resource);
    // A copy shares the style, the colour bar and its style, and has no panel.
    PointCloudGadget(const PointCloudGadget& other);
    ~PointCloudGadget() override;

    void Initialize() override;
    void GenerateGui(GuiGenerator& generator) override;
    void Update(float dt) override;
    bool FocusCamera(glm::vec3& target, glm::vec3& position) const override;
    EventStatus ViewResized(unsigned int width, unsigned int height, EventStatus status) override;
    void RenderTexts(draw::TextRenderer& textRenderer) override;

    const PointCloudResource* cloud = nullptr;
    std::shared_ptr<draw::PointCloudStyle> style;
    std::shared_ptr<draw::RasterRenderer> colorBar;
    std::shared_ptr<draw::ImageStyle> colorBarStyle;
    int labelRow = 0;
    std::array<int, 3> labelColumns = {0, 0, 0};
    // 0 material, 1 normals, 2 colour property, 3 float property.
    int colorSource = 0;
    int colorProperty = 0;
    int dataProperty = 0;
    // Divisor of the float range, 1 to 10.
    float correction = 1.0f;
    int barPlaced = 0;
    // A tesk::ColorMap value; gray-scale.
    int colorMap = 4;
    int matcapChoice = 5;
    // Not owned: made by the panel's generator, null before the panel exists.
    gui::Droplist* matcapList = nullptr;

protected:
    PointCloudGadget(const PointCloudResource* resource, const std::shared_ptr<draw::PointCloudStyle>& style);

    void AddGuiHeader(GuiGenerator& generator);
    void AddGuiMatcapOptions(GuiGenerator& generator);
    void AddGuiColorSource(GuiGenerator& generator);
    void AddGuiDisplayNormals(GuiGenerator& generator);
    virtual void OnColorSourceChange();
    void UpdateColors() const;
    void UpdateDataMapping() const;
    void LoadMatcapSampler();
    bool UpdateColormapHint();

    // u32 0, the style's record, u32 0, i32 colour source, i32 colour
    // property, i32 data property, f32 correction, i32 colour map.
    bool ReadFromStream(std::istream& stream) override;
    void WriteToStream(std::ostream& stream) const override;
};

// Registers a new point-cloud resource (an equal id replaces the registered
// one). Before orvo::Initialize: the framework's std::logic_error, nothing made.
ORVO_EXPORT std::shared_ptr<PointCloudResource> AddPointCloud(const std::string& name, const tesk::PointCloud& cloud);

} // namespace orvo::modules
