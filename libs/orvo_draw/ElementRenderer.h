#pragma once

#include <orvo_draw/Material.h>
#include <orvo_draw/Renderer.h>
#include <orvo_draw/orvo_draw_export.h>

#include <kbr/UniformBuffer.h>

#include <tesk/core/Color.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kbr {
class Texture;
}

namespace orvo::draw {

// The options of one points draw, built by the caller for each draw.
struct ORVO_DRAW_EXPORT PointsStyle
{
    shader::Material material;
    bool cullBackFacing = false;
    float pointSize = 10.0f;
    // 0 material colour, 3 per-vertex colours, 4 from the normals, 5 checker,
    // 6 colour texture.
    uint32_t colorSource = 0;
    bool useMatcap = false;
    std::shared_ptr<kbr::Texture> matcapTexture;
};

// The options of one faces draw.
struct ORVO_DRAW_EXPORT FacesStyle
{
    enum NormalSource : uint32_t
    {
        // Each triangle's own flat normal.
        FLAT = 0,
        // The vertices' normals.
        VERTEX = 1,
        // The normal map texture.
        NORMAL_MAP = 2,
    };

    bool cullBackFacing = false;
    // Polygons drawn as lines while true.
    bool wireframe = false;
    shader::Material material;
    uint32_t colorSource = 0;
    std::shared_ptr<kbr::Texture> colorTexture;
    NormalSource normalSource = FLAT;
    std::shared_ptr<kbr::Texture> normalTexture;
    bool useMatcap = false;
    std::shared_ptr<kbr::Texture> matcapTexture;
};

// The options of one normals draw.
struct ORVO_DRAW_EXPORT NormalsStyle
{
    tesk::Color3f color;
    // Length of the drawn normal lines in model units.
    float length = 0.1f;
};

// The renderer base of data drawn as points, faces and normals. It registers
// the three element programs, routes their passes to OnRenderPoints,
// OnRenderFaces and OnRenderNormals, and offers RenderPoints, RenderFaces and
// RenderNormals, which set the element programs' inputs (uniform locations 12
// to 15, the material record at uniform binding 4, texture units 0 to 2) from
// a sub-style and then call the derived renderer's draw. Owns its material
// buffer; not copyable. Render thread only.
class ORVO_DRAW_EXPORT ElementRenderer : public Renderer
{
public:
    virtual ~ElementRenderer();
    ElementRenderer(const ElementRenderer&) = delete;
    ElementRenderer& operator=(const ElementRenderer&) = delete;

protected:
    // Creates the material buffer with room for one record; needs a current
    // OpenGL context (without one the buffer has no name and is never bound).
    ElementRenderer();

    virtual void OnRenderPoints();
    virtual void OnRenderFaces();
    virtual void OnRenderNormals();

    // Registers "VIS_GEOM_POINTS", "VIS_GEOM_FACES" and "VIS_GEOM_NORMALS",
    // each only when the list lacks it.
    void LoadRequiredShaderPrograms(kbr::ProgramList* programs) override;
    // Exactly one of the three element operations for its program's name;
    // any other name (letter case counts) does nothing.
    void Render(const std::string& program) override;

    // Each sets the inputs its sub-style names and then calls draw, which
    // binds and draws the derived renderer's array. An empty draw throws
    // std::bad_function_call after the inputs are set.
    void RenderPoints(const PointsStyle& style, std::function<void()> draw);
    // Leaves the polygon mode at fill, also when draw throws.
    void RenderFaces(const FacesStyle& style, std::function<void()> draw);
    void RenderNormals(const NormalsStyle& style, std::function<void()> draw);

private:
    void BindMaterialBuffer() const;

    std::unique_ptr<kbr::UniformBuffer<shader::Material>> m_materialBuffer;
};

} // namespace orvo::draw
