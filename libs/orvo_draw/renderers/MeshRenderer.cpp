#include <orvo_draw/renderers/MeshRenderer.h>

#include <orvo_draw/detail/CloudAttributes.h>

#include <kbr/ArrayObject.h>
#include <kitbase/Log.h>
#include <tesk/core/Mesh.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/Triangulation.h>

#include <stdexcept>

namespace orvo::draw {

namespace {

const char* const CALLER = "orvo::draw::MeshRenderer";

// The triangles whose three indices name existing vertices: an index past the
// end would make the GPU fetch undefined data. Returns whether any was dropped.
bool KeepValidTriangles(const uint32_t* indices, std::size_t count, std::size_t vertexCount,
                        std::vector<uint32_t>* kept)
{
    std::size_t firstBad = count;
    for (std::size_t i = 0; i < count; ++i)
        if (indices[i] >= vertexCount)
        {
            firstBad = i;
            break;
        }
    if (firstBad == count)
        return false;
    kept->reserve(count);
    for (std::size_t t = 0; t + 3 <= count; t += 3)
        if (indices[t] < vertexCount && indices[t + 1] < vertexCount && indices[t + 2] < vertexCount)
            kept->insert(kept->end(), indices + t, indices + t + 3);
    return true;
}

} // namespace

MeshRenderer::MeshRenderer(const tesk::Mesh& mesh)
{
    const tesk::PointCloud* cloud = mesh.points.get();
    const std::size_t vertexCount = cloud ? cloud->GetSize() : 0;
    m_meshArray = kbr::ArrayObject::Create(vertexCount);
    if (vertexCount == 0)
        return;
    m_meshArray->Bind();
    if (!detail::AddCloudAttributes(*m_meshArray, *cloud, true, &m_colorBuffer, CALLER))
    {
        m_meshArray->Unbind();
        m_meshArray = kbr::ArrayObject::Create(0);
        return;
    }
    if (m_meshArray->ExistsBinding(2) && m_meshArray->ExistsBinding(1) && mesh.faces)
    {
        // Without normals or faces there is no frame for a normal map; the
        // faces then fall back to other normals.
        std::vector<glm::vec4> tangents = tesk::CalculateTangentArray(mesh);
        if (tangents.size() == vertexCount)
            m_meshArray->AddBufferBinding4f(4, tangents.data());
    }

    // Without triangles the element buffer stays empty: faces and wireframe
    // draw nothing while points and normals still show the vertices.
    const tesk::Triangulation* faces = mesh.faces.get();
    const uint32_t* indices = faces ? faces->GetIndices() : nullptr;
    const std::size_t indexCount = (faces && indices) ? faces->GetIndexCount() / 3 * 3 : 0;
    std::vector<uint32_t> kept;
    if (KeepValidTriangles(indices, indexCount, vertexCount, &kept))
    {
        ulog::Warn(std::to_string((indexCount - kept.size()) / 3) + " of " + std::to_string(indexCount / 3) +
                       " triangles name a vertex beyond the " + std::to_string(vertexCount) +
                       " of the mesh and are not drawn.",
                   CALLER);
        m_meshArray->AddElementBuffer(kept.data(), kept.size());
    }
    else
        m_meshArray->AddElementBuffer(indices, indexCount);
    m_meshArray->SetDrawMode(kbr::DrawMode::TRIANGLES);
    m_meshArray->Unbind();
    SetVertexArray(m_meshArray);
}

MeshRenderer::~MeshRenderer() = default;

void MeshRenderer::SetCustomColors(const std::vector<tesk::Color3f>& colors)
{
    if (colors.size() != m_meshArray->GetVertexCount())
        throw std::runtime_error("Setting point cloud colors: number of colors does not match number of points.");
    if (colors.empty())
        return;
    m_meshArray->Bind();
    if (m_meshArray->IsBufferValid(m_colorBuffer))
        m_meshArray->SetBuffer(m_colorBuffer, colors.data(), sizeof(tesk::Color3f));
    else
        m_colorBuffer = m_meshArray->AddBufferBinding3f(3, colors.data());
    m_meshArray->Unbind();
}

} // namespace orvo::draw
