#include <orvo/modules/SkeletonResource.h>

#include <orvo/gui/GuiGenerator.h>
#include <orvo/modules/ModuleFactory.h>

#include <orvo_draw/renderers/SkeletonRenderer.h>

#include <tesk/core/SkeletonAction.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace orvo::modules {

namespace {

// Shorter actions are dropped by AddSkeleton: 2^-23, single precision's epsilon.
constexpr float SHORTEST_ACTION = 1.1920929e-7f;

template <typename T>
bool ReadWhole(std::istream& stream, T& value)
{
    char bytes[sizeof(T)];
    if (!stream.read(bytes, sizeof(bytes)))
        return false;
    std::memcpy(&value, bytes, sizeof(T));
    return true;
}

template <typename T>
void WriteRaw(std::ostream& stream, const T& value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    stream.write(bytes, sizeof(bytes));
}

} // namespace

SkeletonResource::SkeletonResource(const std::string& name, const tesk::Skeleton& skeleton)
    : SkeletonResource(ResourceId(name, "SkeletonResource"), skeleton)
{
}

SkeletonResource::SkeletonResource(const std::string& name, const tesk::Skeleton& skeleton,
                                   const tesk::SkeletonAction& action)
    : SkeletonResource(name, skeleton)
{
    m_action = std::make_unique<tesk::SkeletonAction>(action);
}

SkeletonResource::SkeletonResource(const ResourceId& id_, const tesk::Skeleton& skeleton)
    : Resource(id_), m_aabb(tesk::GetAabb3(skeleton)), m_restPose(skeleton.GetCurrentPose()), m_pose(m_restPose),
      m_skeleton(skeleton)
{
}

SkeletonResource::SkeletonResource(SkeletonResource&& other) noexcept
    : Resource(other), m_aabb(other.m_aabb), m_restPose(std::move(other.m_restPose)),
      m_pose(std::move(other.m_pose)), m_skeleton(other.m_skeleton), m_action(std::move(other.m_action))
{
}

SkeletonResource::~SkeletonResource() = default;

void SkeletonResource::SetPose(const tesk::SkeletonPose& pose)
{
    m_pose = pose;
}

const tesk::SkeletonPose& SkeletonResource::GetPose() const { return m_pose; }
const tesk::SkeletonPose& SkeletonResource::GetRestPose() const { return m_restPose; }
const tesk::SkeletonAction* SkeletonResource::GetAction() const { return m_action.get(); }
const tesk::Skeleton& SkeletonResource::GetSkeleton() const { return m_skeleton; }
const geom::TAabb<3, float>& SkeletonResource::GetAabb() const { return m_aabb; }

std::shared_ptr<Gadget> SkeletonResource::CreateGadget()
{
    return std::make_shared<SkeletonGadget>(this);
}

std::shared_ptr<SkeletonResource> AddSkeleton(const std::string& name, const tesk::Skeleton& skeleton)
{
    return MakeResource<SkeletonResource>(name, skeleton);
}

std::shared_ptr<SkeletonResource> AddSkeleton(const std::string& name, const tesk::Skeleton& skeleton,
                                              const tesk::SkeletonAction& action)
{
    // The looping mode wraps the time by the duration; a shorter one is no animation.
    if (!(action.GetDuration() >= SHORTEST_ACTION))
        return AddSkeleton(name, skeleton);
    return MakeResource<SkeletonResource>(name, skeleton, action);
}

SkeletonGadget::SkeletonGadget(const SkeletonResource* resource_)
    : Gadget(resource_), skeleton(resource_),
      renderer(std::make_shared<draw::SkeletonRenderer>(resource_->GetSkeleton())),
      style(std::make_shared<draw::SkeletonStyle>())
{
}

SkeletonGadget::~SkeletonGadget() = default;

void SkeletonGadget::Initialize()
{
    LoadState();
    initialized = true;
    AddRenderer(renderer, style, 0);
}

void SkeletonGadget::GenerateGui(GuiGenerator& generator)
{
    Gadget::GenerateGui(generator);
    draw::SkeletonStyle* s = style.get();
    // The style's render mode is a 32-bit field of its own type; the list
    // speaks int, so its handler stores the value.
    generator.AddDroplist("Render Mode")
        ->AddItems({{"Octahedron", 0}, {"Wired Octahedron", 1}, {"Stickman", 2}})
        ->Set(static_cast<int>(s->renderMode))
        ->Subscribe([s](const gui::Droplist* list) {
            s->renderMode = static_cast<draw::SkeletonStyle::RenderMode>(list->Get());
        });
    generator.AddCheckbox("Show Joints")->SetLink(&s->showJoints);
    generator.AddCheckbox("Enable Lighting")->SetLink(&s->material.useLighting);
    generator.AddCheckbox("Show Basis")->SetLink(&s->showBasis);
    generator.AddSeparator();

    const tesk::SkeletonAction* action = skeleton->GetAction();
    gui::Droplist* modes = generator.AddDroplist("Posing Options")->AddItems({{"Rest Pose", RestPose}, {"Realtime", Realtime}});
    if (action != nullptr)
        modes->AddItems({{"Action Manual", ActionManual}, {"Action Auto", ActionAuto}});
    modes->SetLink(&posingMode)->Subscribe([this](const gui::Droplist*) {
        if (posingMode == RestPose)
            ShowRestPose();
    });
    if (action != nullptr) {
        const float duration = action->GetDuration();
        generator.AddSlidingFloat("Animation Time")
            ->SetMinMax(std::min(0.0f, duration), duration)
            ->SetLink(&animationTime)
            ->Subscribe([this](const gui::SlidingFloat*) { ApplyAction(animationTime); })
            ->SetConditionFunc([this] { return posingMode == ActionManual; });
    }
}

void SkeletonGadget::Update(float dt)
{
    if (posingMode == ActionAuto) {
        const tesk::SkeletonAction* action = skeleton->GetAction();
        if (action == nullptr)
            return;
        const float duration = action->GetDuration();
        animationTime += dt;
        // The time wraps into (0, d]: a time at d stays, an exact multiple
        // becomes d. By the remainder, not by subtracting d until the time
        // fits: that runs dt / d times a frame and never ends once the time
        // is so large against d that subtracting it changes nothing.
        if (!(duration > 0.0f))
            animationTime = 0.0f;
        else if (animationTime > duration) {
            animationTime = std::fmod(animationTime, duration);
            if (animationTime == 0.0f)
                animationTime = duration;
        }
        ApplyAction(animationTime);
    } else if (posingMode == Realtime) {
        renderer->SetPose(skeleton->GetPose());
        DrawOnNextUpdate();
    }
}

bool SkeletonGadget::FocusCamera(glm::vec3& target, glm::vec3& position) const
{
    const geom::TAabb<3, float>& box = skeleton->GetAabb();
    const glm::vec3 size = box.max - box.min;
    if (!(size.x > 0.0f && size.y > 0.0f && size.z > 0.0f))
        return false;
    target = 0.5f * (box.min + box.max);
    position = target + size;
    return true;
}

void SkeletonGadget::ApplyAction(float time) const
{
    const tesk::SkeletonAction* action = skeleton->GetAction();
    if (action == nullptr)
        return;
    tesk::SkeletonPose pose = skeleton->GetRestPose();
    action->AdjustPoseToTime(time, skeleton->GetSkeleton(), &pose);
    renderer->SetPose(pose);
    // A new pose is a new picture, also while the framework draws only on change.
    DrawOnNextUpdate();
}

void SkeletonGadget::ShowRestPose() const
{
    renderer->SetPose(skeleton->GetRestPose());
    DrawOnNextUpdate();
}

bool SkeletonGadget::ReadFromStream(std::istream& stream)
{
    if (!ReadStateVersion(stream, 0) || !style->ReadFromStreamQuietly(stream) ||
        !ReadStateVersion(stream, sectionVersion))
        return false;
    float time = 0.0f;
    int32_t mode = RestPose;
    if (!ReadWhole(stream, time) || !ReadWhole(stream, mode))
        return false;
    animationTime = time;
    posingMode = mode;
    // The state file is shared by every skeleton of the view area: a mode
    // that needs an action can reach a skeleton without one, and a value
    // from no mode can come from a damaged file. Both show the rest pose.
    const bool known = mode == RestPose || mode == Realtime ||
                       ((mode == ActionManual || mode == ActionAuto) && skeleton->GetAction() != nullptr);
    if (!known)
        posingMode = RestPose;
    if (posingMode == RestPose)
        ShowRestPose();
    return true;
}

void SkeletonGadget::WriteToStream(std::ostream& stream) const
{
    WriteStateVersion(stream, 0);
    style->WriteToStream(stream);
    WriteStateVersion(stream, sectionVersion);
    WriteRaw(stream, animationTime);
    WriteRaw(stream, posingMode);
}

} // namespace orvo::modules
