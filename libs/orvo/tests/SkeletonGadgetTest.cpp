// The skeleton module in a started framework: the posing modes as the panel
// offers them, the looping time, the pose that reaches each view area's
// renderer (read back from the drawn stick figure at the bones' projected
// midpoints), focusing, and the state body against an independent decoder.
#include "ModuleTestUtil.h"

#include <orvo/core/Camera.h>
#include <orvo/modules/SkeletonResource.h>

#include <orvo_draw/renderers/SkeletonRenderer.h>

#include <tesk/core/Bone.h>
#include <tesk/core/Skeleton.h>
#include <tesk/core/SkeletonAction.h>
#include <tesk/core/SkeletonPose.h>

#include <CEGUI/CEGUI.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using orvo::modules::SkeletonGadget;
using orvo::modules::SkeletonResource;

const glm::u8vec3 ORANGE(240, 120, 20);

// A chain up, right, down-right in z = 0: flat in z.
tesk::Skeleton Chain()
{
    tesk::Skeleton skeleton;
    skeleton.AddBoneToRoot("a", glm::vec3(-0.8f, 0.4f, 0.0f));
    skeleton.AddBone("b", "a", glm::vec3(0.3f, 0.6f, 0.0f));
    skeleton.AddBone("c", "b", glm::vec3(0.9f, -0.5f, 0.0f));
    return skeleton;
}

// Two seconds: the root stands at A at 0 s and from 1.9 s, at B from 0.1 s to 1.9 s.
const glm::vec3 AT_A(0.0f), AT_B(-0.9f, -0.6f, 0.0f);

tesk::SkeletonAction Plateau(float duration = 2.0f)
{
    tesk::SkeletonAction action;
    action.rootPositionKeys = tesk::Interpolator<glm::vec3>(std::vector<std::pair<float, glm::vec3>>{
        {0.0f, AT_A}, {0.05f * duration, AT_B}, {0.95f * duration, AT_B}, {duration, AT_A}});
    return action;
}

struct Capture
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    bool OrangeNear(const glm::vec2& p) const
    {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int x = static_cast<int>(p.x) + dx, y = static_cast<int>(p.y) + dy;
                if (x < 0 || y < 0 || x >= width || y >= height)
                    continue;
                const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
                if (std::abs(rgb[i] - ORANGE.r) <= 3 && std::abs(rgb[i + 1] - ORANGE.g) <= 3 &&
                    std::abs(rgb[i + 2] - ORANGE.b) <= 3)
                    return true;
            }
        return false;
    }
};

Capture Grab(const std::string& name)
{
    // Two frames: the change, then one drawn after it.
    orvo::Update();
    orvo::Update();
    const std::string png = orvo_test::CaptureWindow("SkeletonGadgetTest_" + name);
    Capture capture;
    std::istringstream(orvo_test::Trimmed(kbr_test::RunCommand("identify -format '%w %h' " + png))) >>
        capture.width >> capture.height;
    kbr_test::RunCommand("convert " + png + " -depth 8 rgb:" + png + ".rgb");
    std::ifstream file(png + ".rgb", std::ios::binary);
    capture.rgb.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (capture.rgb.size() != static_cast<size_t>(capture.width) * static_cast<size_t>(capture.height) * 3)
        capture.width = capture.height = 0;
    return capture;
}

// Updated before the gadgets in every frame: takes back what the frame is
// about to add to a looping gadget's time, which so stays where the test put
// it however long the frames take.
class TimeHolder : public orvo::Resource
{
public:
    explicit TimeHolder(std::shared_ptr<SkeletonGadget> gadget)
        : orvo::Resource(orvo::ResourceId("time holder", "test")), m_gadget(std::move(gadget))
    {
    }
    void Update(float dt) override { m_gadget->animationTime -= dt; }
    std::shared_ptr<orvo::Gadget> CreateGadget() override { return nullptr; }

private:
    std::shared_ptr<SkeletonGadget> m_gadget;
};

// Reaches the state body's reader and writer.
class OpenGadget : public SkeletonGadget
{
public:
    using SkeletonGadget::SkeletonGadget;
    bool Read(std::istream& stream) { return ReadFromStream(stream); }
    void Write(std::ostream& stream) const { WriteToStream(stream); }
};

class OpenSkeleton : public SkeletonResource
{
public:
    OpenSkeleton(const std::string& name, const tesk::Skeleton& skeleton)
        : SkeletonResource(orvo::ResourceId(name, "SkeletonResource"), skeleton)
    {
    }

protected:
    std::shared_ptr<orvo::Gadget> CreateGadget() override { return std::make_shared<OpenGadget>(this); }
};

class SkeletonGadgetTest : public orvo_test::ModuleTest
{
protected:
    void Start(int areaCount)
    {
        StartWithAreas(areaCount);
        for (uint8_t area = 0; area < areaCount; ++area) {
            orvo::SetSidebarVisible(area, false);
            orvo::SetAxesVisible(area, false);
        }
    }

    // The resource's gadget in an area, drawn as an unlit orange stick figure.
    std::shared_ptr<SkeletonGadget> Show(const SkeletonResource& resource, size_t area)
    {
        if (!areas[area]->gadgetManager->Contains(resource.id))
            areas[area]->gadgetManager->Create(resource.id);
        auto gadget = GadgetOf<SkeletonGadget>(resource.id, area);
        if (gadget) {
            gadget->style->renderMode = orvo::draw::SkeletonStyle::Stickman;
            gadget->style->showJoints = false;
            gadget->style->material.color = tesk::Color3f(tesk::Color3b(ORANGE.r, ORANGE.g, ORANGE.b));
            gadget->style->material.useLighting = false;
        }
        return gadget;
    }

    // Whether the area shows the skeleton in that pose: every bone's
    // projected midpoint is orange. Midpoints of the pose expected not to
    // show must all be clear.
    static int OrangeMidpoints(const Capture& capture, const SkeletonGadget& gadget, const tesk::SkeletonPose& pose)
    {
        tesk::Skeleton posed = gadget.skeleton->GetSkeleton();
        posed.ApplyPose(pose, false);
        const orvo::draw::ProjectionParams params = gadget.GetProjectionParams();
        int count = 0;
        for (const tesk::Bone* bone : posed.GetAllBones()) {
            const glm::vec3 middle = 0.5f * (bone->GetHead() + bone->GetTail());
            count += capture.OrangeNear(params.ClipToScreenAbsolute(params.ProjectPoint(middle))) ? 1 : 0;
        }
        return count;
    }

    static tesk::SkeletonPose ActionPose(const SkeletonResource& resource, float time)
    {
        tesk::SkeletonPose pose = resource.GetRestPose();
        resource.GetAction()->AdjustPoseToTime(time, resource.GetSkeleton(), &pose);
        return pose;
    }

    static tesk::SkeletonPose Moved(const SkeletonResource& resource, const glm::vec3& offset)
    {
        tesk::SkeletonPose pose = resource.GetRestPose();
        pose.rootTransform.SetPosition(pose.rootTransform.GetPosition() + offset);
        return pose;
    }

    static std::vector<std::string> Items(zelm::Combobox* combo)
    {
        std::vector<std::string> items;
        for (size_t i = 0; combo != nullptr && i < combo->getItemCount(); ++i)
            items.emplace_back(combo->getListboxItemFromIndex(i)->getText().c_str());
        return items;
    }
};

} // namespace

TEST_F(SkeletonGadgetTest, PosingModesOfferedWithAndWithoutAnActionAndTheLoopingTime)
{
    Start(1);
    const auto still = orvo::modules::AddSkeleton("still", Chain());
    const auto tooShort = orvo::modules::AddSkeleton("short", Chain(), Plateau(1e-8f));
    const auto moving = orvo::modules::AddSkeleton("moving", Chain(), Plateau());
    const auto tiny = orvo::modules::AddSkeleton("tiny", Chain(), Plateau(1e-6f));
    EXPECT_EQ(still->id.type, "SkeletonResource");
    EXPECT_EQ(still->GetAction(), nullptr);
    EXPECT_EQ(tooShort->GetAction(), nullptr);
    ASSERT_NE(moving->GetAction(), nullptr);
    EXPECT_EQ(moving->GetAction()->GetDuration(), 2.0f);
    ASSERT_NE(tiny->GetAction(), nullptr);

    struct Offer
    {
        std::shared_ptr<SkeletonResource> resource;
        std::vector<std::string> items;
        bool slider;
    };
    for (const Offer& offer : std::vector<Offer>{
             {still, {"Rest Pose", "Realtime"}, false},
             {tooShort, {"Rest Pose", "Realtime"}, false},
             {moving, {"Rest Pose", "Realtime", "Action Manual", "Action Auto"}, true}}) {
        SCOPED_TRACE(offer.resource->id.name);
        const orvo::GuiStylingPanel& panel = Select(offer.resource->id);
        EXPECT_EQ(Items(Combo(panel, "Posing Options")), offer.items);
        EXPECT_EQ(Row(panel, "Animation Time") != nullptr, offer.slider);
        EXPECT_EQ(Items(Combo(panel, "Render Mode")),
                  (std::vector<std::string>{"Octahedron", "Wired Octahedron", "Stickman"}));
        for (const char* row : {"Show Joints", "Enable Lighting", "Show Basis"})
            EXPECT_NE(Row(panel, row), nullptr) << row;
    }

    // The looping mode wraps the time into (0, d]; the last rows run 10^9
    // subtractions a frame and then never end when the time is wrapped by
    // subtracting the duration.
    struct Wrap
    {
        std::shared_ptr<SkeletonResource> resource;
        float start, dt, expected;
    };
    const float d = 1e-6f;
    for (const Wrap& wrap : std::vector<Wrap>{{moving, 0.0f, 2.5f, 0.5f},
                                              {moving, 0.0f, 2.0f, 2.0f},
                                              {moving, 0.0f, 4.0f, 2.0f},
                                              {moving, 2.0f, 0.5f, 0.5f},
                                              {moving, 1.5f, 0.25f, 1.75f},
                                              {tiny, 0.0f, 1000.0f, std::fmod(1000.0f, d)},
                                              {tiny, 0.0f, 1000.0f + d, std::fmod(1000.0f + d, d)}}) {
        SCOPED_TRACE(std::to_string(wrap.start) + " + " + std::to_string(wrap.dt));
        auto gadget = GadgetOf<SkeletonGadget>(wrap.resource->id);
        if (!gadget)
            gadget = Show(*wrap.resource, 0);
        ASSERT_NE(gadget, nullptr);
        gadget->posingMode = SkeletonGadget::ActionAuto;
        gadget->animationTime = wrap.start;
        gadget->Update(wrap.dt);
        const float expected = wrap.expected == 0.0f ? wrap.resource->GetAction()->GetDuration() : wrap.expected;
        EXPECT_FLOAT_EQ(gadget->animationTime, expected);
        EXPECT_GT(gadget->animationTime, 0.0f);
        EXPECT_LE(gadget->animationTime, wrap.resource->GetAction()->GetDuration());
    }
}

TEST_F(SkeletonGadgetTest, EachModeHandsItsPoseToTheRendererOfItsOwnViewArea)
{
    Start(2);
    const auto resource = orvo::modules::AddSkeleton("walker", Chain(), Plateau());
    const auto left = Show(*resource, 0);
    const auto right = Show(*resource, 1);
    ASSERT_TRUE(left && right);
    const tesk::SkeletonPose rest = resource->GetRestPose();
    const tesk::SkeletonPose plateau = ActionPose(*resource, 1.0f);
    const tesk::SkeletonPose applied = Moved(*resource, glm::vec3(0.0f, 0.6f, 0.0f));
    auto shows = [&](const Capture& capture, const SkeletonGadget& gadget, const tesk::SkeletonPose& pose) {
        return OrangeMidpoints(capture, gadget, pose);
    };

    {
        Capture capture = Grab("rest");
        ASSERT_GT(capture.width, 0);
        EXPECT_EQ(shows(capture, *left, rest), 3);
        EXPECT_EQ(shows(capture, *left, plateau), 0);
        EXPECT_EQ(shows(capture, *left, applied), 0);
    }

    // Realtime follows SetPose in the areas in that mode only.
    left->posingMode = SkeletonGadget::Realtime;
    resource->SetPose(applied);
    {
        Capture capture = Grab("realtime_left");
        EXPECT_EQ(shows(capture, *left, applied), 3);
        EXPECT_EQ(shows(capture, *right, rest), 3);
        EXPECT_EQ(shows(capture, *right, applied), 0);
    }

    // The looping mode shows the action at the wrapped time: 2.5 s is 0.5 s
    // (on the plateau), not the end of the action (back at rest). The frames
    // that follow would advance it by their time, which the captures before
    // make long on a loaded machine: it is held.
    right->posingMode = SkeletonGadget::ActionAuto;
    right->Update(2.5f);
    {
        orvo::AddResource(std::make_shared<TimeHolder>(right));
        Capture capture = Grab("auto_right");
        orvo::RemoveResourcesWithPrefix("time holder");
        EXPECT_EQ(shows(capture, *right, plateau), 3);
        EXPECT_EQ(shows(capture, *right, rest), 0);
        EXPECT_EQ(shows(capture, *left, applied), 3);
    }

    // Through the panel: "Rest Pose" shows the rest pose at once; "Action
    // Manual" keeps the picture until the slider moves, then shows the action
    // at the slider's time.
    const orvo::GuiStylingPanel& panel = Select(resource->id, 1);
    Choose(panel, "Posing Options", SkeletonGadget::RestPose);
    EXPECT_EQ(right->posingMode, SkeletonGadget::RestPose);
    EXPECT_EQ(shows(Grab("rest_right"), *right, rest), 3);
    resource->SetPose(applied);
    right->renderer->SetPose(applied);
    Choose(panel, "Posing Options", SkeletonGadget::ActionManual);
    EXPECT_EQ(shows(Grab("manual_kept"), *right, applied), 3);
    EXPECT_GT(ShownHeight(panel, "Animation Time"), 0.0f);
    auto* slider = static_cast<CEGUI::Slider*>(Control(panel, "Animation Time"));
    ASSERT_NE(slider, nullptr);
    slider->setCurrentValue(1.2f);
    EXPECT_FLOAT_EQ(right->animationTime, 1.2f);
    {
        Capture capture = Grab("manual_moved");
        EXPECT_EQ(shows(capture, *right, ActionPose(*resource, 1.2f)), 3);
        EXPECT_EQ(shows(capture, *right, applied), 0);
    }
    Choose(panel, "Posing Options", SkeletonGadget::Realtime);
    EXPECT_EQ(ShownHeight(panel, "Animation Time"), 0.0f);
}

TEST_F(SkeletonGadgetTest, OnlyABoxWithDepthOnEveryAxisCanBeFocused)
{
    Start(1);
    tesk::Skeleton deep = Chain();
    deep.AddBone("d", "c", glm::vec3(0.0f, 0.0f, 0.7f));
    // Without bones the box is the root position alone. (Bones' tails carry
    // rounding of their rotations, so a bone chain is seldom exactly flat.)
    tesk::Skeleton point;
    ASSERT_EQ(tesk::GetAabb3(point).max, tesk::GetAabb3(point).min);
    const auto flat = orvo::modules::AddSkeleton("flat", point);
    const auto solid = orvo::modules::AddSkeleton("solid", deep);
    const geom::TAabb<3, float> box = tesk::GetAabb3(deep);

    glm::vec3 target(7.0f), position(8.0f);
    EXPECT_FALSE(Show(*flat, 0)->FocusCamera(target, position));
    EXPECT_EQ(target, glm::vec3(7.0f));
    EXPECT_EQ(position, glm::vec3(8.0f));
    EXPECT_TRUE(Show(*solid, 0)->FocusCamera(target, position));
    EXPECT_EQ(target, 0.5f * (box.min + box.max));
    EXPECT_EQ(position, target + (box.max - box.min));
}

TEST_F(SkeletonGadgetTest, StateBodyDecodedIndependentlyAndReadBack)
{
    Start(1);
    const auto resource = orvo::modules::AddSkeleton("stored", Chain(), Plateau());
    const auto gadget = Show(*resource, 0);
    ASSERT_NE(gadget, nullptr);
    gadget->style->renderMode = orvo::draw::SkeletonStyle::WiredOctahedron;
    gadget->style->showBasis = true;
    gadget->style->material.shininess = 96.0f;
    gadget->animationTime = 1.25f;
    gadget->posingMode = SkeletonGadget::ActionManual;
    ASSERT_TRUE(gadget->SaveState());
    const std::string path = StateFile("SkeletonResource", 0);
    const std::string body = FileBytes(path);
    ASSERT_EQ(body.size(), 99u);

    const std::string decoded = kbr_test::RunCommand("/usr/bin/python3 '" + std::string(ORVO_SOURCE_DIR) +
                                                     "/libs/orvo/tests/state_body.py' skeleton '" + path + "' 2>&1");
    std::map<std::string, std::string> fields;
    std::istringstream lines(decoded);
    for (std::string line; std::getline(lines, line);)
        fields[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
    EXPECT_EQ(fields["gadget_version"], "0") << decoded;
    EXPECT_EQ(fields["skeleton_style_version"], "1");
    EXPECT_EQ(fields["material_shininess"], "96.0");
    EXPECT_EQ(fields["material_lighting"], "0");
    EXPECT_EQ(fields["show_basis"], "1");
    EXPECT_EQ(fields["show_joints"], "0");
    EXPECT_EQ(fields["render_mode"], "1");
    EXPECT_EQ(fields["section_version"], "0");
    EXPECT_EQ(fields["animation_time"], "1.25");
    EXPECT_EQ(fields["posing_mode"], "1");

    // A later gadget of another skeleton reads the file: the action modes
    // need an action, so one without shows the rest pose.
    struct Read
    {
        const char* name;
        std::string body;
        bool withAction;
        bool result;
        int mode;
        float time;
        uint32_t renderMode;
    };
    std::string badSection = body;
    badSection[87] = 1;
    std::string mode2 = body;
    mode2[95] = 2;
    std::string mode0 = body;
    mode0[95] = 0;
    std::string mode9 = body;
    mode9[95] = 9;
    const std::vector<Read> reads = {
        {"as written", body, true, true, 1, 1.25f, 1},
        {"action mode without action", mode2, false, true, 0, 1.25f, 1},
        {"unknown mode", mode9, true, true, 0, 1.25f, 1},
        {"bad section version keeps the style", badSection, true, false, 0, 0.0f, 1},
        {"cut in the time", body.substr(0, 93), true, false, 0, 0.0f, 1},
        {"bad first word", std::string("\1") + body.substr(1), true, false, 0, 0.0f, 0},
    };
    int n = 0;
    for (const Read& read : reads) {
        SCOPED_TRACE(read.name);
        std::ofstream(path, std::ios::binary) << read.body;
        const auto other = read.withAction
                               ? orvo::modules::AddSkeleton("reader" + std::to_string(n++), Chain(), Plateau())
                               : orvo::modules::AddSkeleton("reader" + std::to_string(n++), Chain());
        areas[0]->gadgetManager->Create(other->id);
        const auto reader = GadgetOf<SkeletonGadget>(other->id);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->posingMode, read.mode);
        EXPECT_EQ(reader->animationTime, read.time);
        EXPECT_EQ(static_cast<uint32_t>(reader->style->renderMode), read.renderMode);
    }
}

// Reading mode 0 hands the rest pose to the renderer at once, replacing
// whatever it showed.
TEST_F(SkeletonGadgetTest, ReadingTheRestModeShowsTheRestPose)
{
    Start(1);
    auto resource = std::make_shared<OpenSkeleton>("open", Chain());
    orvo::AddResource(resource);
    const auto gadget = std::dynamic_pointer_cast<OpenGadget>(Show(*resource, 0));
    ASSERT_NE(gadget, nullptr);
    gadget->posingMode = SkeletonGadget::Realtime;
    std::ostringstream written;
    gadget->Write(written);
    const tesk::SkeletonPose moved = Moved(*resource, glm::vec3(0.0f, 0.6f, 0.0f));
    resource->SetPose(moved);
    EXPECT_EQ(OrangeMidpoints(Grab("moved_before_read"), *gadget, moved), 3);

    std::string body = written.str();
    ASSERT_EQ(body.size(), 99u);
    std::istringstream realtime(body);
    EXPECT_TRUE(gadget->Read(realtime));
    EXPECT_EQ(OrangeMidpoints(Grab("realtime_read"), *gadget, moved), 3);
    body[95] = 0;
    std::istringstream rest(body);
    EXPECT_TRUE(gadget->Read(rest));
    EXPECT_EQ(gadget->posingMode, SkeletonGadget::RestPose);
    const Capture capture = Grab("rest_read");
    EXPECT_EQ(OrangeMidpoints(capture, *gadget, resource->GetRestPose()), 3);
    EXPECT_EQ(OrangeMidpoints(capture, *gadget, moved), 0);
}
