#pragma once

#include <orvo_draw/ElementRenderer.h>
#include <orvo_draw/Material.h>
#include <orvo_draw/Style.h>
#include <orvo_draw/orvo_draw_export.h>

#include <kbr/ArrayObject.h>
#include <kbr/UniformBuffer.h>
#include <tesk/core/Skeleton.h>

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>

namespace tesk {
struct SkeletonPose;
}

namespace orvo::draw {

// How a skeleton is drawn. The record (after the Style base record) is kept
// in the modules' state files: u32 version 1, the material's 28 bytes as in
// memory, u8 showBasis, u8 showJoints, u32 renderMode: 38 bytes.
struct ORVO_DRAW_EXPORT SkeletonStyle : public Style
{
    enum RenderMode : uint32_t
    {
        Octahedron = 0,
        WiredOctahedron = 1,
        Stickman = 2,
    };

    // Bones and joints; its colour is also the stick figure's.
    shader::Material material;
    // Each bone's axes, drawn over everything.
    bool showBasis = false;
    bool showJoints = true;
    RenderMode renderMode = Octahedron;

    SkeletonStyle();
    SkeletonStyle(const SkeletonStyle& other);
    SkeletonStyle& operator=(const SkeletonStyle& other);
    virtual ~SkeletonStyle();

    // False for a refused base record or a body version other than 1.
    bool ReadFromStream(std::istream& in) override;
    void WriteToStream(std::ostream& out) override;
};

// Draws a skeleton: bones as solid or wire octahedra or as stick lines,
// joints as small spheres (or points with the stick figure), optionally each
// bone's axes. One instanced draw per shape, the per-bone matrices in uniform
// buffers recomputed only by SetPose. Keeps its own copy of the skeleton; the
// number of bones is fixed at construction, and a bone whose id is not below
// it is left out. Render thread only.
class ORVO_DRAW_EXPORT SkeletonRenderer : public ElementRenderer
{
public:
    explicit SkeletonRenderer(const tesk::Skeleton& skeleton);
    virtual ~SkeletonRenderer();

    bool IsCompatibileWithStyle(const Style* style) override;

    void SetPose(const tesk::SkeletonPose& pose);

protected:
    void OnRenderSimple() override;
    void OnRenderFaces() override;

private:
    void ResetTransfromBuffers();
    // Copies drawn of count instances: no more than a uniform block holds.
    static uint32_t Drawable(uint32_t count);

    uint32_t m_boneCount = 0;
    tesk::Skeleton m_skeleton;
    kbr::UniformBuffer<glm::mat4> m_jointTransforms;
    kbr::UniformBuffer<glm::mat4> m_boneTransforms;
    kbr::UniformBuffer<glm::mat4> m_basisTransforms;
    std::shared_ptr<kbr::ArrayObject> m_jointPoints;
    kbr::ArrayObject m_boneLine;
};

} // namespace orvo::draw
