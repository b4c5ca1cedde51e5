#pragma once

#include <orvo_draw/renderers/GeometryRenderer.h>
#include <orvo_draw/orvo_draw_export.h>

#include <tesk/core/Color.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace tesk {
struct Mesh;
}

namespace orvo::draw {

// A geometry renderer of a tesk::Mesh: builds its vertex array once from the
// mesh's points (positions, normals, texture coordinates with their tangents,
// colours) and triangles, and never reads the mesh again; only the colours
// can be replaced. A mesh without points (or without a point cloud) draws
// nothing; without triangles only its points and normals show. Triangles
// naming a vertex that does not exist are dropped (logged). Render thread
// only.
class ORVO_DRAW_EXPORT MeshRenderer : public GeometryRenderer
{
public:
    explicit MeshRenderer(const tesk::Mesh& mesh);
    virtual ~MeshRenderer();

    // One colour per vertex, shown with colour source 3; overwrites the
    // colour buffer, adding one the first time when the mesh had none.
    // Another count throws std::runtime_error and changes nothing.
    void SetCustomColors(const std::vector<tesk::Color3f>& colors);

private:
    std::shared_ptr<kbr::ArrayObject> m_meshArray;
    std::size_t m_colorBuffer = 0xFFFFFFFF;
};

} // namespace orvo::draw
