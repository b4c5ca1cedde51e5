// Skeleton renderer through the real render system, with a three-bone chain
// whose heads and tails are projected with the scene's ProjectionParams.

#include "Draw3D.h"

#include <orvo_draw/renderers/SkeletonRenderer.h>

#include <kbr/Queries.h>
#include <tesk/core/Bone.h>
#include <tesk/core/Skeleton.h>
#include <tesk/core/SkeletonPose.h>

#include <glbinding/gl/gl.h>
#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

using namespace gl;
using namespace orvo::draw;
using namespace orvo_draw_test;

namespace {

// Renders a three-bone skeleton through Frame3D with an unlit orange material, so every drawn
// pixel has one known colour, and checks pixels at projected bone points against it. Chain builds
// the bones, Unlit builds the style, and Coloured counts pixels that differ from the background.
// SetUp makes the GL context current and drains any pending error, so each test's final GetError
// check sees only its own errors.
const tesk::Color3f ORANGE(tesk::Color3b(240, 120, 20));
// The same colour as bytes, compared exactly because lighting is off.
const glm::u8vec4 ORANGE_BYTES = Rgb(240, 120, 20);

class SkeletonRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kbr_test::GetWindow();
        kbr::GetError();
    }
};

// A chain: up, right, down-right, in z = 0.
tesk::Skeleton Chain()
{
    tesk::Skeleton skeleton;
    skeleton.AddBoneToRoot("a", glm::vec3(-1.0f, 0.4f, 0.0f))->GetId();
    skeleton.AddBone("b", "a", glm::vec3(0.3f, 0.6f, 0.0f));
    skeleton.AddBone("c", "b", glm::vec3(1.1f, -0.7f, 0.0f));
    return skeleton;
}

std::shared_ptr<SkeletonStyle> Unlit(SkeletonStyle::RenderMode mode, bool joints)
{
    auto style = std::make_shared<SkeletonStyle>();
    style->material.color = ORANGE;
    // With lighting off, every drawn pixel is exactly the material colour, which the
    // zero-tolerance comparisons below rely on.
    style->material.useLighting = false;
    style->renderMode = mode;
    style->showJoints = joints;
    return style;
}

size_t Coloured(const kbr_test::Image& image)
{
    // Counts every pixel not equal to the background, so a blended edge or any unexpected colour
    // counts as well.
    return size_t(image.width * image.height) - image.Count(Background());
}

TEST_F(SkeletonRendererTest, StickmanDrawsPointsAndLinesInTheMaterialColour)
{
    const tesk::Skeleton skeleton = Chain();
    ASSERT_EQ(skeleton.GetBoneCount(), 3u);
    for (bool joints : {true, false})
    {
        Frame3D frame;
        auto renderer = std::make_shared<SkeletonRenderer>(skeleton);
        frame.Add(renderer, Unlit(SkeletonStyle::Stickman, joints));
        const kbr_test::Image image = frame.Render();
        kbr_test::SaveForViewing(image, joints ? "joints" : "lines");
        for (const tesk::Bone* bone : skeleton.GetAllBones())
        {
            const glm::vec3 head = bone->GetHead(), tail = bone->GetTail();
            // Tolerance 0: the midpoint of each bone must be exactly orange.
            EXPECT_TRUE(ColourNear(image, frame.Pixel(0.5f * (head + tail)), ORANGE_BYTES, 0)) << bone->GetName();
            // Lines 4 pixels wide: 3 pixels off the line is empty, except
            // inside a joint's 12-pixel point.
            const glm::vec2 a = frame.Project(head), b = frame.Project(tail);
            // Screen-space perpendicular to the bone, (dy, -dx) normalized, used to step off the
            // line sideways.
            const glm::vec2 normal = glm::normalize(glm::vec2(b.y - a.y, a.x - b.x));
            const glm::vec2 beside = 0.5f * (a + b) + 4.0f * normal;
            EXPECT_EQ(image.At(int(beside.x), int(beside.y)), Background()) << bone->GetName();
            // A joint's point covers 12 x 12 pixels: 4 pixels off the head
            // across the bone is inside it only with joints.
            const glm::vec2 nearHead = a + 4.0f * normal;
            EXPECT_EQ(image.At(int(nearHead.x), int(nearHead.y)) == ORANGE_BYTES, joints) << bone->GetName();
        }
        // Nothing else is drawn: only the material colour and the background.
        EXPECT_EQ(image.Count(ORANGE_BYTES), Coloured(image));
        EXPECT_EQ(kbr::GetError(), "");
    }
}

TEST_F(SkeletonRendererTest, OctahedraFillTheBonesSolidOrAsWires)
{
    const tesk::Skeleton skeleton = Chain();
    Frame3D frame;
    auto renderer = std::make_shared<SkeletonRenderer>(skeleton);
    auto style = Unlit(SkeletonStyle::Octahedron, false);
    frame.Add(renderer, style);
    const kbr_test::Image solid = frame.Render();
    kbr_test::SaveForViewing(solid, "solid");
    // A point a third along each bone lies inside its octahedron.
    for (const tesk::Bone* bone : skeleton.GetAllBones())
        EXPECT_EQ(solid.At(frame.Pixel(glm::mix(bone->GetHead(), bone->GetTail(), 0.33f)).x,
                           frame.Pixel(glm::mix(bone->GetHead(), bone->GetTail(), 0.33f)).y),
                  ORANGE_BYTES)
            << bone->GetName();

    // The style is shared, so changing it between renders takes effect on the next Render without
    // adding the renderer again.
    style->renderMode = SkeletonStyle::WiredOctahedron;
    const kbr_test::Image wires = frame.Render();
    kbr_test::SaveForViewing(wires, "wires");
    EXPECT_GT(Coloured(wires), 30u);
    // The wires must differ from the solid render yet still use only the material colour.
    EXPECT_NE(wires.rgba, solid.rgba);
    EXPECT_EQ(wires.Count(ORANGE_BYTES), Coloured(wires));
    // The joints' spheres are drawn (as wires too) at the heads and tails.
    style->showJoints = true;
    const kbr_test::Image wiredJoints = frame.Render();
    kbr_test::SaveForViewing(wiredJoints, "wiredjoints");
    EXPECT_GT(Coloured(wiredJoints), Coloured(wires));
    const tesk::Bone* last = skeleton.GetAllBones().back();
    // The last tail is background in the wired render without joints, so the orange found there
    // next can only come from the joint sphere.
    EXPECT_EQ(wires.At(frame.Pixel(last->GetTail()).x, frame.Pixel(last->GetTail()).y), Background());
    EXPECT_TRUE(ColourNear(wiredJoints, frame.Pixel(last->GetTail()), ORANGE_BYTES, 2));
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(SkeletonRendererTest, BasisOverTheBonesAndDepthTestRestored)
{
    const tesk::Skeleton skeleton = Chain();
    Frame3D frame;
    auto renderer = std::make_shared<SkeletonRenderer>(skeleton);
    auto style = Unlit(SkeletonStyle::Octahedron, false);
    frame.Add(renderer, style);
    const kbr_test::Image plain = frame.Render();
    style->showBasis = true;
    const kbr_test::Image withBasis = frame.Render();
    kbr_test::SaveForViewing(withBasis, "basis");
    // The x axis of each bone's basis runs along the bone, inside the solid
    // octahedron, and still shows in the palette's red.
    const glm::u8vec4 red = Rgb(214, 44, 54);
    // No red before the basis is on, so any red found afterwards comes from the basis.
    EXPECT_EQ(plain.Count(red), 0u);
    for (const tesk::Bone* bone : skeleton.GetAllBones())
        EXPECT_TRUE(ColourNear(withBasis, frame.Pixel(glm::mix(bone->GetHead(), bone->GetTail(), 0.6f)), red, 1))
            << bone->GetName();
    // The basis pass must leave depth testing enabled for whatever draws next.
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(SkeletonRendererTest, SetPoseMovesThePixelsToThePosedBones)
{
    tesk::Skeleton skeleton = Chain();
    Frame3D frame;
    auto renderer = std::make_shared<SkeletonRenderer>(skeleton);
    frame.Add(renderer, Unlit(SkeletonStyle::Stickman, true));
    const kbr_test::Image before = frame.Render();

    tesk::SkeletonPose pose = skeleton.GetCurrentPose();
    pose.rootTransform.SetPosition(glm::vec3(0.2f, -0.9f, 0.0f));
    // Rotating bone 1 about z keeps the chain in the z = 0 plane the projection checks assume.
    pose.boneTransforms[1].Rotate(glm::angleAxis(0.7f, glm::vec3(0, 0, 1)));
    // SetPose updates only the renderer, while ApplyPose moves the test's own skeleton so GetHead
    // and GetTail return the posed positions to check.
    renderer->SetPose(pose);
    ASSERT_TRUE(skeleton.ApplyPose(pose, false));
    const kbr_test::Image after = frame.Render();
    kbr_test::SaveForViewing(after, "posed");
    EXPECT_NE(after.rgba, before.rgba);
    for (const tesk::Bone* bone : skeleton.GetAllBones())
    {
        // Heads and tails must be orange here because joints are on in this style.
        EXPECT_TRUE(ColourNear(after, frame.Pixel(bone->GetHead()), ORANGE_BYTES, 0)) << bone->GetName();
        EXPECT_TRUE(ColourNear(after, frame.Pixel(bone->GetTail()), ORANGE_BYTES, 0)) << bone->GetName();
        EXPECT_TRUE(ColourNear(after, frame.Pixel(0.5f * (bone->GetHead() + bone->GetTail())), ORANGE_BYTES, 0))
            << bone->GetName();
    }
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(SkeletonRendererTest, ASkeletonWithoutBonesDrawsNothing)
{
    Frame3D frame;
    auto renderer = std::make_shared<SkeletonRenderer>(tesk::Skeleton());
    for (auto mode : {SkeletonStyle::Octahedron, SkeletonStyle::WiredOctahedron, SkeletonStyle::Stickman})
    {
        auto style = Unlit(mode, true);
        style->showBasis = true;
        // Instances are cleared each round so only the current mode's style is drawn.
        frame.scene->ClearInstances();
        frame.Add(renderer, style);
        // Zero coloured pixels for every mode, with basis and joints switched on.
        EXPECT_EQ(Coloured(frame.Render()), 0u) << mode;
        EXPECT_EQ(kbr::GetError(), "") << mode;
    }
}

} // namespace
