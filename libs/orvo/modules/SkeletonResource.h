#pragma once

#include <orvo/core/Gadget.h>
#include <orvo/core/Resource.h>
#include <orvo/orvo_export.h>

#include <shapemath/GeometryTypes.h>
#include <tesk/core/Skeleton.h>
#include <tesk/core/SkeletonPose.h>

#include <cstdint>
#include <memory>
#include <string>

namespace tesk {
struct SkeletonAction;
}

namespace orvo::draw {
class SkeletonRenderer;
struct SkeletonStyle;
} // namespace orvo::draw

namespace orvo::modules {

// A bone skeleton shown in the view areas: a copy of it, its rest pose, the
// pose the application sets while it runs, its bounding box and, optionally,
// its own copy of an animation action. Engine thread only.
class ORVO_EXPORT SkeletonResource : public Resource
{
public:
    SkeletonResource(const std::string& name, const tesk::Skeleton& skeleton);
    // The action must last at least 2^-23 s (AddSkeleton sees to it).
    SkeletonResource(const std::string& name, const tesk::Skeleton& skeleton, const tesk::SkeletonAction& action);
    SkeletonResource(SkeletonResource&& other) noexcept;
    SkeletonResource(const SkeletonResource&) = delete;
    SkeletonResource& operator=(const SkeletonResource&) = delete;
    ~SkeletonResource() override;

    // Gadgets in the realtime mode show it from their next update.
    void SetPose(const tesk::SkeletonPose& pose);
    const tesk::SkeletonPose& GetPose() const;
    const tesk::SkeletonPose& GetRestPose() const;
    // Null without an action.
    const tesk::SkeletonAction* GetAction() const;
    const tesk::Skeleton& GetSkeleton() const;
    // Taken at construction.
    const geom::TAabb<3, float>& GetAabb() const;

protected:
    SkeletonResource(const ResourceId& id, const tesk::Skeleton& skeleton);

    std::shared_ptr<Gadget> CreateGadget() override;

private:
    geom::TAabb<3, float> m_aabb;
    tesk::SkeletonPose m_restPose;
    tesk::SkeletonPose m_pose;
    tesk::Skeleton m_skeleton;
    std::unique_ptr<tesk::SkeletonAction> m_action;
};

// One view area's skeleton: its own renderer (over its own copy of the bones,
// so posing here moves nothing elsewhere) and style, and the posing mode.
class ORVO_EXPORT SkeletonGadget : public Gadget
{
public:
    // The drop list's item values and the stored values.
    enum PosingMode : int32_t
    {
        RestPose = 0,
        ActionManual = 1,
        ActionAuto = 2,
        Realtime = 3,
    };

    explicit SkeletonGadget(const SkeletonResource* resource);
    ~SkeletonGadget() override;

    void Initialize() override;
    void GenerateGui(GuiGenerator& generator) override;
    void Update(float dt) override;
    // Centre and centre + size of the bounding box; false for a box that is
    // flat (or empty) on an axis.
    bool FocusCamera(glm::vec3& target, glm::vec3& position) const override;

    uint32_t sectionVersion = 0;
    // A PosingMode; int for the drop list's link.
    int32_t posingMode = RestPose;
    // Seconds into the action.
    float animationTime = 0.0f;
    const SkeletonResource* skeleton = nullptr;
    std::shared_ptr<draw::SkeletonRenderer> renderer;
    std::shared_ptr<draw::SkeletonStyle> style;

protected:
    // Version 0, the style record, the section version, the time and the mode.
    bool ReadFromStream(std::istream& stream) override;
    void WriteToStream(std::ostream& stream) const override;

private:
    void ApplyAction(float time) const;
    void ShowRestPose() const;
};

// Registers a new skeleton resource (an equal id replaces the registered
// one). Before orvo::Initialize: the framework's std::logic_error, nothing made.
ORVO_EXPORT std::shared_ptr<SkeletonResource> AddSkeleton(const std::string& name, const tesk::Skeleton& skeleton);
// An action shorter than 2^-23 s is dropped: the skeleton is added without it.
ORVO_EXPORT std::shared_ptr<SkeletonResource> AddSkeleton(const std::string& name, const tesk::Skeleton& skeleton,
                                                          const tesk::SkeletonAction& action);

} // namespace orvo::modules
