/*
 * Tests BoneTransform on its own, then Bone inside a small Skeleton. The BoneTransform tests cover
 * the default values, the 44-byte stream record, building from a world tail point and a roll under
 * a parent matrix, interpolation, and a save/load round trip. The fixture builds a four-bone tree
 * whose world heads and tails are known. The Bone tests check cached placement, turning that keeps
 * heads and carries descendants along, SetTail and SetLength, neighbour lists and their four-slot
 * ids, per-bone properties and child sorting against a model skeleton. The helpers Near, TailOf
 * and AxisOf compare world points and directions by pushing the local origin or an axis through
 * the parent matrix times the transform's matrices.
 */
#include <tesk/core/Bone.h>
#include <tesk/core/BoneTransform.h>
#include <tesk/core/Skeleton.h>

#include <gtest/gtest.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr float PI = 3.14159265358979f;

::testing::AssertionResult Near(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-5f)
{
    // The distance of the difference is compared, so the tolerance bounds the whole error and not
    // each component. For example, an error of 1e-5 in all three components has length about
    // 1.73e-5 and fails the default.
    if (glm::length(actual - expected) <= tolerance)
        return ::testing::AssertionSuccess();
    // Both vectors are printed, so a failing case inside a loop shows its numbers.
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z
                                         << ") is not near (" << expected.x << ", " << expected.y << ", "
                                         << expected.z << ")";
}

// The local origin goes in with w = 1, so the translations of both the parent and the tail matrix
// apply and the result is the tail's world position.
glm::vec3 TailOf(const tesk::BoneTransform& transform, const glm::mat4& parent)
{
    return glm::vec3(parent * transform.GetTailMat4() * glm::vec4(0, 0, 0, 1));
}

// Where the placement sends a local axis, in the parent's frame.
glm::vec3 AxisOf(const tesk::BoneTransform& transform, const glm::mat4& parent, const glm::vec3& axis)
{
    // With w = 0 translations drop out, so only the linear part moves the axis; normalize removes
    // any length scaling.
    return glm::normalize(glm::vec3(parent * transform.GetMat4() * glm::vec4(axis, 0)));
}

TEST(BoneTransformTest, DefaultTransformAndRecord)
{
    const tesk::BoneTransform transform;
    // The default bone has length 1, and its tail matrix is a unit step along local +X, so bones
    // point along their own X.
    EXPECT_EQ(transform.GetLength(), 1.0f);
    EXPECT_EQ(transform.GetTailMat4(), glm::translate(glm::mat4(1.0f), glm::vec3(1, 0, 0)));

    std::stringstream stream;
    transform.SaveToStream(stream);
    const std::string record = stream.str();
    // 44 bytes is eleven 4-byte floats.
    ASSERT_EQ(record.size(), 44u);
    const float expected[11] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1};
    // The record is compared byte for byte with native floats, so the stream is binary, and the
    // check depends on the host's float layout.
    EXPECT_EQ(std::memcmp(record.data(), expected, sizeof(expected)), 0);
}

TEST(BoneTransformTest, ConstructedFromTailPoint)
{
    // Each case gives the expected length and where local X and local Z end up in the parent's
    // frame.
    struct Case
    {
        const char* name;
        glm::vec3 tail;
        float roll;
        float length;
        glm::vec3 xAxis;
        glm::vec3 zAxis;
    };
    // In the quarter-roll case, turning the reference Z (1, 0, 0) by a quarter turn about the
    // bone's +Y direction gives (0, 0, -1). With the parent at identity, the head is at the
    // origin, so the length is just the tail's distance: 2, 3 or 4.
    const Case cases[] = {
        {"along +Y", {0, 2, 0}, 0.0f, 2.0f, {0, 1, 0}, {1, 0, 0}},
        {"along +Z takes the fallback reference and the half turn", {0, 0, 3}, 0.0f, 3.0f, {0, 0, 1}, {1, 0, 0}},
        {"roll below the float epsilon counts as none", {0, 2, 0}, 1e-8f, 2.0f, {0, 1, 0}, {1, 0, 0}},
        {"a quarter roll turns the reference about the bone", {0, 2, 0}, PI / 2, 2.0f, {0, 1, 0}, {0, 0, -1}},
        {"along +X", {4, 0, 0}, 0.0f, 4.0f, {1, 0, 0}, {0, -1, 0}},
    };
    const glm::mat4 identity(1.0f);
    for (const Case& c : cases) {
        const tesk::BoneTransform transform(c.tail, identity, c.roll);
        EXPECT_FLOAT_EQ(transform.GetLength(), c.length) << c.name;
        EXPECT_TRUE(Near(AxisOf(transform, identity, {1, 0, 0}), c.xAxis)) << c.name;
        EXPECT_TRUE(Near(AxisOf(transform, identity, {0, 0, 1}), c.zAxis)) << c.name;
        // The tail check ties the other two together: the length times the image of local X must
        // land on the requested point.
        EXPECT_TRUE(Near(TailOf(transform, identity), c.tail)) << c.name;
    }
}

// Whatever the parent placement, the tail lands on the requested world point,
// local X points at it, and local Z is at right angles to the bone.
TEST(BoneTransformTest, TailLandsOnThePointUnderAnyParent)
{
    // The fixed seed makes the 1000 random cases repeatable.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f);
    std::uniform_real_distribution<float> angle(-PI, PI);
    for (int i = 0; i < 1000; ++i) {
        glm::mat4 parent = glm::translate(glm::mat4(1.0f), {coordinate(rng), coordinate(rng), coordinate(rng)});
        // The axis has z fixed at 1, so normalize never sees a zero vector.
        parent = glm::rotate(parent, angle(rng), glm::normalize(glm::vec3(coordinate(rng), coordinate(rng), 1.0f)));
        const glm::vec3 head(parent * glm::vec4(0, 0, 0, 1));
        const glm::vec3 tail(coordinate(rng), coordinate(rng), coordinate(rng));
        // The tail is a world point and not a point in the parent's frame; the head is wherever
        // the parent puts its origin.
        const tesk::BoneTransform transform(tail, parent, angle(rng));
        EXPECT_NEAR(transform.GetLength(), glm::distance(head, tail), 1e-5f);
        // The position check is looser than the direction checks because the error builds up
        // through the parent and the transform.
        EXPECT_TRUE(Near(TailOf(transform, parent), tail, 1e-4f)) << "case " << i;
        EXPECT_TRUE(Near(AxisOf(transform, parent, {1, 0, 0}), glm::normalize(tail - head), 2e-5f)) << "case " << i;
        // Only the angle of Z to the bone is checked, since the random roll leaves its direction
        // about the bone free.
        EXPECT_NEAR(glm::dot(AxisOf(transform, parent, {0, 0, 1}), glm::normalize(tail - head)), 0.0f, 2e-5f);
    }
}

// Bones just off the axes where the reference directions turn half around:
// shortest arcs between nearly opposite vectors are ill-conditioned in float,
// and once put a bone a tenth of a degree off Z a quarter of its length away
// from its tail.
TEST(BoneTransformTest, NearlyOppositeReferencesStayExact)
{
    // The second parent is moved and turned 0.8 rad about Y, so the same near-axis offsets are
    // also tried in a turned frame.
    const glm::mat4 turned = glm::rotate(glm::translate(glm::mat4(1.0f), {1, 2, 3}), 0.8f, glm::vec3(0, 1, 0));
    for (const glm::mat4& parent : {glm::mat4(1.0f), turned}) {
        const glm::vec3 head(parent * glm::vec4(0, 0, 0, 1));
        for (const glm::vec3& offset : {glm::vec3(0, 0.001f, 1), glm::vec3(0, 0.01f, 1), glm::vec3(0, 0.1f, 1),
                                        glm::vec3(0, -0.002f, -1), glm::vec3(-1, 0.001f, 0),
                                        glm::vec3(-1, 0.01f, 0.02f), glm::vec3(0.001f, 0, 1)}) {
            // mat3(parent) keeps only the rotation, so each offset is a direction in the parent's
            // frame.
            const glm::vec3 direction = glm::mat3(parent) * offset;
            const glm::vec3 tail = head + 2.0f * direction;
            const tesk::BoneTransform transform(tail, parent, 0.0f);
            EXPECT_TRUE(Near(TailOf(transform, parent), tail, 1e-5f))
                << "offset (" << offset.x << ", " << offset.y << ", " << offset.z << ")";
            // The rotation must stay a unit quaternion; any drift in its length would scale the
            // bone.
            EXPECT_NEAR(glm::length(transform.GetRotation()), 1.0f, 1e-6f);
        }
    }
}

TEST(BoneTransformTest, InterpolateAndStreamRoundTrip)
{
    tesk::BoneTransform a;
    tesk::BoneTransform b;
    b.SetLength(3.0f);
    b.SetPosition({2, 0, 0});
    tesk::BoneTransform out;
    // Halfway between a and b, the length is (1 + 3) / 2 = 2 and the position is (0 + 2) / 2 = 1.
    // The tail is therefore at 1 + 2 = 3 along X. The result is written to out and a is left as it
    // was.
    a.InterpolateTo(b, 0.5f, &out);
    EXPECT_FLOAT_EQ(out.GetLength(), 2.0f);
    // Column 3 of the tail matrix holds its translation.
    EXPECT_TRUE(Near(glm::vec3(out.GetTailMat4()[3]), {3, 0, 0}));
    EXPECT_FLOAT_EQ(a.GetLength(), 1.0f);

    // The tail point and roll set the rotation and length; scaling and position are then
    // overwritten, so every field has a value other than its default.
    tesk::BoneTransform source({1, 2, 3}, glm::mat4(1.0f), 0.3f);
    source.SetScaling({1.5f, 0.5f, 2.0f});
    source.SetPosition({-1, 0.25f, 7});
    std::stringstream stream;
    source.SaveToStream(stream);
    tesk::BoneTransform loaded;
    loaded.LoadFromStream(stream);
    std::stringstream again;
    loaded.SaveToStream(again);
    // Saving the loaded copy must give the same bytes, so loading drops nothing.
    EXPECT_EQ(again.str(), stream.str());
    EXPECT_EQ(loaded.GetTailMat4(), source.GetTailMat4());
}

// A small tree: root r along +Y from (1, 0, 0); children a (+X) and b (+Z)
// from r's tail; c under a.
class BoneFixture : public ::testing::Test
{
protected:
    // The root transform is moved to (1, 0, 0), so r's head is there, and AddBone takes world tail
    // points. r runs from (1, 0, 0) to (1, 1, 0). a and b start at r's tail and go along +X and
    // +Z. c runs from (2, 1, 0) to (2, 3, 0), so its length is 2 along +Y.
    void SetUp() override
    {
        skeleton.rootTransform.SetPosition({1, 0, 0});
        r = skeleton.AddBoneToRoot("r", glm::vec3(1, 1, 0));
        a = skeleton.AddBone("a", "r", glm::vec3(2, 1, 0));
        b = skeleton.AddBone("b", "r", glm::vec3(1, 1, 1));
        c = skeleton.AddBone("c", "a", glm::vec3(2, 3, 0));
        // ASSERT in SetUp stops the test if any add returned null, so the tests never dereference
        // a null bone.
        ASSERT_TRUE(r && a && b && c);
    }

    tesk::Skeleton skeleton;
    tesk::Bone* r = nullptr;
    tesk::Bone* a = nullptr;
    tesk::Bone* b = nullptr;
    tesk::Bone* c = nullptr;
};

TEST_F(BoneFixture, CachedPlacement)
{
    EXPECT_TRUE(Near(r->GetHead(), {1, 0, 0}));
    EXPECT_TRUE(Near(r->GetTail(), {1, 1, 0}));
    EXPECT_TRUE(Near(a->GetHead(), {1, 1, 0}));
    EXPECT_TRUE(Near(c->GetTail(), {2, 3, 0}));
    EXPECT_TRUE(Near(c->GetDirection(), {0, 1, 0}));
    EXPECT_FLOAT_EQ(c->GetLength(), 2.0f);
    // ToVector is tail minus head: (2, 1, 0) - (1, 1, 0) = (1, 0, 0).
    EXPECT_TRUE(Near(a->ToVector(), {1, 0, 0}));
    // Widening the 3x3 basis must give GetBasisMat4 exactly, so the 4x4 basis carries no
    // translation.
    EXPECT_EQ(glm::mat4(a->GetBasisMat3()), a->GetBasisMat4());
    EXPECT_TRUE(Near(a->GetBasisVector(geom::Axis::X), a->GetDirection()));
    // An Axis value outside the enumeration gives the zero vector and not an error.
    EXPECT_EQ(a->GetBasisVector(static_cast<geom::Axis>(7)), glm::vec3(0.0f));

    // The line starts at c's head and has unit direction; the segment ends at the tail.
    const geom::Line<3> line = c->ToLine();
    EXPECT_TRUE(Near(line.origin, {2, 1, 0}));
    EXPECT_TRUE(Near(line.direction, {0, 1, 0}));
    const geom::LineSegment3 segment = c->ToLineSegment();
    EXPECT_TRUE(Near(segment.b, {2, 3, 0}));
    EXPECT_TRUE(r->IsRoot() && !r->IsLeaf() && c->IsLeaf() && !c->IsRoot());
    EXPECT_EQ(r->GetChildrenCount(), 2u);
    // A bone's tail neighbours are exactly its children, in order.
    EXPECT_EQ(r->GetTailNeigbours(), r->GetChildren());
}

TEST_F(BoneFixture, TurningKeepsHeadsAndMovesDescendants)
{
    // Roll leaves head, tail and direction and turns the other basis columns.
    const glm::mat3 before = a->GetBasisMat3();
    // Roll turns the bone about its own direction.
    a->Roll(PI / 2);
    EXPECT_TRUE(Near(a->GetHead(), {1, 1, 0}));
    EXPECT_TRUE(Near(a->GetTail(), {2, 1, 0}));
    EXPECT_TRUE(Near(a->GetBasisMat3()[1], before[2]));
    EXPECT_TRUE(Near(a->GetBasisMat3()[2], -before[1]));
    // c hangs from a's tail and turns with it, so it ends along a's old Y axis at its length of 2.
    EXPECT_TRUE(Near(c->GetTail(), glm::vec3(2, 1, 0) + before[1] * 2.0f));

    // Rotate takes world axes: the direction turns by exactly that rotation,
    // even under a turned skeleton root.
    skeleton.rootTransform.SetRotation(glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 2, 3))));
    const glm::quat turn = glm::angleAxis(0.9f, glm::normalize(glm::vec3(-2, 1, 0.5f)));
    const glm::vec3 direction = c->GetDirection();
    const glm::vec3 head = c->GetHead();
    c->Rotate(turn);
    EXPECT_TRUE(Near(c->GetDirection(), turn * direction));
    EXPECT_TRUE(Near(c->GetHead(), head));

    // Pitch and Yaw turn about the bone's own Z and Y axes.
    const glm::mat3 basis = a->GetBasisMat3();
    // A quarter pitch about Z sends the direction (old X) onto old Y. After pitching back, a
    // quarter yaw about Y sends it onto minus old Z.
    a->Pitch(PI / 2);
    EXPECT_TRUE(Near(a->GetDirection(), glm::normalize(basis[1])));
    a->Pitch(-PI / 2);
    a->Yaw(PI / 2);
    EXPECT_TRUE(Near(a->GetDirection(), -glm::normalize(basis[2])));
}

TEST_F(BoneFixture, RotateToDirectionAndSetTail)
{
    const glm::quat rotation = a->GetTransform().GetRotation();
    // A target parallel to the current direction leaves the rotation bit for bit the same, which
    // is checked with exact equality.
    a->RotateToDirection(a->GetDirection() * 5.0f);
    EXPECT_EQ(a->GetTransform().GetRotation(), rotation);

    const glm::vec3 target(-1.5f, 4.0f, 2.0f);
    // SetTail keeps the head, sets the length to the new distance and carries the child c's head
    // to the target.
    a->SetTail(target);
    EXPECT_TRUE(Near(a->GetHead(), {1, 1, 0}));
    EXPECT_TRUE(Near(a->GetTail(), target, 1e-5f));
    EXPECT_NEAR(a->GetLength(), glm::distance(glm::vec3(1, 1, 0), target), 1e-5f);
    EXPECT_TRUE(Near(c->GetHead(), target, 1e-5f));

    // SetLength keeps the direction, so c's head moves to a's head plus one unit toward the
    // target.
    a->SetLength(1.0f);
    EXPECT_TRUE(Near(c->GetHead(), glm::vec3(1, 1, 0) + glm::normalize(target - glm::vec3(1, 1, 0))));
}

TEST_F(BoneFixture, NeighboursAndTheirIds)
{
    // s is a second child of the skeleton root. r's head neighbours are then its root siblings,
    // which is s alone.
    tesk::Bone* s = skeleton.AddBoneToRoot("s", glm::vec3(0, 0, 1));
    const std::vector<tesk::Bone*> rootNeighbours = r->GetHeadNeigbours();
    ASSERT_EQ(rootNeighbours.size(), 1u);
    EXPECT_EQ(rootNeighbours[0], s);
    // b's head neighbours are its parent r and its sibling a, not b itself.
    EXPECT_EQ(b->GetHeadNeigbours(), (std::vector<tesk::Bone*>{r, a}));
    // Id slots left empty are -1. In these expectations the ids follow the order of adding: r 0, a
    // 1, b 2, c 3, s 4.
    EXPECT_EQ(b->GetHeadNeigbourIds(), glm::ivec4(0, 1, -1, -1));
    EXPECT_EQ(r->GetTailNeigbourIds(), glm::ivec4(1, 2, -1, -1));
    EXPECT_EQ(c->GetTailNeigbourIds(), glm::ivec4(-1));

    // Six children: the ids stop at four slots.
    for (int i = 0; i < 4; ++i)
        skeleton.AddBone("extra" + std::to_string(i), "r", glm::vec3(static_cast<float>(i), 2, 0));
    EXPECT_EQ(r->GetChildrenCount(), 6u);
    // The extras get ids 5 to 8. Only the first four neighbours fit the four slots, so ids 7 and 8
    // are dropped.
    EXPECT_EQ(r->GetTailNeigbourIds(), glm::ivec4(1, 2, 5, 6));
    EXPECT_EQ(a->GetHeadNeigbourIds(), glm::ivec4(0, 2, 5, 6));
}

TEST_F(BoneFixture, Properties)
{
    // A missing property reads as 0, or as the given default, and does not count as present.
    EXPECT_EQ(a->GetProperty(tesk::Bone::HeadRadius), 0.0f);
    EXPECT_EQ(a->GetProperty(tesk::Bone::HeadRadius, 0.25f), 0.25f);
    EXPECT_FALSE(a->HasProperty(tesk::Bone::HeadRadius));
    a->SetProperty(tesk::Bone::HeadRadius, 0.5f);
    a->SetProperty(tesk::Bone::TailRadius, 0.1f);
    // Setting a property again overwrites it, as the read of 0.3 below shows.
    a->SetProperty(tesk::Bone::HeadRadius, 0.3f);
    EXPECT_TRUE(a->HasProperty(tesk::Bone::HeadRadius));
    EXPECT_EQ(a->GetProperty(tesk::Bone::HeadRadius, 9.0f), 0.3f);
    // The capsule takes the head radius at its a end and the tail radius at its b end, which is
    // the tail.
    const geom::ConicalCapsule capsule = a->ToConicalCapsule();
    EXPECT_EQ(capsule.radiusA, 0.3f);
    EXPECT_EQ(capsule.radiusB, 0.1f);
    EXPECT_TRUE(Near(capsule.b, a->GetTail()));
}

TEST(BoneTest, SortChildrenByModel)
{
    tesk::Skeleton model;
    model.AddBoneToRoot("root", glm::vec3(0, 1, 0));
    for (const char* name : {"x", "y", "z"})
        model.AddBone(name, "root", glm::vec3(1, 1, 0));
    tesk::Skeleton skeleton;
    tesk::Bone* root = skeleton.AddBoneToRoot("root", glm::vec3(0, 1, 0));
    for (const char* name : {"z", "extra", "x", "y"})
        skeleton.AddBone(name, "root", glm::vec3(1, 1, 0));

    // The two skeletons hold separate bones with equal tails, so the model's order can only carry
    // over by name.
    root->SortChildrenByBone(*model.GetBone("root"));
    std::vector<std::string> names;
    for (const tesk::Bone* child : root->GetChildren())
        names.push_back(child->GetName());
    // The unmatched child is kept, after the matched ones.
    EXPECT_EQ(names, (std::vector<std::string>{"x", "y", "z", "extra"}));
}

} // namespace
