/*
 * Tests tesk::Skeleton, covering bone adding and lookup, copying, applying poses, bone lengths and
 * bind poses, reordering by a model skeleton, and the free functions that turn a skeleton into
 * segments, a bounding box or single-bone skeletons. Most tests build the five-bone MakeSkeleton,
 * change it, and compare Snapshot strings. A Snapshot holds the raw bytes of every bone's head,
 * tail and global matrices, so a comparison passes only on a bit-for-bit match. LogCapture
 * collects log entries, so tests can count errors by message and source. The last test derives
 * from Skeleton to attach its own property records and checks that copies clone them.
 */
#include <tesk/core/Skeleton.h>

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cfloat>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using tesk_test::LogCapture;
// Shorthand for the error entry type passed to LogCapture::Count.
constexpr auto ERROR = utils::LogEntry::Type::Error;

::testing::AssertionResult Near(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-5f)
{
    // Compares by Euclidean distance, so the tolerance bounds the whole error vector rather than
    // each component. On failure, both vectors are printed.
    if (glm::length(actual - expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z
                                         << ") is not near (" << expected.x << ", " << expected.y << ", "
                                         << expected.z << ")";
}

std::string Record(const tesk::Transform& transform)
{
    std::stringstream stream;
    transform.SaveToStream(stream);
    return stream.str();
}

// Everything a pose can change, as bytes: root record and every bone's
// record, head, tail and global matrices.
std::string Snapshot(const tesk::Skeleton& skeleton)
{
    std::string snapshot = Record(skeleton.rootTransform);
    for (const tesk::Bone* bone : skeleton.GetAllBones()) {
        snapshot += bone->GetName() + Record(bone->GetTransform());
        const glm::vec3 points[2] = {bone->GetHead(), bone->GetTail()};
        const glm::mat4 matrices[2] = {bone->GetGlobalTransformHead(), bone->GetGlobalTransformTail()};
        // Raw bytes are appended rather than printed values, so even differences below print
        // precision change the snapshot.
        snapshot.append(reinterpret_cast<const char*>(points), sizeof(points));
        snapshot.append(reinterpret_cast<const char*>(matrices), sizeof(matrices));
    }
    return snapshot;
}

// hip (root) → spine → head, spine → arm; a second root "tail" behind the hip.
tesk::Skeleton MakeSkeleton()
{
    tesk::Skeleton skeleton;
    skeleton.SetName("walker");
    skeleton.rootTransform.SetPosition({0.5f, 1.0f, 0.0f});
    // Ids follow insertion order: hip 0, spine 1, head 2, arm 3, tail 4. Later tests index bones
    // by these numbers.
    skeleton.AddBoneToRoot("hip", glm::vec3(0.5f, 2.0f, 0.0f));
    skeleton.AddBone("spine", "hip", glm::vec3(0.5f, 3.0f, 0.5f));
    skeleton.AddBone("head", "spine", glm::vec3(0.5f, 3.5f, 0.5f));
    skeleton.AddBone("arm", "spine", glm::vec3(1.5f, 3.0f, 0.5f));
    skeleton.AddBoneToRoot("tail", glm::vec3(0.5f, 1.0f, -1.0f));
    // Only arm gets a head radius, and the copy and split tests look for it.
    skeleton.GetBone("arm")->SetProperty(tesk::Bone::HeadRadius, 0.2f);
    return skeleton;
}

// A first root bone gets id 0 and runs from the origin to its tail, with length 1. Each failing
// call in the table is made while the array is built. Each returns null and logs exactly one error
// naming the method. None adds a bone, so the count stays 1 and id 1 finds nothing.
TEST(SkeletonTest, AddingBones)
{
    LogCapture log;
    tesk::Skeleton skeleton;
    tesk::Bone* a = skeleton.AddBoneToRoot("a", glm::vec3(0, 1, 0));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetId(), 0u);
    EXPECT_FLOAT_EQ(a->GetLength(), 1.0f);
    EXPECT_TRUE(Near(a->GetHead(), {0, 0, 0}));
    EXPECT_TRUE(Near(a->GetTail(), {0, 1, 0}));

    struct Case
    {
        const char* name;
        tesk::Bone* result;
        std::string message;
        std::string source;
    };
    const Case cases[] = {
        {"duplicate root", skeleton.AddBoneToRoot("a", glm::vec3(1, 0, 0)),
         "Bone with name 'a' already exists in skeleton", "tesk::Skeleton::AddBoneToRoot"},
        {"duplicate child", skeleton.AddBone("a", "a", glm::vec3(1, 0, 0)),
         "Bone with name 'a' already exists in skeleton", "tesk::Skeleton::AddBone"},
        {"missing parent", skeleton.AddBone("b", "x", glm::vec3(1, 0, 0)),
         "Parent bone with specified name 'x' do not exist in skeleton", "tesk::Skeleton::AddBone"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, nullptr) << c.name;
        EXPECT_EQ(log.Count(ERROR, c.message, c.source), 1u) << c.name;
    }
    EXPECT_EQ(skeleton.GetBoneCount(), 1u);
    EXPECT_EQ(skeleton.GetBone("b"), nullptr);
    EXPECT_EQ(skeleton.GetBone(1u), nullptr);
}

// GetAllBoneCaptions and GetBones both list bones in id order, not request order, and GetBones
// drops the unknown name. The two root bones are hip and tail, with tail being id 4.
TEST(SkeletonTest, LookupsFollowIdOrder)
{
    const tesk::Skeleton skeleton = MakeSkeleton();
    EXPECT_EQ(skeleton.GetAllBoneCaptions(), (std::vector<std::string>{"hip", "spine", "head", "arm", "tail"}));
    const std::vector<tesk::Bone*> some = skeleton.GetBones({"tail", "spine", "nothing"});
    ASSERT_EQ(some.size(), 2u);
    EXPECT_EQ(some[0]->GetName(), "spine");
    EXPECT_EQ(some[1]->GetName(), "tail");
    ASSERT_EQ(skeleton.GetRootBones().size(), 2u);
    EXPECT_EQ(skeleton.GetRootBones()[1], skeleton.GetBone(4u));
    EXPECT_EQ(skeleton.GetBone("arm")->GetParent(), skeleton.GetBone("spine"));
}

// Translating the root moves every head and tail by that same vector.
TEST(SkeletonTest, MovingTheRootMovesEveryBone)
{
    tesk::Skeleton skeleton = MakeSkeleton();
    std::vector<glm::vec3> heads, tails;
    for (const tesk::Bone* bone : skeleton.GetAllBones()) {
        heads.push_back(bone->GetHead());
        tails.push_back(bone->GetTail());
    }
    skeleton.rootTransform.Translate({3, -1, 2});
    const std::vector<tesk::Bone*> bones = skeleton.GetAllBones();
    for (size_t i = 0; i < bones.size(); ++i) {
        EXPECT_TRUE(Near(bones[i]->GetHead(), heads[i] + glm::vec3(3, -1, 2))) << bones[i]->GetName();
        EXPECT_TRUE(Near(bones[i]->GetTail(), tails[i] + glm::vec3(3, -1, 2))) << bones[i]->GetName();
    }
}

// Copy construction and assignment must both reproduce the source byte for byte. Assignment must
// also drop the bone that assigned held before ("old"). Parent links must point within the clone,
// and bone properties must carry over.
TEST(SkeletonTest, CopiesAreIndependent)
{
    auto source = std::make_unique<tesk::Skeleton>(MakeSkeleton());
    tesk::Skeleton copy(*source);
    tesk::Skeleton assigned;
    assigned.AddBoneToRoot("old", glm::vec3(1, 0, 0));
    assigned = *source;

    for (const tesk::Skeleton* clone : {&copy, &assigned}) {
        EXPECT_EQ(clone->GetName(), "walker");
        EXPECT_EQ(Snapshot(*clone), Snapshot(*source));
        EXPECT_EQ(clone->GetBone("old"), nullptr);
        EXPECT_EQ(clone->GetBone("head")->GetParent()->GetName(), "spine");
        EXPECT_EQ(clone->GetBone("arm")->GetProperty(tesk::Bone::HeadRadius), 0.2f);
    }
    const glm::vec3 sourceHead = source->GetBone("head")->GetHead();
    source.reset();
    // The copy's root callback is its own: it refreshes its own bones, also
    // after the source is gone.
    const glm::vec3 copyHead = copy.GetBone("head")->GetHead();
    copy.rootTransform.Translate({0, 0, 5});
    EXPECT_TRUE(Near(copy.GetBone("head")->GetHead(), copyHead + glm::vec3(0, 0, 5)));
    // assigned was untouched by the copy's translation, so its head still sits where the source's
    // did.
    EXPECT_TRUE(Near(assigned.GetBone("head")->GetHead(), sourceHead));

    // Copying onto itself keeps everything.
    const std::string before = Snapshot(copy);
    tesk::Skeleton& alias = copy;
    // Self-assignment through a reference to the same object.
    copy = alias;
    EXPECT_EQ(Snapshot(copy), before);
    EXPECT_EQ(copy.GetBoneCount(), 5u);
}

// Reading the current pose and applying it back with keepRoot false must reproduce every byte,
// even after roll and length edits.
TEST(SkeletonTest, ApplyingTheCurrentPoseChangesNothing)
{
    tesk::Skeleton skeleton = MakeSkeleton();
    skeleton.GetBone("spine")->Roll(0.4f);
    skeleton.GetBone("arm")->SetLength(0.3f);
    const std::string before = Snapshot(skeleton);
    EXPECT_TRUE(skeleton.ApplyPose(skeleton.GetCurrentPose(), false));
    EXPECT_EQ(Snapshot(skeleton), before);
}

// other differs in root position and in spine pitch. With keepRoot true, bone transforms are
// copied but the root record stays as it was. The bones then sit where other's do, shifted only by
// the root offset, within 1e-4. With keepRoot false, the skeleton becomes a byte copy of other.
TEST(SkeletonTest, KeepRootAppliesOnlyTheBones)
{
    tesk::Skeleton skeleton = MakeSkeleton();
    tesk::Skeleton other = MakeSkeleton();
    other.rootTransform.SetPosition({9, 9, 9});
    other.GetBone("spine")->Pitch(0.8f);
    const tesk::SkeletonPose pose = other.GetCurrentPose();

    tesk::Skeleton kept = skeleton;
    EXPECT_TRUE(kept.ApplyPose(pose, true));
    EXPECT_EQ(Record(kept.rootTransform), Record(skeleton.rootTransform));
    EXPECT_EQ(Record(kept.GetBone("spine")->GetTransform()), Record(other.GetBone("spine")->GetTransform()));
    // Same bone placements, seen from the unchanged root.
    const glm::vec3 offset = other.rootTransform.GetPosition() - skeleton.rootTransform.GetPosition();
    EXPECT_TRUE(Near(kept.GetBone("head")->GetTail() + offset, other.GetBone("head")->GetTail(), 1e-4f));

    EXPECT_TRUE(skeleton.ApplyPose(pose, false));
    EXPECT_EQ(Snapshot(skeleton), Snapshot(other));
}

// An input whose count differs from the bone count (4 transforms, or 2 lengths, for 5 bones)
// returns false and logs one error stating both counts. It also changes nothing, not even to the
// pose's new root position.
TEST(SkeletonTest, ShortInputsAreRefused)
{
    LogCapture log;
    tesk::Skeleton skeleton = MakeSkeleton();
    const std::string before = Snapshot(skeleton);

    tesk::SkeletonPose pose = skeleton.GetCurrentPose();
    pose.boneTransforms.pop_back();
    pose.rootTransform.SetPosition({7, 7, 7});
    EXPECT_FALSE(skeleton.ApplyPose(pose, false));
    EXPECT_EQ(log.Count(ERROR, "Pose holds 4 bone transforms, skeleton has 5 bones.", "tesk::Skeleton::ApplyPose"),
              1u);
    EXPECT_FALSE(skeleton.ApplyBoneLengths({1.0f, 2.0f}));
    EXPECT_EQ(log.Count(ERROR, "Expected 5 bone lengths, received 2.", "tesk::Skeleton::ApplyBoneLengths"), 1u);
    EXPECT_EQ(Snapshot(skeleton), before);

    // Five lengths are applied by id, so arm, id 3, gets 4. Children stay attached: head's head
    // still lies on spine's tail.
    EXPECT_TRUE(skeleton.ApplyBoneLengths({1.0f, 2.0f, 3.0f, 4.0f, 5.0f}));
    EXPECT_FLOAT_EQ(skeleton.GetBone("arm")->GetLength(), 4.0f);
    EXPECT_TRUE(Near(skeleton.GetBone("head")->GetHead(), skeleton.GetBone("spine")->GetTail()));
}

// ApplyCurrentPoseAsBindpose stores the yawed state, root included. ApplyBindpose then undoes the
// later root rotation, hip roll and arm tail move, byte for byte.
TEST(SkeletonTest, BindPoseRestoresRootAndBones)
{
    tesk::Skeleton skeleton = MakeSkeleton();
    skeleton.GetBone("spine")->Yaw(0.3f);
    skeleton.ApplyCurrentPoseAsBindpose();
    const std::string bound = Snapshot(skeleton);

    skeleton.rootTransform.SetRotation(glm::angleAxis(1.0f, glm::vec3(0, 0, 1)));
    skeleton.GetBone("hip")->Roll(1.2f);
    skeleton.GetBone("arm")->SetTail({4, 4, 4});
    ASSERT_NE(Snapshot(skeleton), bound);
    skeleton.ApplyBindpose();
    EXPECT_EQ(Snapshot(skeleton), bound);
}

TEST(SkeletonTest, PosesCarryNoCallback)
{
    // The pose is kept after the skeleton it was read from is destroyed.
    tesk::SkeletonPose pose;
    {
        const tesk::Skeleton skeleton = MakeSkeleton();
        pose = skeleton.GetCurrentPose();
    }
    // Would run the dead skeleton's refresh if the callback had been copied.
    pose.rootTransform.SetPosition({1, 2, 3});
    EXPECT_EQ(pose.rootTransform.GetPosition(), glm::vec3(1, 2, 3));
}

// GetCurrentPose with names keeps the requested order, arm then hip, unlike GetBones. An unknown
// bone name or property name throws out_of_range. The expected texts are the standard library's
// own at() messages, so they depend on the library in use. HasProperty is the check that does not
// throw.
TEST(SkeletonTest, NamedPoseAndMissingNames)
{
    const tesk::Skeleton skeleton = MakeSkeleton();
    const tesk::SkeletonPose pose = skeleton.GetCurrentPose({"arm", "hip"});
    ASSERT_EQ(pose.boneTransforms.size(), 2u);
    EXPECT_EQ(Record(pose.boneTransforms[0]), Record(skeleton.GetBone("arm")->GetTransform()));
    EXPECT_EQ(Record(pose.boneTransforms[1]), Record(skeleton.GetBone("hip")->GetTransform()));

    try {
        skeleton.GetCurrentPose({"hip", "wing"});
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid map<K, T> key");
    }
    try {
        skeleton.GetProperty("none");
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid unordered_map<K, T> key");
    }
    EXPECT_FALSE(skeleton.HasProperty("none"));
}

// The model holds the same five names, with tail first and arm before head. Sorting renumbers the
// ids to the model's order, so root bones list tail first. Geometry is untouched, so arm's tail
// stays where it was.
TEST(SkeletonTest, SortBySkeletonFollowsTheModel)
{
    LogCapture log;
    tesk::Skeleton model;
    model.AddBoneToRoot("tail", glm::vec3(0, 0, -1));
    model.AddBoneToRoot("hip", glm::vec3(0, 1, 0));
    model.AddBone("spine", "hip", glm::vec3(0, 2, 0));
    model.AddBone("arm", "spine", glm::vec3(1, 2, 0));
    model.AddBone("head", "spine", glm::vec3(0, 3, 0));

    tesk::Skeleton skeleton = MakeSkeleton();
    const glm::vec3 armTail = skeleton.GetBone("arm")->GetTail();
    ASSERT_TRUE(skeleton.SortBySkeleton(model));
    for (uint32_t i = 0; i < model.GetBoneCount(); ++i) {
        EXPECT_EQ(skeleton.GetBone(i)->GetName(), model.GetBone(i)->GetName());
        EXPECT_EQ(skeleton.GetBone(i)->GetId(), i);
    }
    EXPECT_EQ(skeleton.GetRootBones()[0]->GetName(), "tail");
    EXPECT_TRUE(Near(skeleton.GetBone("arm")->GetTail(), armTail));

    // A model with other names would leave gaps: refused, nothing renumbered.
    tesk::Skeleton stranger;
    stranger.AddBoneToRoot("hip", glm::vec3(0, 1, 0));
    EXPECT_FALSE(skeleton.SortBySkeleton(stranger));
    EXPECT_EQ(log.Count(ERROR, "Model skeleton does not hold the same bone names.", "tesk::Skeleton::SortBySkeleton"),
              1u);
    // tail is still id 0 from the earlier sort.
    EXPECT_EQ(skeleton.GetBone(0u)->GetName(), "tail");
}

// RollBasis turns spine's basis by 0.6 radians while every bone's tail stays put within 1e-5. The
// basis's third column turns by 0.6, so the dot product of the old and new unit columns is cos
// 0.6.
TEST(SkeletonTest, RollBasisKeepsHeadsAndTails)
{
    tesk::Skeleton skeleton = MakeSkeleton();
    std::vector<glm::vec3> tails;
    for (const tesk::Bone* bone : skeleton.GetAllBones())
        tails.push_back(bone->GetTail());
    const glm::mat3 basis = skeleton.GetBone("spine")->GetBasisMat3();
    skeleton.RollBasis("spine", 0.6f);
    const std::vector<tesk::Bone*> bones = skeleton.GetAllBones();
    for (size_t i = 0; i < bones.size(); ++i)
        EXPECT_TRUE(Near(bones[i]->GetTail(), tails[i], 1e-5f)) << bones[i]->GetName();
    EXPECT_NEAR(glm::dot(glm::normalize(skeleton.GetBone("spine")->GetBasisMat3()[2]), glm::normalize(basis[2])),
                std::cos(0.6f), 1e-5f);
    // The result is the new bind pose too. No bind root was ever stored, so
    // the bind pose puts the root back at the origin.
    skeleton.GetBone("spine")->Roll(1.0f);
    skeleton.ApplyBindpose();
    // tails[2] is head's tail, since head is id 2. Subtracting the root's former position (0.5, 1,
    // 0) gives where that tail lands with the root at the origin.
    EXPECT_TRUE(Near(skeleton.GetBone("head")->GetTail(), tails[2] - glm::vec3(0.5f, 1.0f, 0.0f), 1e-5f));
}

// An empty skeleton gives no segments and a box collapsed to the root position. For MakeSkeleton
// there is one segment per bone, in id order, running from head to tail. The box spans all of
// them: tail's tail reaches z -1, arm's tail sets max x 1.5, and head's tail sets max y 3.5.
TEST(SkeletonTest, FreeFunctions)
{
    const tesk::Skeleton empty;
    EXPECT_TRUE(tesk::ToLineSegments(empty).empty());
    tesk::Skeleton placed;
    placed.rootTransform.SetPosition({1, 2, 3});
    const geom::TAabb<3, float> emptyBox = tesk::GetAabb3(placed);
    EXPECT_EQ(emptyBox.min, glm::vec3(1, 2, 3));
    EXPECT_EQ(emptyBox.max, glm::vec3(1, 2, 3));

    const tesk::Skeleton skeleton = MakeSkeleton();
    const std::vector<geom::LineSegment3> segments = tesk::ToLineSegments(skeleton);
    ASSERT_EQ(segments.size(), 5u);
    EXPECT_TRUE(Near(segments[3].a, skeleton.GetBone(3u)->GetHead()));
    EXPECT_TRUE(Near(segments[3].b, skeleton.GetBone(3u)->GetTail()));
    const geom::TAabb<3, float> box = tesk::GetAabb3(skeleton);
    EXPECT_TRUE(Near(box.min, {0.5f, 1.0f, -1.0f}));
    EXPECT_TRUE(Near(box.max, {1.5f, 3.5f, 0.5f}));

    // Each single-bone skeleton keeps its bone's name, head, tail and head radius, has a tail
    // radius, and has an empty skeleton name.
    const std::vector<tesk::Skeleton> singles = tesk::SplitIntoSingleBoneSkeletons(skeleton);
    ASSERT_EQ(singles.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        const tesk::Bone* original = skeleton.GetBone(i);
        ASSERT_EQ(singles[i].GetBoneCount(), 1u);
        const tesk::Bone* bone = singles[i].GetRootBones().at(0);
        EXPECT_EQ(bone->GetName(), original->GetName());
        EXPECT_TRUE(Near(bone->GetHead(), original->GetHead()));
        EXPECT_TRUE(Near(bone->GetTail(), original->GetTail()));
        EXPECT_EQ(bone->GetProperty(tesk::Bone::HeadRadius, -1.0f), original->GetProperty(tesk::Bone::HeadRadius));
        EXPECT_TRUE(bone->HasProperty(tesk::Bone::TailRadius));
        EXPECT_TRUE(singles[i].GetName().empty());
    }
}

// Records are attached by derived skeletons only; copying must duplicate them
// as objects, so a record that owns memory survives its source.
struct NamedRecord : tesk::Skeleton::BaseProperty
{
    // The size handed to BaseProperty is checked again on the copy.
    explicit NamedRecord(std::string text) : BaseProperty(sizeof(NamedRecord)), text(std::move(text)) {}
    // A copy made through Clone keeps the NamedRecord type and owns its own text. The test below
    // checks both after the source is destroyed.
    std::unique_ptr<BaseProperty> Clone() const override { return std::make_unique<NamedRecord>(*this); }
    std::string text;
};

class RecordingSkeleton : public tesk::Skeleton
{
public:
    void Attach(const std::string& name, const std::string& text)
    {
        // m_properties is reachable from a derived class, and assigning replaces any earlier
        // record of the same name.
        m_properties[name] = std::make_unique<NamedRecord>(text);
    }
};

// After the source is destroyed, the copy must still hold a NamedRecord, so dynamic_cast succeeds,
// with the size and full text. Clear then removes the properties as well as the bones.
TEST(SkeletonTest, PropertyRecordsAreCopiedAsObjects)
{
    auto source = std::make_unique<RecordingSkeleton>();
    source->Attach("label", std::string(100, 'x'));
    const tesk::Skeleton copy(*source);
    source.reset();
    ASSERT_TRUE(copy.HasProperty("label"));
    const auto* record = dynamic_cast<const NamedRecord*>(copy.GetProperty("label"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->size, sizeof(NamedRecord));
    EXPECT_EQ(record->text, std::string(100, 'x'));

    tesk::Skeleton cleared(copy);
    cleared.Clear();
    EXPECT_FALSE(cleared.HasProperty("label"));
    EXPECT_EQ(cleared.GetBoneCount(), 0u);
}

} // namespace
