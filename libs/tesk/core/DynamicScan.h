#pragma once

#include <tesk/core/Scan.h>
#include <tesk/tesk_export.h>

#include <glm/mat4x4.hpp>

#include <optional>

namespace tesk {

// A scan that remembers the product of all transforms applied to it, so a
// sequence of placements can be undone in one step or declared the new
// starting point. A value, one thread at a time, like any scan.
class TESK_EXPORT DynamicScan : public Scan
{
public:
    DynamicScan();
    DynamicScan(const DynamicScan& other);
    DynamicScan& operator=(const DynamicScan& other);
    DynamicScan(DynamicScan&& other);
    DynamicScan& operator=(DynamicScan&& other);
    ~DynamicScan() override;

    // The scan's transform, then currentTransform = M × currentTransform.
    void Transform(const glm::mat4& M, const std::optional<utils::SpaceDefinition>& space) override;

    const glm::mat4& GetCurrentTransform() const;
    // Moves points and camera back by the inverse of the accumulated transform
    // and starts over from the identity. The scan is left without a space:
    // the inverse says nothing about which space that would be.
    void RevertTransformations();
    // Declares the current placement the starting point; nothing moves.
    void ResetTransform();

private:
    glm::mat4 currentTransform = glm::mat4(1.0f);
};

} // namespace tesk
