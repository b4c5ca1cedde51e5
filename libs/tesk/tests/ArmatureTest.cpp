/*
 * Tests of the armature's skin data and value semantics: a new skin entry has no influence,
 * per-vertex node ids are converted to bone ids, and copies, moves and assignments behave as
 * expected. MakeArmature builds a five-bone chain for each test. The copy test checks each
 * result's bone count, skin entry count and bone positions, which shows whether bones were
 * duplicated or shared.
 */
#include <tesk/core/Armature.h>

#include <gtest/gtest.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// Builds a chain b0 to b4 in which each bone hangs from the previous one; b4's vector (0, 5, 0) is
// what GetTail reports for it later, before any root move.
tesk::Armature MakeArmature()
{
    tesk::Armature armature;
    armature.AddBoneToRoot("b0", glm::vec3(0, 1, 0));
    armature.AddBone("b1", "b0", glm::vec3(0, 2, 0));
    armature.AddBone("b2", "b1", glm::vec3(0, 3, 0));
    armature.AddBone("b3", "b2", glm::vec3(0, 4, 0));
    armature.AddBone("b4", "b3", glm::vec3(0, 5, 0));
    return armature;
}

TEST(ArmatureTest, DefaultSkinEntryHasNoInfluence)
{
    // A default entry has id -1 in all four slots and zero weights, the state that the conversion
    // also leaves in every slot it drops.
    const tesk::VertexSkinData skin;
    EXPECT_EQ(skin.boneIds, glm::ivec4(-1));
    EXPECT_EQ(skin.weights, glm::vec4(0.0f));
}

TEST(ArmatureTest, NodeIdsBecomeBoneIds)
{
    tesk::Armature armature = MakeArmature();
    tesk::VertexSkinData skin;
    // (node 3, 0.5) is mapped; a zero weight clears whatever id; node 9 is
    // beyond the bone count; node 2 is not in the map; node −2 passes the
    // count check but is mapped to no bone.
    skin.boneIds = glm::ivec4(3, 1, 9, 2);
    skin.weights = glm::vec4(0.5f, 0.0f, 0.25f, 0.25f);
    tesk::VertexSkinData second;
    second.boneIds = glm::ivec4(-2, 3, -1, -1);
    second.weights = glm::vec4(0.3f, 0.7f, 0.0f, 0.0f);
    // The mesh is empty; only the two skin entries, one per vertex, matter to the conversion.
    armature.SetMesh(tesk::Mesh(), {skin, second});

    std::unordered_map<int, tesk::Bone*> nodeToBone = {{3, armature.GetBone("b1")}, {9, armature.GetBone("b4")},
                                                       {-2, nullptr}};
    armature.ConvertSkinDataFromNodeToBoneIds(nodeToBone);
    const std::vector<tesk::VertexSkinData>& data = *armature.GetSkinningData();
    ASSERT_EQ(data.size(), 2u);
    // b1 is the second bone added, so its id is 1. Each dropped slot ends as id -1 with weight 0,
    // and the weights that are kept are not renormalised, so 0.5 stays 0.5 rather than becoming 1.
    EXPECT_EQ(data[0].boneIds, glm::ivec4(1, -1, -1, -1));
    EXPECT_EQ(data[0].weights, glm::vec4(0.5f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(data[1].boneIds, glm::ivec4(-1, 1, -1, -1));
    EXPECT_EQ(data[1].weights, glm::vec4(0.0f, 0.7f, 0.0f, 0.0f));
}

TEST(ArmatureTest, CopiesAndMoves)
{
    tesk::Armature source = MakeArmature();
    tesk::Mesh mesh;
    tesk::VertexSkinData skin;
    skin.boneIds = glm::ivec4(0, 1, -1, -1);
    source.SetMesh(mesh, {skin, skin, skin});

    const tesk::Armature copy(source);
    EXPECT_EQ(copy.GetBoneCount(), 5u);
    EXPECT_EQ(copy.GetSkinningData()->size(), 3u);
    // The copy owns its own bone objects, so the same name yields a different pointer.
    EXPECT_NE(copy.GetBone("b4"), source.GetBone("b4"));

    tesk::Armature moved(std::move(source));
    EXPECT_EQ(moved.GetBoneCount(), 5u);
    EXPECT_EQ(moved.GetSkinningData()->size(), 3u);
    // The skeleton part is cloned, so the source keeps its bones.
    EXPECT_EQ(source.GetBoneCount(), 5u);

    tesk::Armature assigned;
    assigned = copy;
    // Self-assignment through a const reference must leave the bones and the three skin entries in
    // place.
    assigned = static_cast<const tesk::Armature&>(assigned);
    EXPECT_EQ(assigned.GetBoneCount(), 5u);
    EXPECT_EQ(assigned.GetSkinningData()->size(), 3u);
    // Setting the armature's own data back is harmless.
    assigned.SetMesh(*assigned.GetMesh(), *assigned.GetSkinningData());
    EXPECT_EQ(assigned.GetSkinningData()->size(), 3u);
    // Moving the root shifts every bone in the chain: b4's tail goes from (0, 5, 0) to (0, 5, 1).
    // The copy still reports (0, 5, 0), which shows that assignment duplicated the bones and did
    // not share them.
    assigned.rootTransform.SetPosition({0, 0, 1});
    EXPECT_LT(glm::distance(assigned.GetBone("b4")->GetTail(), glm::vec3(0, 5, 1)), 1e-5f);
    EXPECT_LT(glm::distance(copy.GetBone("b4")->GetTail(), glm::vec3(0, 5, 0)), 1e-5f);
}

} // namespace
