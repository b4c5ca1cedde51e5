/*
 * Binds a point cloud's positions, normals, optional texture coordinates and colours to a vertex
 * array. Positions are required; the other properties are skipped silently when absent and logged
 * when their layout misfits. Four-float colours are copied without alpha into a three-float
 * buffer.
 */
#include <orvo_draw/detail/CloudAttributes.h>

#include <kbr/ArrayObject.h>
#include <kitbase/Log.h>
#include <tesk/core/Color.h>
#include <tesk/core/PointCloud.h>

#include <glm/glm.hpp>

#include <vector>

namespace orvo::draw::detail {

namespace {

// Prefixes the view's own misfit description with "Not drawn:".
template <typename T>
void LogMisfit(const tesk::PropertyView<T>& view, const std::string& caller)
{
    ulog::Fail("Not drawn: " + view.DescribeMisfit() + ".", caller);
}

} // namespace

bool AddCloudAttributes(kbr::ArrayObject& array, const tesk::PointCloud& cloud, bool withUvs,
                        std::size_t* colorBuffer, const std::string& caller)
{
    const auto positions = cloud.View<glm::vec3>(tesk::PointCloud::POSITIONS);
    // A fitting view with null data counts as missing positions.
    if (!positions.Fits() || !positions.data)
    {
        if (positions.IsMisfit())
            LogMisfit(positions, caller);
        else
            ulog::Fail("Not drawn: the point cloud has no positions.", caller);
        return false;
    }
    array.AddBufferBinding3f(0, positions.data);

    const auto normals = cloud.View<glm::vec3>(tesk::PointCloud::NORMALS);
    // Missing normals are skipped silently; only a misfit is logged.
    if (normals.Fits())
        array.AddBufferBinding3f(1, normals.data);
    else if (normals.IsMisfit())
        LogMisfit(normals, caller);

    if (withUvs)
    {
        const auto uvs = cloud.View<glm::vec2>(tesk::PointCloud::UVS);
        if (uvs.Fits())
            array.AddBufferBinding2f(2, uvs.data);
        else if (uvs.IsMisfit())
            LogMisfit(uvs, caller);
    }

    // Two typed views of the same property: three floats are tried first, then four.
    const auto colors = cloud.View<tesk::Color3f>(tesk::PointCloud::COLORS);
    const auto colorsWithAlpha = cloud.View<glm::vec4>(tesk::PointCloud::COLORS);
    if (colors.Fits())
        *colorBuffer = array.AddBufferBinding3f(3, colors.data);
    else if (colorsWithAlpha.Fits())
    {
        // One opaque colour per point; the alpha component is dropped.
        std::vector<tesk::Color3f> opaque(cloud.GetSize());
        for (std::size_t i = 0; i < opaque.size(); ++i)
            opaque[i] = tesk::Color3f(colorsWithAlpha[i].r, colorsWithAlpha[i].g, colorsWithAlpha[i].b);
        *colorBuffer = array.AddBufferBinding3f(3, opaque.data());
    }
    else if (colors.IsMisfit())
        LogMisfit(colors, caller);
    // True even when all optional properties were skipped.
    return true;
}

} // namespace orvo::draw::detail
