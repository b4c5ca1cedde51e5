#include <tesk/core/DynamicScan.h>

#include <glm/matrix.hpp>

#include <utility>

namespace tesk {

DynamicScan::DynamicScan() = default;

DynamicScan::DynamicScan(const DynamicScan& other)
    : Scan()
{
    Scan::MakeCloneOf(other);
    currentTransform = other.currentTransform;
}

DynamicScan& DynamicScan::operator=(const DynamicScan& other)
{
    if (this != &other)
    {
        Scan::MakeCloneOf(other);
        currentTransform = other.currentTransform;
    }
    return *this;
}

DynamicScan::DynamicScan(DynamicScan&& other)
    : Scan(std::move(other))
    , currentTransform(other.currentTransform)
{
}

DynamicScan& DynamicScan::operator=(DynamicScan&& other)
{
    if (this != &other)
    {
        Scan::operator=(std::move(other));
        currentTransform = other.currentTransform;
    }
    return *this;
}

DynamicScan::~DynamicScan() = default;

void DynamicScan::Transform(const glm::mat4& M, const std::optional<utils::SpaceDefinition>& space)
{
    // A refused transform moves nothing, so it must not be recorded either.
    if (!CanTransform("tesk::DynamicScan::Transform"))
        return;
    Scan::Transform(M, space);
    currentTransform = M * currentTransform;
}

const glm::mat4& DynamicScan::GetCurrentTransform() const
{
    return currentTransform;
}

void DynamicScan::RevertTransformations()
{
    // The scan's own transform: the inverse must not be recorded. Points that
    // could not be transformed were never moved, so there is nothing to undo.
    if (!CanTransform("tesk::DynamicScan::RevertTransformations"))
        return;
    Scan::Transform(glm::inverse(currentTransform), std::nullopt);
    currentTransform = glm::mat4(1.0f);
}

void DynamicScan::ResetTransform()
{
    currentTransform = glm::mat4(1.0f);
}

} // namespace tesk
