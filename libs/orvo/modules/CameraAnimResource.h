#pragma once

#include <orvo/core/Camera.h>
#include <orvo/core/Gadget.h>
#include <orvo/core/Resource.h>
#include <orvo/orvo_export.h>

#include <tesk/core/Interpolator.h>

#include <memory>
#include <string>

namespace CEGUI {
class Window;
}

namespace orvo::gui {
class Checkbox;
class Label;
class NumericFloat;
} // namespace orvo::gui

namespace orvo::modules {

// Records and replays camera poses; the engine registers one named "Camera
// Animator" as its first built-in resource. Holds nothing itself: every view
// area's gadget keeps its own track. Engine thread only.
class ORVO_EXPORT CameraAnimResource : public Resource
{
public:
    explicit CameraAnimResource(const std::string& name);
    CameraAnimResource(const CameraAnimResource& other);
    ~CameraAnimResource() override;

    std::shared_ptr<Gadget> CreateGadget() override;
};

// One view area's camera flight: key frames of its camera's pose, played back
// as a Catmull-Rom curve, a steady turn around the target, and the track saved
// to and loaded from "AnimationSequence01.json" in the intermediate folder.
// Keeps no state file; the track lives as long as the gadget unless saved.
class ORVO_EXPORT CameraAnimGadget : public Gadget
{
public:
    explicit CameraAnimGadget(const Resource* resource);
    ~CameraAnimGadget() override;

    void GenerateGui(GuiGenerator& generator) override;
    void Update(float dt) override;

    // The current track to the key-frame file, written whole or not at all.
    void SaveAnimation();
    // Replaces the track by the file's key frames; an unreadable file leaves it empty.
    void LoadAnimation();
    // Where both read and write; one file for every view area.
    static std::string GetAnimationFileName();

    // The button actions, also for an application that drives the animator
    // without its panel.
    void AddKeyFrame();
    void RemoveLastKeyFrame();
    void RemoveAllKeyFrames();
    void Play();
    void Stop();
    void Rotate();

    tesk::Interpolator<Camera::Pose> keyFrames;
    // Rows of the side panel, null before GenerateGui; they belong to the panel
    // and are only touched while it exists.
    gui::Label* countLabel = nullptr;
    gui::Checkbox* loopCheckbox = nullptr;
    gui::NumericFloat* playbackSpeed = nullptr;
    gui::NumericFloat* keyframeDeltaTime = nullptr;
    bool justStarted = false;
    bool playing = false;
    bool rotating = false;
    float animationTime = 0.0f;

    // What the rows show. Kept here and linked to the rows, so a panel that is
    // closed (or not built yet) never leaves Update reading a freed row.
    float speed = 1.0f;
    float deltaTime = 3.0f;
    bool loop = false;

private:
    void RefreshCountLabel() const;

    // The panel window the rows live in, to test that they still do.
    CEGUI::Window* m_panelWindow = nullptr;
};

} // namespace orvo::modules
