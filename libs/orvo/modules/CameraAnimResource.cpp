/*
 * Defines the camera animator resource, which only makes gadgets, and the gadget that records,
 * plays and stores camera poses for its view area. GenerateGui builds the panel rows, links them
 * to the gadget's own fields and wires the buttons to the public actions. Update runs each frame:
 * while rotating it turns the camera. Otherwise it advances play time by dt times speed and sets
 * the interpolated pose, stopping or wrapping after the last key. After each change to the track,
 * the key-frame count label is refreshed, but only while the panel window lives.
 */
#include <orvo/modules/CameraAnimResource.h>

#include <orvo/core/Engine.h>
#include <orvo/gui/GuiGenerator.h>
#include <orvo/modules/KeyframeFile.h>

#include <CEGUI/WindowManager.h>

#include <glm/vec2.hpp>

#include <limits>

namespace orvo::modules {

CameraAnimResource::CameraAnimResource(const std::string& name) : Resource(name, "CameraAnimResource") {}

CameraAnimResource::CameraAnimResource(const CameraAnimResource& other) : Resource(other) {}

CameraAnimResource::~CameraAnimResource() = default;

std::shared_ptr<Gadget> CameraAnimResource::CreateGadget()
{
    return std::make_shared<CameraAnimGadget>(this);
}

CameraAnimGadget::CameraAnimGadget(const Resource* resource_) : Gadget(resource_) {}

CameraAnimGadget::~CameraAnimGadget() = default;

void CameraAnimGadget::GenerateGui(GuiGenerator& generator)
{
    // Kept so RefreshCountLabel can check that the panel still exists before touching countLabel.
    m_panelWindow = generator.GetPanelWindow();
    generator.AddButton("Rotate around")->Subscribe([this](const gui::Button*) { Rotate(); });
    countLabel = generator.AddLabel("");
    RefreshCountLabel();
    generator.AddButton("Play animation")->Subscribe([this](const gui::Button*) { Play(); });
    generator.AddButton("Stop animation")->Subscribe([this](const gui::Button*) { Stop(); });
    generator.AddButton("Add new keyframe")->Subscribe([this](const gui::Button*) { AddKeyFrame(); });
    // No upper bound of its own; a fresh spinner would stop at 1.
    keyframeDeltaTime = generator.AddNumericFloat("Keyframe delta time")
                            ->SetMinMax(0.01f, std::numeric_limits<float>::max())
                            ->SetLink(&deltaTime);
    playbackSpeed =
        generator.AddNumericFloat("Playback speed")->SetMinMax(0.01f, 100.0f)->SetStep(0.1f)->SetLink(&speed);
    loopCheckbox = generator.AddCheckbox("Loop playback")->SetLink(&loop);
    generator.AddButton("Remove last keyframe")->Subscribe([this](const gui::Button*) { RemoveLastKeyFrame(); });
    generator.AddButton("Remove all keyframes")->Subscribe([this](const gui::Button*) { RemoveAllKeyFrames(); });
    generator.AddSeparator();
    generator.AddButton("Save keyframes")->Subscribe([this](const gui::Button*) { SaveAnimation(); });
    generator.AddButton("Load keyframes")->Subscribe([this](const gui::Button*) { LoadAnimation(); });
}

void CameraAnimGadget::Update(float dt)
{
    // Speed scales both the turn and playback. Example: dt 0.02 at speed 2 gives a step of 0.04.
    const float step = dt * speed;
    Camera* camera = GetCamera();
    if (rotating) {
        camera->ScreenRotate(glm::vec2(0.0f), glm::vec2(-30.0f * step, 0.0f));
        // Rotation takes precedence, so playback does not advance while it runs.
        return;
    }
    if (!playing)
        return;
    // The first frame after Play shows the pose at time 0 before time starts to move.
    if (justStarted)
        justStarted = false;
    else
        animationTime += step;
    camera->SetPose(keyFrames.GetValueAtTimeCubic(animationTime));
    const auto& keys = keyFrames.GetKeyFrames();
    const float last = keys.empty() ? 0.0f : keys.back().time;
    // The pose is set before this test, so an overshooting time is posed once. Example: keys at 0
    // and 3 and time 3.04 set that pose, then time wraps to 0 or playback stops.
    if (animationTime > last) {
        if (loop)
            animationTime = 0.0f;
        else
            playing = false;
    }
}

void CameraAnimGadget::AddKeyFrame()
{
    const auto& keys = keyFrames.GetKeyFrames();
    // Each new key lies deltaTime after the last, and the first lies at 0. Example: keys at 0 and
    // 3 with deltaTime 3 put the next at 6.
    const float time = keys.empty() ? 0.0f : keys.back().time + deltaTime;
    keyFrames.InsertKeyFrame(GetCamera()->GetPose(), time);
    RefreshCountLabel();
}

void CameraAnimGadget::RemoveLastKeyFrame()
{
    keyFrames.RemoveLastKeyFrame();
    RefreshCountLabel();
}

void CameraAnimGadget::RemoveAllKeyFrames()
{
    // Playback stops first, so Update never plays the emptied track.
    playing = false;
    keyFrames.Clear();
    RefreshCountLabel();
}

void CameraAnimGadget::Play()
{
    // An empty track cannot start. Play also ends any rotation.
    if (keyFrames.GetKeyFrames().empty())
        return;
    animationTime = 0.0f;
    justStarted = true;
    playing = true;
    rotating = false;
}

void CameraAnimGadget::Stop()
{
    playing = false;
    rotating = false;
}

void CameraAnimGadget::Rotate()
{
    rotating = true;
}

std::string CameraAnimGadget::GetAnimationFileName()
{
    return Engine::Instance().state.intermediateDirectory + "/AnimationSequence01.json";
}

void CameraAnimGadget::SaveAnimation()
{
    detail::WriteKeyframeFile(GetAnimationFileName(), keyFrames);
}

void CameraAnimGadget::LoadAnimation()
{
    detail::ReadKeyframeFile(GetAnimationFileName(), keyFrames);
    RefreshCountLabel();
}

void CameraAnimGadget::RefreshCountLabel() const
{
    // isAlive guards against a panel window the toolkit has already destroyed.
    if (countLabel == nullptr || m_panelWindow == nullptr ||
        !CEGUI::WindowManager::getSingleton().isAlive(m_panelWindow))
        return;
    countLabel->Set("Key-frame count: " + std::to_string(keyFrames.GetKeyFrames().size()));
}

} // namespace orvo::modules
