#pragma once

#include <orvo/modules/GeometryResource.h>
#include <orvo/modules/PointCloudResource.h>
#include <orvo/orvo_export.h>

#include <tesk/core/Color.h>
#include <tesk/core/SpaceDefinition.h>

#include <glm/vec3.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tesk {
struct Mesh;
class MaterialModel;
} // namespace tesk

namespace orvo::draw {
class MeshRenderer;
}

namespace orvo::modules {

// A mesh converted once: one mesh renderer shared by the gadgets of every
// view area, the counts, a copy of the material, the bounding sphere, the
// space, and copies of the vertices' colour and float properties from which
// the gadgets recolour the surface. Movable, not copyable. Engine thread only.
class ORVO_EXPORT MeshResource : public Resource
{
public:
    // One float property's values and its range, which always holds 0.
    using DataRecord = PointCloudResource::DataRecord;

    MeshResource(const std::string& name, const tesk::Mesh& mesh);
    MeshResource(const MeshResource&) = delete;
    MeshResource& operator=(const MeshResource&) = delete;
    MeshResource(MeshResource&& other) noexcept;
    ~MeshResource() override;

    unsigned int GetFaceCount() const;
    unsigned int GetPointCount() const;
    // Null without a material.
    const tesk::MaterialModel* GetMaterial() const;
    const std::shared_ptr<draw::MeshRenderer>& GetRenderer() const;
    const glm::vec3& GetCenterOfMass() const;
    float GetApproxRadius() const;
    bool IsUvMappingAvailable() const;
    bool IsColoringAvailable() const;
    // std::out_of_range "invalid vector<T> subscript" past the end.
    const std::vector<tesk::Color3f>& GetColoringOption(size_t index) const;
    const std::vector<std::string>& GetColoringOptionNames() const;
    bool IsFDataAvailable() const;
    const DataRecord& GetFDataOption(size_t index) const;
    const std::vector<std::string>& GetFDataOptionNames() const;
    // "N/A" without a space.
    std::string GetSpaceId() const;
    std::optional<utils::SpaceDefinition> GetSpace() const;

    std::shared_ptr<Gadget> CreateGadget() override;

protected:
    void StoreNeededData(const tesk::Mesh& mesh);

private:
    unsigned int m_faceCount = 0;
    unsigned int m_pointCount = 0;
    std::unique_ptr<tesk::MaterialModel> m_material;
    bool m_uvMapping = false;
    glm::vec3 m_center = glm::vec3(0.0f);
    float m_radius = 0.0f;
    std::vector<std::vector<tesk::Color3f>> m_colorOptions;
    std::vector<std::string> m_colorOptionNames;
    std::vector<DataRecord> m_floatOptions;
    std::vector<std::string> m_floatOptionNames;
    std::optional<utils::SpaceDefinition> m_space;
    std::shared_ptr<draw::MeshRenderer> m_renderer;
};

// The geometry gadget's surface controls and state for a mesh, plus an
// information header, a colour source fitted to what the mesh carries, the
// material's textures and focusing on the mesh. The colour source, option
// choices, correction and colour map are not stored.
class ORVO_EXPORT MeshGadget : public GeometryGadget
{
public:
    explicit MeshGadget(const MeshResource* resource);
    // A copy shares resource, style and renderer.
    MeshGadget(const MeshGadget& other);
    MeshGadget(MeshGadget&& other);
    ~MeshGadget() override;

    void GenerateGui(GuiGenerator& generator) override;
    // Centre + (2r, 2r, 2r); near plane 0.01 r, far plane 100 r.
    bool FocusCamera(glm::vec3& target, glm::vec3& position) const override;

    const MeshResource* mesh = nullptr;
    std::shared_ptr<draw::GeometryStyle> style;
    std::shared_ptr<draw::MeshRenderer> meshRenderer;
    // 0 material, 1 normals, 2 vertex colours, 3 float data, 4 checker, 5 albedo texture.
    int colorSource = 0;
    int coloringOption = 0;
    int dataOption = 0;
    // Divisor of the float range, 1 to 10.
    float rangeCorrection = 1.0f;
    // A tesk::ColorMap value; gray-scale.
    int colorMap = 4;

protected:
    void AddGuiMeshSolorSource(GuiGenerator& generator);
    void AddGuiPanelColoring(GuiGenerator& generator);
    void AddGuiPanelFloatMapping(GuiGenerator& generator);

private:
    void OnColorSourceChange();
    void UpdateColors() const;
    void UpdateDataMapping() const;
};

// Registers a new mesh resource (an equal id replaces the registered one);
// the mesh is copied from, never kept. Before orvo::Initialize: the
// framework's std::logic_error, nothing made.
ORVO_EXPORT std::shared_ptr<MeshResource> AddMesh(const std::string& name, const tesk::Mesh& mesh);

} // namespace orvo::modules
