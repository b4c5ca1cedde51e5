// The mesh module on a started framework: what the resource takes from a
// mesh, the header labels, the colour source list fitted to the mesh's
// contents, focusing, a mesh without vertices, and the factory rule.
#include "ModuleTestUtil.h"

#include <orvo/core/ResourceRegistry.h>
#include <orvo/modules/MeshResource.h>
#include <orvo/modules/PropertyOptions.h>

#include <orvo_draw/renderers/MeshRenderer.h>

#include <tesk/core/MaterialModel.h>
#include <tesk/core/Mesh.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/Triangulation.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using orvo::modules::MeshGadget;
using orvo::modules::MeshResource;

struct MeshRecipe
{
    uint32_t points = 3;
    bool faces = true;
    bool colours = false;
    bool floats = false;
    bool uvs = false;
    std::string diffuse;
};

// Points on the x axis from -1 to 1 (radius 1 about the origin).
tesk::Mesh MakeMesh(const MeshRecipe& recipe)
{
    tesk::Mesh mesh;
    mesh.points = std::make_shared<tesk::PointCloud>();
    mesh.faces = std::make_shared<tesk::Triangulation>();
    tesk::PointCloud& cloud = *mesh.points;
    cloud.Resize(recipe.points);
    for (uint32_t i = 0; i < recipe.points; ++i)
        cloud.GetPositions()[i] =
            glm::vec3(recipe.points > 1 ? -1.0f + 2.0f * float(i) / float(recipe.points - 1) : 0.0f, float(i % 2), 0.0f);
    if (recipe.colours) {
        cloud.AddProperty("colors", tesk::DataType::Color3f);
        for (uint32_t i = 0; i < recipe.points; ++i)
            cloud.View<tesk::Color3f>("colors").data[i] = tesk::Color3f(1.0f, 0.0f, 0.0f);
    }
    if (recipe.floats) {
        cloud.AddProperty("intensities", tesk::DataType::Float);
        for (uint32_t i = 0; i < recipe.points; ++i)
            cloud.View<float>("intensities").data[i] = 5.0f + float(i);
    }
    if (recipe.uvs) {
        cloud.AddProperty("uvs", tesk::DataType::Vec2);
        for (uint32_t i = 0; i < recipe.points; ++i)
            cloud.View<glm::vec2>("uvs").data[i] = glm::vec2(float(i % 2), float(i / 2 % 2));
    }
    if (recipe.faces) {
        std::vector<glm::uvec3> faces;
        for (uint32_t i = 0; i + 2 < recipe.points; ++i)
            faces.emplace_back(i, i + 1, i + 2);
        mesh.faces->SetFaces(faces);
    }
    if (!recipe.diffuse.empty()) {
        mesh.material = std::make_shared<tesk::MaterialModel>();
        mesh.material->SetTextureFile(tesk::MaterialTextures::Diffuse, recipe.diffuse);
    }
    return mesh;
}

std::vector<std::string> Items(zelm::Combobox* combo)
{
    std::vector<std::string> items;
    for (size_t i = 0; combo && i < combo->getItemCount(); ++i)
        items.push_back(combo->getListboxItemFromIndex(i)->getText().c_str());
    return items;
}

class MeshGadgetTest : public orvo_test::ModuleTest
{
};

TEST(MeshSizeTextTest, DiameterWithTwoDecimalsAndTheUnitsShortName)
{
    utils::SpaceDefinition millimetres;
    millimetres.units = utils::LengthUnit::Millimeter;
    utils::SpaceDefinition odd;
    odd.units = static_cast<utils::LengthUnit>(200);
    struct Case
    {
        float radius;
        std::optional<utils::SpaceDefinition> space;
        const char* text;
    };
    const Case cases[] = {
        {206.185f, millimetres, "Approx size: 412.37 mm"},
        {0.5f, std::nullopt, "Approx size: 1.00 "},
        {1.0f, odd, "Approx size: 2.00 "},
        {0.0f, std::nullopt, "Approx size: 0.00 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orvo::modules::ApproxSizeText(c.radius, c.space), c.text) << c.radius;
}

TEST(MeshFactoryTest, AddMeshBeforeStartUpThrowsAndRegistersNothing)
{
    try {
        orvo::modules::AddMesh("early", tesk::Mesh());
        FAIL() << "no exception";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Can not call orvo functions before it is initialized.");
    }
}

TEST_F(MeshGadgetTest, ColorSourceListFitsTheMeshContents)
{
    StartWithAreas(1);
    const std::string missing = "/nonexistent/albedo.png";
    struct Case
    {
        const char* name;
        MeshRecipe recipe;
        std::vector<std::string> items;
        bool coloringPanel;
        bool floatPanel;
    };
    const std::vector<Case> cases = {
        {"bare", MeshRecipe{}, {"Material", "Normals"}, false, false},
        {"colours and floats", MeshRecipe{3, true, true, true, false, ""},
         {"Material", "Normals", "Vertex colors", "Float data mapping"}, true, true},
        {"floats", MeshRecipe{3, true, false, true, false, ""}, {"Material", "Normals", "Float data mapping"}, false,
         true},
        {"uvs", MeshRecipe{4, true, false, false, true, ""}, {"Material", "Normals", "Checker"}, false, false},
        {"texture that does not load", MeshRecipe{3, true, false, false, false, missing}, {"Material", "Normals"},
         false, false},
    };
    for (const Case& c : cases) {
        auto resource = orvo::modules::AddMesh(c.name, MakeMesh(c.recipe));
        orvo::GuiStylingPanel& panel = Select(resource->id);
        EXPECT_EQ(Items(Combo(panel, "Color source")), c.items) << c.name;
        EXPECT_EQ(Row(panel, "Coloring Option") != nullptr, c.coloringPanel) << c.name;
        EXPECT_EQ(Row(panel, "Data") != nullptr, c.floatPanel) << c.name;
        if (c.coloringPanel && c.floatPanel) {
            // The panels stand directly under the list, colours first.
            EXPECT_LT(Row(panel, "Color source")->getID(), Row(panel, "Coloring Option")->getID());
            EXPECT_LT(Row(panel, "Coloring Option")->getID(), Row(panel, "Data")->getID());
            EXPECT_EQ(Row(panel, "Show normals") == nullptr ||
                          Row(panel, "Data")->getID() < Row(panel, "Show normals")->getID(),
                      true);
        }
        EXPECT_EQ(resource->IsUvMappingAvailable(), c.recipe.uvs) << c.name;
    }
}

TEST_F(MeshGadgetTest, LabelsFocusAndAMeshWithoutVertices)
{
    StartWithAreas(1);
    MeshRecipe recipe;
    recipe.points = 1234;
    auto resource = orvo::modules::AddMesh("big", MakeMesh(recipe));
    EXPECT_EQ(resource->GetPointCount(), 1234u);
    EXPECT_EQ(resource->GetFaceCount(), 1232u);
    orvo::GuiStylingPanel& panel = Select(resource->id);
    EXPECT_NE(Row(panel, "Points: 1234"), nullptr);
    EXPECT_NE(Row(panel, "Faces: 1232"), nullptr);
    EXPECT_NE(Row(panel, "Space: N/A"), nullptr);
    EXPECT_NE(Row(panel, orvo::modules::ApproxSizeText(resource->GetApproxRadius(), std::nullopt)), nullptr);
    EXPECT_THROW(resource->GetColoringOption(0), std::out_of_range);
    EXPECT_THROW(resource->GetFDataOption(0), std::out_of_range);

    const auto gadget = GadgetOf<MeshGadget>(resource->id);
    ASSERT_NE(gadget, nullptr);
    const float r = resource->GetApproxRadius();
    glm::vec3 target(9.0f), position(9.0f);
    EXPECT_TRUE(gadget->FocusCamera(target, position));
    EXPECT_EQ(target, resource->GetCenterOfMass());
    EXPECT_NEAR(glm::length(position - (target + glm::vec3(2.0f * r))), 0.0f, 1e-4f);
    const orvo::draw::ProjectionParams params = gadget->GetProjectionParams();
    EXPECT_NEAR(params.near, 0.01f * r, 1e-5f);
    EXPECT_NEAR(params.far, 100.0f * r, 1e-2f);

    // No vertex cloud at all: counts, options, radius 0; drawn as nothing.
    tesk::Mesh empty;
    auto none = orvo::modules::AddMesh("none", empty);
    EXPECT_EQ(none->GetPointCount(), 0u);
    EXPECT_EQ(none->GetFaceCount(), 0u);
    EXPECT_EQ(none->GetApproxRadius(), 0.0f);
    EXPECT_FALSE(none->IsColoringAvailable() || none->IsFDataAvailable() || none->IsUvMappingAvailable());
    EXPECT_EQ(none->GetSpaceId(), "N/A");
    Select(none->id);
    const auto noneGadget = GadgetOf<MeshGadget>(none->id);
    ASSERT_NE(noneGadget, nullptr);
    EXPECT_TRUE(noneGadget->FocusCamera(target, position));
    // The view area keeps its near plane above 0 and the far plane not below it.
    const orvo::draw::ProjectionParams clamped = noneGadget->GetProjectionParams();
    EXPECT_GT(clamped.near, 0.0f);
    EXPECT_GE(clamped.far, clamped.near);
    orvo_test::UpdateUntil([] { return false; }, 100);
}

} // namespace
