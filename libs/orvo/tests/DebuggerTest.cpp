// The debugger in a window of two view areas: the lifetime of its shapes in
// both areas' scenes frame by frame, the styles it makes, the pixels of a
// wire box against the camera's projection, re-created gadgets, and its texts
// against the same texts printed straight through the text renderer.
#include "TestUtil.h"

#include <orvo/core/Debugger.h>
#include <orvo/core/Engine.h>
#include <orvo/core/GadgetManager.h>
#include <orvo/core/ViewControl.h>
#include <orvo/core/Viewarea.h>

#include <orvo_draw/RenderSystem.h>
#include <orvo_draw/Scene.h>
#include <orvo_draw/TextRenderer.h>
#include <orvo_draw/renderers/GeometryRenderer.h>
#include <orvo_draw/renderers/LineFieldRenderer.h>

#include <kbr/Window.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// Key under which each area's gadget manager holds the debugger's gadget; the tests look it up,
// remove it and create it again under this one id.
const orvo::ResourceId DEBUGGER_ID("Debugger", "Debugger");

// Shortcut to the engine singleton's state, through which the tests reach the window, the view
// control with its areas and the redraw flag.
orvo::EngineState& State()
{
    return orvo::Engine::Instance().state;
}

// A capture of the framework window as RGB bytes, top row first.
struct Capture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    // Bytes are packed three per pixel, row after row: in a 1200-wide capture, pixel (2, 1) starts
    // at (1 * 1200 + 2) * 3 = 3606. The caller must keep x and y inside the capture; Near does so
    // before each call.
    glm::ivec3 At(int x, int y) const
    {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return glm::ivec3(rgb[i], rgb[i + 1], rgb[i + 2]);
    }
    // True if any pixel of the (2 * radius + 1) square matches the colour within the tolerance on
    // every channel. Pixels outside the capture are skipped, so a point at the edge is checked on
    // fewer pixels. With radius 1 and tolerance 8, a 3 by 3 block is searched, and a channel of
    // 247 still matches 255.
    bool Near(const glm::ivec2& pixel, const glm::ivec3& colour, int radius, int tolerance) const
    {
        for (int y = pixel.y - radius; y <= pixel.y + radius; ++y)
            for (int x = pixel.x - radius; x <= pixel.x + radius; ++x) {
                if (x < 0 || y < 0 || x >= width || y >= height)
                    continue;
                const glm::ivec3 d = glm::abs(At(x, y) - colour);
                if (d.x <= tolerance && d.y <= tolerance && d.z <= tolerance)
                    return true;
            }
        return false;
    }
};

// ImageMagick's convert rewrites the saved PNG as raw 8-bit RGB, which is read in and then
// deleted; the expected size comes from the framework window, not from the image.
Capture CaptureFrame(const std::string& name)
{
    const std::string png = orvo_test::CaptureWindow(name);
    const std::string raw = png + ".rgb";
    kbr_test::RunCommand("convert " + png + " -depth 8 rgb:" + raw);
    Capture capture;
    capture.width = orvo::GetWindow().GetWidth();
    capture.height = orvo::GetWindow().GetHeight();
    std::ifstream file(raw, std::ios::binary);
    capture.rgb.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    std::remove(raw.c_str());
    const size_t size = static_cast<size_t>(capture.width) * capture.height * 3;
    // A wrong byte count fails the test, but the resize below pads with zeros or cuts the rest, so
    // At stays inside the buffer for in-window pixels.
    EXPECT_EQ(capture.rgb.size(), size) << png;
    capture.rgb.resize(size, 0);
    return capture;
}

class DebuggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        // Each test runs on an X display of its own, so xdotool and the captures act on this
        // window alone.
        ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
        if (!kbr_test::HaveTool("xdotool"))
            GTEST_SKIP() << "xdotool is needed";
        ASSERT_TRUE(orvo_test::StartEngine(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        const std::string id = std::to_string(static_cast<std::uintptr_t>(orvo::GetWindowHandle()));
        // Frames run until the framework reports the new height; the text test depends on an area
        // height of 600.
        kbr_test::RunCommand("xdotool windowsize --sync " + id + " 1200 600 2>&1");
        ASSERT_TRUE(orvo_test::UpdateUntil([] { return orvo::GetWindow().GetHeight() == 600; }));
        // Two areas side by side, each showing the debugger as every built-in look does.
        orvo::ViewareaLook look;
        // Each area takes half the window's width and its full height; the second is shifted by
        // half the width, so the two sit side by side.
        look.size = glm::vec4(0.5f, 0.0f, 1.0f, 0.0f);
        look.sidebarEnabled = false;
        look.enableCameraAnimator = false;
        look.enableSettings = false;
        orvo_test::AddViewarea()->ApplyLook(look);
        look.position = glm::vec4(0.5f, 0.0f, 0.0f, 0.0f);
        orvo_test::AddViewarea()->ApplyLook(look);
        ASSERT_EQ(Areas().size(), 2u);
        // These frames let each scene reach its steady set of instances before the baseline is
        // taken; Shapes then counts only what the debugger adds.
        for (int i = 0; i < 5; ++i)
            DrawFrame();
        for (int area = 0; area < 2; ++area) {
            ASSERT_TRUE(Areas()[area]->gadgetManager->Contains(DEBUGGER_ID)) << area;
            baseline[area] = Scene(area).GetInstanceCount();
        }
    }
    void TearDown() override
    {
        if (State().window)
            orvo::Terminate();
    }

    static const std::vector<std::shared_ptr<orvo::Viewarea>>& Areas() { return State().viewControl->viewareas; }
    static orvo::draw::Scene& Scene(int area) { return *Areas()[area]->gadgetManager->scene; }
    // The debugger's instances in the area's scene.
    int Shapes(int area) { return static_cast<int>(Scene(area).GetInstanceCount()) - static_cast<int>(baseline[area]); }

    // One frame that draws; false when none was presented.
    static bool DrawFrame()
    {
        // Setting redraw makes Update draw even when nothing changed; exactly one more buffer swap
        // means one frame was presented.
        State().redraw = true;
        const uint64_t before = kbr_test::GetSwapCount();
        orvo::Update();
        return kbr_test::GetSwapCount() == before + 1;
    }

    unsigned baseline[2] = {0, 0};
};

TEST_F(DebuggerTest, ShapesLiveUntilTheFirstUpdateThatStartsBelowZero)
{
    // Each row is a duration and the shapes per area after each of three frames. A duration of 0
    // lives through one drawn frame and is gone after the second; -0.5 is gone after the first;
    // 3600 stays for all three.
    const struct
    {
        float duration;
        // Shapes in each area's scene after each of three drawn frames.
        std::vector<int> after;
    } cases[] = {{0.0f, {1, 0, 0}}, {-0.5f, {0, 0, 0}}, {3600.0f, {1, 1, 1}}};
    for (const auto& c : cases) {
        // One sphere per case. The expiring rows come first, so each case starts with empty
        // counts, and the long-lived sphere of the last row never meets a later case.
        orvo::Debug().DrawSphere({glm::vec3(0.0f), 0.5f}, tesk::Color3f(0, 1, 0), c.duration);
        for (int area = 0; area < 2; ++area)
            EXPECT_EQ(Shapes(area), 1) << "duration " << c.duration << " area " << area;
        for (size_t frame = 0; frame < c.after.size(); ++frame) {
            ASSERT_TRUE(DrawFrame());
            for (int area = 0; area < 2; ++area)
                EXPECT_EQ(Shapes(area), c.after[frame])
                    << "duration " << c.duration << " frame " << frame + 1 << " area " << area;
        }
    }
}

TEST_F(DebuggerTest, ShapesGetTheirStylesAndOnlyTheExpiredOneGoes)
{
    orvo::Debug().DrawSphere({glm::vec3(1.0f, 2.0f, 3.0f), 0.25f}, tesk::Color3f(1, 0, 0), 0.0f);
    orvo::Debug().DrawBox(geom::TAabb<3, float>(glm::vec3(0.0f), glm::vec3(2.0f, 4.0f, 6.0f)), tesk::Color3f(0, 1, 0),
                          3600.0f);
    orvo::Debug().DrawLines({{glm::vec3(0), glm::vec3(1, 0, 0)}, {glm::vec3(0), glm::vec3(0, 1, 0)},
                             {glm::vec3(0), glm::vec3(0, 0, 1)}},
                            tesk::Color3f(0, 0, 1), 3600.0f);
    for (int area = 0; area < 2; ++area) {
        ASSERT_EQ(Shapes(area), 3) << area;
        const auto& instances = Scene(area).GetInstances();
        // The three newest instances are the last three of the scene, in the order the shapes were
        // drawn.
        const auto& sphere = instances[instances.size() - 3];
        const auto& box = instances[instances.size() - 2];
        const auto& lines = instances[instances.size() - 1];
        EXPECT_EQ(sphere.layer, 0);
        ASSERT_NE(std::dynamic_pointer_cast<orvo::draw::GeometryRenderer>(sphere.renderer), nullptr);
        const auto sphereStyle = std::dynamic_pointer_cast<orvo::draw::GeometryStyle>(sphere.style);
        ASSERT_NE(sphereStyle, nullptr);
        // A sphere is the unit geometry scaled by its radius on all three axes and moved to its
        // centre.
        EXPECT_EQ(sphereStyle->transform.GetScaling(), glm::vec3(0.25f));
        EXPECT_EQ(sphereStyle->transform.GetPosition(), glm::vec3(1, 2, 3));
        const auto boxStyle = std::dynamic_pointer_cast<orvo::draw::GeometryStyle>(box.style);
        ASSERT_NE(boxStyle, nullptr);
        // A box is scaled by max minus min and moved to its centre: (0,0,0) to (2,4,6) gives scale
        // (2,4,6) and position (1,2,3).
        EXPECT_EQ(boxStyle->transform.GetScaling(), glm::vec3(2, 4, 6));
        EXPECT_EQ(boxStyle->transform.GetPosition(), glm::vec3(1, 2, 3));
        EXPECT_EQ(boxStyle->renderMode, orvo::draw::GeometryStyle::Wires);
        EXPECT_EQ(boxStyle->wireColor, tesk::Color3f(0, 1, 0));
        EXPECT_NE(std::dynamic_pointer_cast<orvo::draw::LineFieldRenderer>(lines.renderer), nullptr);
        const auto lineStyle = std::dynamic_pointer_cast<orvo::draw::LineFieldStyle>(lines.style);
        ASSERT_NE(lineStyle, nullptr);
        EXPECT_EQ(lineStyle->color, tesk::Color3f(0, 0, 1));
    }
    // The sphere's frame, then the frame that removes it alone.
    ASSERT_TRUE(DrawFrame());
    // After the second frame the duration-0 sphere is gone, while the box and the lines remain.
    ASSERT_TRUE(DrawFrame());
    for (int area = 0; area < 2; ++area) {
        ASSERT_EQ(Shapes(area), 2) << area;
        const auto& instances = Scene(area).GetInstances();
        // The box is now second to last, with the lines still behind it, so removing the sphere
        // kept the order of the others.
        const auto boxStyle = std::dynamic_pointer_cast<orvo::draw::GeometryStyle>(instances[instances.size() - 2].style);
        ASSERT_NE(boxStyle, nullptr);
        EXPECT_EQ(boxStyle->transform.GetScaling(), glm::vec3(2, 4, 6));
    }
}

TEST_F(DebuggerTest, NegativeRadiiAndInvertedBoxesBecomeNegativeScales)
{
    geom::TAabb<3, float> inverted;
    inverted.min = glm::vec3(2.0f, 4.0f, 6.0f);
    inverted.max = glm::vec3(0.0f);
    // The sizes are taken as given. The sphere's scale becomes -1.5, and the box's becomes (0,0,0)
    // - (2,4,6) = (-2,-4,-6), with its centre still (1,2,3).
    orvo::Debug().DrawSphere({glm::vec3(1.0f), -1.5f}, tesk::Color3f(1, 0, 0), 3600.0f);
    orvo::Debug().DrawBox(inverted, tesk::Color3f(1, 0, 0), 3600.0f);
    // An empty line list still adds an instance, so three shapes are counted.
    orvo::Debug().DrawLines({}, tesk::Color3f(1, 0, 0), 3600.0f);
    ASSERT_EQ(Shapes(0), 3);
    const auto& instances = Scene(0).GetInstances();
    const auto sphere = std::dynamic_pointer_cast<orvo::draw::GeometryStyle>(instances[instances.size() - 3].style);
    const auto box = std::dynamic_pointer_cast<orvo::draw::GeometryStyle>(instances[instances.size() - 2].style);
    ASSERT_TRUE(sphere && box);
    EXPECT_EQ(sphere->transform.GetScaling(), glm::vec3(-1.5f));
    EXPECT_EQ(box->transform.GetScaling(), glm::vec3(-2.0f, -4.0f, -6.0f));
    EXPECT_EQ(box->transform.GetPosition(), glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(DrawFrame());
}

TEST_F(DebuggerTest, WireBoxCornersAreLitWhereTheCameraProjectsThem)
{
    const glm::ivec3 green(0, 255, 0);
    orvo::Debug().DrawBox(geom::TAabb<3, float>(glm::vec3(-0.5f), glm::vec3(0.5f)), tesk::Color3f(0, 1, 0), 3600.0f);
    ASSERT_TRUE(DrawFrame());
    ASSERT_TRUE(DrawFrame());
    const Capture frame = CaptureFrame("debugger_box");
    int checked = 0;
    for (int area = 0; area < 2; ++area) {
        const orvo::draw::ProjectionParams params = Scene(area).GetProjectionParams();
        for (int corner = 0; corner < 8; ++corner) {
            // The corner's bits choose its sides: bit 0 for x, bit 1 for y and bit 2 for z. Corner
            // 5 (binary 101) is (0.5, -0.5, 0.5).
            const glm::vec3 point((corner & 1) ? 0.5f : -0.5f, (corner & 2) ? 0.5f : -0.5f, (corner & 4) ? 0.5f : -0.5f);
            // The projection gives a pixel relative to the area. Adding the area's left and top
            // turns it into a window pixel, truncated to whole pixels.
            const glm::vec2 pixel = params.ClipToScreenRelative(params.ProjectPoint(point));
            const glm::ivec2 window(params.left + static_cast<int>(pixel.x), params.top + static_cast<int>(pixel.y));
            // A corner that projects outside its own area can't be lit there, so it is not
            // checked.
            if (window.x < params.left || window.x >= params.right || window.y < params.top || window.y >= params.bottom)
                continue;
            ++checked;
            EXPECT_TRUE(frame.Near(window, green, 1, 8))
                << "area " << area << " corner " << corner << " at " << window.x << ", " << window.y;
        }
    }
    // At least 8 of the 16 corners in both areas must have been checked, so the test can't pass on
    // an empty view.
    EXPECT_GE(checked, 8);
}

TEST_F(DebuggerTest, RecreatedGadgetShowsEveryLiveShapeAndTheOtherAreaKeepsItsOwn)
{
    orvo::Debug().DrawSphere({glm::vec3(0.0f), 1.0f}, tesk::Color3f(1, 0, 0), 3600.0f);
    orvo::Debug().DrawLines({{glm::vec3(0), glm::vec3(1)}}, tesk::Color3f(0, 0, 1), 3600.0f);
    ASSERT_TRUE(DrawFrame());
    ASSERT_EQ(Shapes(0), 2);
    ASSERT_EQ(Shapes(1), 2);

    // Removing the gadget takes its instances out of this area's scene at once; the debugger
    // itself keeps the shapes.
    Areas()[0]->gadgetManager->Remove(DEBUGGER_ID);
    EXPECT_EQ(Shapes(0), 0);
    // A shape drawn while the area has no debugger gadget.
    orvo::Debug().DrawBox(geom::TAabb<3, float>(glm::vec3(0.0f), glm::vec3(1.0f)), tesk::Color3f(0, 1, 0), 3600.0f);
    EXPECT_EQ(Shapes(0), 0);
    EXPECT_EQ(Shapes(1), 3);
    // The new gadget is filled at once from the debugger's live shapes, including the box drawn
    // while the area had none.
    ASSERT_NE(Areas()[0]->gadgetManager->Create(DEBUGGER_ID), nullptr);
    EXPECT_EQ(Shapes(0), 3);
    EXPECT_EQ(Shapes(1), 3);
    ASSERT_TRUE(DrawFrame());
    EXPECT_EQ(Shapes(0), 3);
    EXPECT_EQ(Shapes(1), 3);
}

TEST_F(DebuggerTest, TextsArePrintedWhereTheTextRendererPutsThemByHand)
{
    const tesk::Color4b yellow(255, 255, 0, 255);
    const glm::vec3 world(0.25f, 0.5f, 0.0f);
    // The hand-printed screen text at y 580 stands for the debugger's y 20 against an area height
    // of 600 (600 - 20 = 580); this assertion pins that height.
    ASSERT_EQ(Scene(0).GetProjectionParams().height, 600.0f);

    ASSERT_TRUE(DrawFrame());
    const Capture plain = CaptureFrame("debugger_plain");
    orvo::Debug().Print("SCREEN", glm::vec2(10.0f, 20.0f), yellow, 0.0f);
    orvo::Debug().Print("WORLD", world, yellow, 0.0f);
    ASSERT_TRUE(DrawFrame());
    const Capture printed = CaptureFrame("debugger_texts");
    ASSERT_TRUE(DrawFrame());
    const Capture gone = CaptureFrame("debugger_gone");
    // The frame after the printed one must match the plain frame byte for byte.
    EXPECT_TRUE(gone.rgb == plain.rgb) << "the texts outlive their one frame";
    EXPECT_FALSE(printed.rgb == plain.rgb) << "nothing printed";

    // The same texts queued by hand at the predicted positions, in both areas.
    orvo::draw::TextRenderer* text = State().viewControl->renderSystem->GetTextRenderer();
    for (int area = 0; area < 2; ++area) {
        const orvo::draw::ProjectionParams params = Scene(area).GetProjectionParams();
        // The world point is projected with the area's own camera and truncated, as in the wire
        // box test.
        const glm::vec2 pixel = params.ClipToScreenRelative(params.ProjectPoint(world));
        text->SetSceneContext(Areas()[area]->gadgetManager->scene);
        text->SetAlignment(orvo::draw::TextAlignment::LeftBaseline);
        text->SetColor(yellow);
        text->Print(glm::ivec2(10, 580), "SCREEN");
        text->Print(glm::ivec2(static_cast<int>(pixel.x), static_cast<int>(pixel.y)), "WORLD");
    }
    text->SetSceneContext(nullptr);
    ASSERT_TRUE(DrawFrame());
    const Capture byHand = CaptureFrame("debugger_by_hand");
    // The debugger's texts and the hand-queued ones must give the very same pixels.
    EXPECT_TRUE(byHand.rgb == printed.rgb);
}

TEST_F(DebuggerTest, NoGadgetRemainsAfterRemoveAllResources)
{
    orvo::Debug().DrawSphere({glm::vec3(0.0f), 1.0f}, tesk::Color3f(1, 0, 0), 3600.0f);
    orvo::Debug().Print("held", glm::vec2(10.0f, 20.0f), tesk::Color4b(255, 255, 0, 255), 3600.0f);
    // A gadget someone still holds after its debugger is gone prints nothing.
    const std::shared_ptr<orvo::Gadget> held = Areas()[0]->gadgetManager->gadgets.at(DEBUGGER_ID).gadget;
    orvo::RemoveAllResources();
    for (int area = 0; area < 2; ++area) {
        EXPECT_FALSE(Areas()[area]->gadgetManager->Contains(DEBUGGER_ID)) << area;
        // At most zero rather than exactly zero, because removing all resources may also take
        // other instances from a scene and leave fewer than the baseline.
        EXPECT_LE(Shapes(area), 0) << area;
    }
    EXPECT_THROW(orvo::Debug(), std::runtime_error);
    EXPECT_TRUE(DrawFrame());
    orvo::draw::TextRenderer* text = State().viewControl->renderSystem->GetTextRenderer();
    text->SetSceneContext(Areas()[0]->gadgetManager->scene);
    // The held gadget renders its texts after its debugger is gone; the test passes if this call
    // returns.
    held->RenderTexts(*text);
    text->SetSceneContext(nullptr);
}

} // namespace
