/*
 * Reads and writes the skeleton style, and draws a skeleton from per-bone matrices computed on the
 * CPU. The constructor and SetPose both call ResetTransfromBuffers. It poses nothing itself; it
 * turns the renderer's own skeleton copy into three matrix sets (bone, basis, joint) uploaded to
 * uniform buffers, plus a point array of heads and tails. OnRenderFaces draws octahedra and joint
 * spheres from the shared PrimitiveDatabase by binding one of those buffers to INSTANCE_BINDING.
 * OnRenderSimple draws the stick figure and basis axes from the same buffers. Instance counts are
 * capped by Drawable at MAX_COPIES.
 */
#include <orvo_draw/renderers/SkeletonRenderer.h>

#include <orvo_draw/PrimitiveDatabase.h>
#include <orvo_draw/RawStream.h>
#include <orvo_draw/detail/ShaderContract.h>
#include <orvo_draw/detail/StyleFields.h>

#include <kitbase/Log.h>
#include <tesk/core/Bone.h>
#include <tesk/core/SkeletonPose.h>

#include <glbinding/gl/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <vector>

namespace orvo::draw {

using namespace gl;

namespace {

const uint32_t SKELETON_STYLE_VERSION = 1;

using detail::INSTANCED_LOCATION;
// Uniform locations and the uniform block slot that the render passes below set before each draw;
// each transform buffer is bound to INSTANCE_BINDING in turn.
const GLint INSTANCE_MATRIX_LOCATION = 8;
const GLuint INSTANCE_BINDING = 0;
using detail::SIMPLE_COLOR_MODE_LOCATION;
const GLint SIMPLE_COLOR_LOCATION = 13;
const GLint SIMPLE_DEPTH_OFFSET_LOCATION = 14;
// As many matrices as one uniform block of 65536 bytes holds.
const uint32_t MAX_COPIES = 1024;

glm::mat4 Scale(float s)
{
    return glm::scale(glm::mat4(1.0f), glm::vec3(s));
}

glm::mat4 Translate(const glm::vec3& v)
{
    return glm::translate(glm::mat4(1.0f), v);
}

// A buffer without a GL name (id 0) is left untouched; otherwise its contents are replaced by the
// whole vector.
void Upload(kbr::UniformBuffer<glm::mat4>& buffer, const std::vector<glm::mat4>& matrices)
{
    if (buffer.GetID() != 0)
        buffer.Reallocate(matrices);
}

// Passed column-major, as glm stores it, so no transpose is requested.
void SetMatrix(GLint location, const glm::mat4& m)
{
    glUniformMatrix4fv(location, 1, GL_FALSE, &m[0][0]);
}

} // namespace

SkeletonStyle::SkeletonStyle()
{
    material.color = tesk::palette::GRAY_70;
}

SkeletonStyle::SkeletonStyle(const SkeletonStyle& other) = default;
SkeletonStyle& SkeletonStyle::operator=(const SkeletonStyle& other) = default;
SkeletonStyle::~SkeletonStyle() = default;

// Field order mirrors WriteToStream. renderMode is written as a u32 from the enum.
bool SkeletonStyle::ReadFromStream(std::istream& in)
{
    if (!Style::ReadFromStream(in))
        return false;
    if (!detail::BodyVersionAccepted(ReadVersion(in, SKELETON_STYLE_VERSION), "SkeletonStyle"))
        return false;
    detail::ReadField(in, material);
    detail::ReadField(in, showBasis);
    detail::ReadField(in, showJoints);
    detail::ReadField(in, renderMode);
    return detail::BodyComplete(in, "SkeletonStyle");
}

void SkeletonStyle::WriteToStream(std::ostream& out)
{
    Style::WriteToStream(out);
    std_ext::Write(out, SKELETON_STYLE_VERSION);
    std_ext::Write(out, material);
    detail::WriteBool(out, showBasis);
    detail::WriteBool(out, showJoints);
    std_ext::Write(out, static_cast<uint32_t>(renderMode));
}

// m_boneLine is a two-vertex array. The bone count is fixed here and sizes every per-bone array
// for the renderer's lifetime.
SkeletonRenderer::SkeletonRenderer(const tesk::Skeleton& skeleton)
    : m_boneCount(skeleton.GetBoneCount()), m_skeleton(skeleton), m_boneLine(2)
{
    if (m_boneCount > MAX_COPIES)
        ulog::Warn("Only the first " + std::to_string(MAX_COPIES) + " of " + std::to_string(m_boneCount) +
                       " bones are drawn.",
                   "orvo::draw::SkeletonRenderer");
    // Buffers are filled before any draw.
    ResetTransfromBuffers();
    // A unit segment along x. Each bone matrix scales it by the bone's length, so the instanced
    // line runs from the head along the bone's x axis.
    const glm::vec3 line[2] = {glm::vec3(0.0f), glm::vec3(1.0f, 0.0f, 0.0f)};
    m_boneLine.SetDrawMode(kbr::DrawMode::LINES);
    m_boneLine.Bind();
    m_boneLine.AddBufferBinding3f(0, line);
    m_boneLine.Unbind();
}

SkeletonRenderer::~SkeletonRenderer() = default;

bool SkeletonRenderer::IsCompatibileWithStyle(const Style* style)
{
    return dynamic_cast<const SkeletonStyle*>(style) != nullptr;
}

// Poses only the renderer's own copy, then recomputes every matrix and rebuilds the joint point
// array.
void SkeletonRenderer::SetPose(const tesk::SkeletonPose& pose)
{
    m_skeleton.ApplyPose(pose, false);
    ResetTransfromBuffers();
}

// For example, 600 bones give 1200 joint instances, drawn as min(1200, 1024) = 1024.
uint32_t SkeletonRenderer::Drawable(uint32_t count)
{
    return std::min(count, MAX_COPIES);
}

void SkeletonRenderer::ResetTransfromBuffers()
{
    // Every entry starts as identity, so an id that no bone carries keeps an identity matrix.
    std::vector<glm::mat4> bones(m_boneCount, glm::mat4(1.0f));
    std::vector<glm::mat4> bases(m_boneCount, glm::mat4(1.0f));
    // Two entries per bone, head at 2i and tail at 2i+1; the product is taken in size_t.
    std::vector<glm::mat4> joints(2 * size_t(m_boneCount), glm::mat4(1.0f));
    std::vector<glm::vec3> points(2 * size_t(m_boneCount), glm::vec3(0.0f));
    size_t skipped = 0;
    for (const tesk::Bone* bone : m_skeleton.GetAllBones())
    {
        const uint32_t i = bone->GetId();
        // Every per-bone array has exactly the bone count of construction.
        if (i >= m_boneCount)
        {
            ++skipped;
            continue;
        }
        const float length = bone->GetLength();
        const glm::mat4 head = bone->GetGlobalTransformHead();
        // For a bone of length 2: the octahedron is scaled by 2, the basis is moved to the
        // midpoint x = 1 and scaled by 1, and the joints are scaled by 0.2.
        bones[i] = head * Scale(length);
        bases[i] = head * Translate(glm::vec3(length / 2.0f, 0.0f, 0.0f)) * Scale(length / 2.0f);
        joints[2 * i] = Translate(bone->GetHead()) * Scale(0.1f * length);
        joints[2 * i + 1] = Translate(bone->GetTail()) * Scale(0.1f * length);
        points[2 * i] = bone->GetHead();
        points[2 * i + 1] = bone->GetTail();
    }
    if (skipped > 0)
        ulog::Warn(std::to_string(skipped) + " bones with an id beyond the " + std::to_string(m_boneCount) +
                       " the renderer was built for are not drawn.",
                   "orvo::draw::SkeletonRenderer");
    Upload(m_boneTransforms, bones);
    Upload(m_basisTransforms, bases);
    Upload(m_jointTransforms, joints);
    // A new array on each call, with two points per bone. With no bones no buffer is added and
    // drawing it shows nothing.
    m_jointPoints = kbr::ArrayObject::Create(points.size());
    m_jointPoints->SetDrawMode(kbr::DrawMode::POINTS);
    m_jointPoints->Bind();
    if (!points.empty())
        m_jointPoints->AddBufferBinding3f(0, points.data());
    m_jointPoints->Unbind();
}

void SkeletonRenderer::OnRenderFaces()
{
    const auto* style = dynamic_cast<const SkeletonStyle*>(m_currentStyle);
    // The stick figure has no faces; it is drawn only in the simple pass.
    if (!style || style->renderMode == SkeletonStyle::Stickman)
        return;
    FacesStyle faces;
    faces.cullBackFacing = false;
    faces.wireframe = style->renderMode == SkeletonStyle::WiredOctahedron;
    faces.material = style->material;
    faces.colorSource = 0;
    faces.useMatcap = false;
    glUniform1ui(INSTANCED_LOCATION, 1u);
    SetMatrix(INSTANCE_MATRIX_LOCATION, glm::mat4(1.0f));
    const PrimitiveDatabase& database = PrimitiveDatabase::GetSingleton();
    // Joint spheres take vertex normals and look smooth; the bones below use flat normals.
    if (style->showJoints)
    {
        faces.normalSource = FacesStyle::VERTEX;
        RenderFaces(faces, [this, &database]() {
            // The joint buffer is bound inside the callback, just before its draw, and the bone
            // buffer likewise in the next callback.
            glBindBufferBase(GL_UNIFORM_BUFFER, INSTANCE_BINDING, m_jointTransforms.GetID());
            database.DrawInstanced(Drawable(2 * m_boneCount), GeometryName::SphereSubdiv0);
        });
    }
    faces.normalSource = FacesStyle::FLAT;
    RenderFaces(faces, [this, &database]() {
        glBindBufferBase(GL_UNIFORM_BUFFER, INSTANCE_BINDING, m_boneTransforms.GetID());
        database.DrawInstanced(Drawable(m_boneCount), GeometryName::Octahedron);
    });
}

void SkeletonRenderer::OnRenderSimple()
{
    const auto* style = dynamic_cast<const SkeletonStyle*>(m_currentStyle);
    if (!style)
        return;
    glUniform1f(SIMPLE_DEPTH_OFFSET_LOCATION, 0.0f);
    if (style->renderMode == SkeletonStyle::Stickman)
    {
        glPointSize(12.0f);
        // Colour mode 1 with the material colour serves both the joint points and the stick lines;
        // the axes below switch to mode 0.
        glUniform1i(SIMPLE_COLOR_MODE_LOCATION, 1);
        glUniform3fv(SIMPLE_COLOR_LOCATION, 1, style->material.color.GetPtr());
        if (style->showJoints)
        {
            // Joint points come from the plain point array, not from instances.
            glUniform1ui(INSTANCED_LOCATION, 0u);
            m_jointPoints->Bind();
            m_jointPoints->Draw();
            m_jointPoints->Unbind();
        }
        glUniform1ui(INSTANCED_LOCATION, 1u);
        // An identity instance matrix leaves each bone matrix alone to place its line.
        SetMatrix(INSTANCE_MATRIX_LOCATION, glm::mat4(1.0f));
        glLineWidth(4.0f);
        glBindBufferBase(GL_UNIFORM_BUFFER, INSTANCE_BINDING, m_boneTransforms.GetID());
        m_boneLine.Bind();
        m_boneLine.DrawInstanced(Drawable(m_boneCount));
        m_boneLine.Unbind();
    }
    if (style->showBasis)
    {
        // Depth testing is off so the axes show over everything, and it is switched on again
        // afterwards regardless of its earlier state.
        glDisable(GL_DEPTH_TEST);
        glLineWidth(2.0f);
        glUniform1ui(INSTANCED_LOCATION, 1u);
        glBindBufferBase(GL_UNIFORM_BUFFER, INSTANCE_BINDING, m_basisTransforms.GetID());
        // The axes get an extra uniform scale of 0.3 through the instance matrix, on top of each
        // basis matrix from the bound buffer.
        SetMatrix(INSTANCE_MATRIX_LOCATION, Scale(0.3f));
        glUniform1i(SIMPLE_COLOR_MODE_LOCATION, 0);
        PrimitiveDatabase::GetSingleton().DrawInstanced(Drawable(m_boneCount), PrimitiveName::Axes);
        glEnable(GL_DEPTH_TEST);
    }
}

} // namespace orvo::draw
