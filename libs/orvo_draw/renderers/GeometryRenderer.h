#pragma once

#include <orvo_draw/ElementRenderer.h>
#include <orvo_draw/Material.h>
#include <orvo_draw/PrimitiveDatabase.h>
#include <orvo_draw/Style.h>
#include <orvo_draw/orvo_draw_export.h>

#include <kbr/UniformBuffer.h>
#include <tesk/core/Color.h>

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace kbr {
class ArrayObject;
class Texture2D;
} // namespace kbr

namespace orvo::draw {

// How a geometry, mesh or skinned mesh is drawn. Plain data shared between a
// gadget and its instances. The record (after the Style base record) is kept
// in the modules' state files, so its byte order is fixed: u32 version 2, the
// material's 28 bytes as in memory, u8 cullBackFacing, f32 pointSize, u32
// colorSource, u8 showNormals, f32 normalsLength, 3 x f32 normalsColor, u32
// normalSource, 3 x f32 wireColor, f32 wireThickness, u32 renderMode, u8
// useMatcap: 83 bytes. Textures and label are not stored.
struct ORVO_DRAW_EXPORT GeometryStyle : public Style
{
    enum RenderMode : uint32_t
    {
        Points = 0,
        Wires = 1,
        PointsAndWires = 2,
        Solid = 3,
        SolidAndWires = 4,
    };

    enum PresetType : uint32_t
    {
        Matte = 0,
        Gold = 1,
        UnlitNormals = 2,
    };

    // Any other value draws none of points, faces and wireframe.
    RenderMode renderMode = Solid;
    shader::Material material;
    bool cullBackFacing = false;
    float pointSize = 10.0f;
    // 0 material colour, 3 vertex colours, 4 from the normals, 5 checker,
    // 6 colorTexture.
    uint32_t colorSource = 0;
    std::shared_ptr<kbr::Texture2D> colorTexture;
    // The requested normals; the renderer falls back to flat ones when the
    // request has no data.
    FacesStyle::NormalSource normalSource = FacesStyle::FLAT;
    std::shared_ptr<kbr::Texture2D> normalTexture;
    bool showNormals = false;
    tesk::Color3f normalsColor;
    float normalsLength = 0.1f;
    tesk::Color3f wireColor;
    float wireThickness = 1.0f;
    bool useMatcap = false;
    std::shared_ptr<kbr::Texture2D> matcapTexture;
    // Written by every face draw at the faces program's location 16.
    uint32_t label = 0;

    GeometryStyle();
    GeometryStyle(const GeometryStyle& other);
    GeometryStyle(GeometryStyle&& other) noexcept;
    GeometryStyle& operator=(const GeometryStyle& other);
    GeometryStyle& operator=(GeometryStyle&& other) noexcept;
    virtual ~GeometryStyle();

    // False for a refused base record or a body version other than 2, then
    // reading no further and leaving the fields as they were.
    bool ReadFromStream(std::istream& in) override;
    void WriteToStream(std::ostream& out) override;

    // A default style changed by the preset; an unknown type gives the defaults.
    static GeometryStyle GetPreset(PresetType type);
};

// Draws one vertex array (a built-in geometry or any array handed over) as
// faces, points, wireframe and normal lines, as its GeometryStyle asks,
// optionally many times in one draw (instancing: one copy per matrix of the
// instance buffer, each vertex moved by the pre-instancing transform first).
// Shares the array; owns its uniform buffers. Render thread only.
class ORVO_DRAW_EXPORT GeometryRenderer : public ElementRenderer
{
public:
    // More copies than one uniform block holds are not drawn.
    static constexpr uint32_t MAX_INSTANCES = 1024;

    // No array: draws nothing until Set.
    GeometryRenderer();
    // A name outside the primitive database throws std::out_of_range.
    explicit GeometryRenderer(GeometryName name);
    explicit GeometryRenderer(const std::shared_ptr<kbr::ArrayObject>& array);
    virtual ~GeometryRenderer();

    bool IsCompatibileWithStyle(const Style* style) override;

    // A name outside the primitive database throws std::out_of_range and
    // keeps the array.
    void Set(GeometryName name);
    void Set(std::shared_ptr<kbr::ArrayObject>& array);

    void SetInstancingEnabled(bool enabled);
    // An empty list makes an instanced renderer draw nothing.
    void SetInstancingTransforms(const std::vector<glm::mat4>& transforms);
    void SetPreInstancingTransform(const glm::mat4& transform);

protected:
    void OnRenderSimple() override;
    void OnRenderPoints() override;
    void OnRenderFaces() override;
    void OnRenderNormals() override;

    // Vertex normals only when the array has them, the normal map only when
    // the style has a texture; flat otherwise.
    FacesStyle::NormalSource GetValidNormalSource(const GeometryStyle& style);

    // For derived renderers that build their own array.
    void SetVertexArray(const std::shared_ptr<kbr::ArrayObject>& array);
    const std::shared_ptr<kbr::ArrayObject>& GetVertexArray() const;

private:
    void SetUpInstancing();
    // Draws the array with its own mode (or as points), instanced or not.
    void DrawArray() const;
    void DrawArrayAsPoints() const;
    uint32_t InstancesToDraw() const;

    std::shared_ptr<kbr::ArrayObject> m_vertexArray;
    bool m_hasNormals = false;
    bool m_instancingEnabled = false;
    kbr::UniformBuffer<glm::mat4> m_instanceTransforms;
    glm::mat4 m_preInstancingTransform = glm::mat4(1.0f);
};

} // namespace orvo::draw
