// The graph module on a started framework: the points, the gadgets each view
// area rebuilds from them, the caption, and rows that are never stored.
#include "ModuleTestUtil.h"

#include <orvo/core/ResourceRegistry.h>
#include <orvo/modules/GraphResource.h>

#include <orvo_draw/renderers/GraphRenderer.h>

#include <CEGUI/widgets/Slider.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using orvo::modules::GraphGadget;
using orvo::modules::GraphResource;

// The renderer the gadget of the resource added to its area's scene.
std::shared_ptr<orvo::draw::Renderer> RendererOf(const orvo::Viewarea& area, const orvo::ResourceId& id)
{
    const orvo::GadgetManager::Entry& entry = area.gadgetManager->gadgets.at(id);
    for (const orvo::draw::Scene::Instance& instance : area.gadgetManager->scene->GetInstances())
        if (entry.instances.count(instance.id) != 0)
            return instance.renderer;
    return nullptr;
}

class GraphGadgetTest : public orvo_test::ModuleTest
{
};

TEST(GraphResourceTest, ValuesBecomePointsCountedFromZeroAndAnUnregisteredResourceOnlyStoresThem)
{
    GraphResource graph("loss/curve");
    EXPECT_EQ(graph.id.type, "GraphResource");
    EXPECT_TRUE(graph.GetData().empty());

    graph.SetData(std::vector<float>{3.5f, 1.0f, 2.0f});
    EXPECT_EQ(graph.GetData(), (std::vector<glm::vec2>{{0.0f, 3.5f}, {1.0f, 1.0f}, {2.0f, 2.0f}}));
    graph.SetData(std::vector<glm::vec2>{{-1.0f, 4.0f}});
    EXPECT_EQ(graph.GetData(), (std::vector<glm::vec2>{{-1.0f, 4.0f}}));
    graph.SetData(std::vector<float>{});
    EXPECT_TRUE(graph.GetData().empty());

    // The caption is the whole name, path included, unchanged.
    const auto gadget = std::dynamic_pointer_cast<GraphGadget>(graph.CreateGadget());
    ASSERT_NE(gadget, nullptr);
    EXPECT_EQ(gadget->style->caption, "loss/curve");
    EXPECT_EQ(gadget->style->lineWidth, 2);
    EXPECT_EQ(gadget->style->pointSize, 5);
}

TEST_F(GraphGadgetTest, NewPointsRebuildTheGraphInEveryAreaAndTheRowsAreNeverStored)
{
    StartWithAreas(2);
    auto graph = std::make_shared<GraphResource>("Graph Test");
    graph->SetData(std::vector<float>{1.0f, 2.0f});
    orvo::AddResource(graph);
    orvo::GuiStylingPanel& panel = Select(graph->id, 0);
    Select(graph->id, 1);

    // Both rows show the style's values; the slider runs from 1 to 8.
    auto gadget = GadgetOf<GraphGadget>(graph->id, 0);
    ASSERT_NE(gadget, nullptr);
    auto* slider = dynamic_cast<CEGUI::Slider*>(Control(panel, "Line width"));
    ASSERT_NE(slider, nullptr);
    EXPECT_FLOAT_EQ(slider->getMaxValue(), 7.0f);
    EXPECT_FLOAT_EQ(slider->getCurrentValue(), 1.0f);
    ASSERT_NE(Row(panel, "Point size"), nullptr);

    // A change through the row reaches the drawn style, and no file is written.
    slider->setCurrentValue(5.0f);
    EXPECT_EQ(gadget->style->lineWidth, 6);
    for (size_t area = 0; area < 2; ++area)
        EXPECT_FALSE(std::filesystem::exists(StateFile("GraphResource", area)));

    const std::weak_ptr<orvo::Gadget> old0 = GadgetOf(graph->id, 0);
    const std::weak_ptr<orvo::Gadget> old1 = GadgetOf(graph->id, 1);
    const std::shared_ptr<orvo::draw::Renderer> oldRenderer = RendererOf(*areas[0], graph->id);
    ASSERT_NE(std::dynamic_pointer_cast<orvo::draw::GraphRenderer>(oldRenderer), nullptr);
    panels.clear();
    gadget.reset();
    graph->SetData(std::vector<float>{3.5f, 1.0f, 2.0f});
    EXPECT_TRUE(old0.expired());
    EXPECT_TRUE(old1.expired());
    for (size_t area = 0; area < 2; ++area) {
        const auto fresh = GadgetOf<GraphGadget>(graph->id, area);
        ASSERT_NE(fresh, nullptr) << area;
        // Each area its own style, back at the defaults.
        EXPECT_EQ(fresh->style->lineWidth, 2);
        EXPECT_EQ(fresh->style->caption, "Graph Test");
        const std::shared_ptr<orvo::draw::Renderer> renderer = RendererOf(*areas[area], graph->id);
        EXPECT_NE(std::dynamic_pointer_cast<orvo::draw::GraphRenderer>(renderer), nullptr);
        EXPECT_NE(renderer, oldRenderer);
        EXPECT_FALSE(std::filesystem::exists(StateFile("GraphResource", area)));
    }
    EXPECT_NE(GadgetOf<GraphGadget>(graph->id, 0)->style, GadgetOf<GraphGadget>(graph->id, 1)->style);
}

} // namespace
