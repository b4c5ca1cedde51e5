#pragma once

#include <orvo/orvo_export.h>

#include <cstdint>

namespace orvo {

class Camera;

// Turns mouse drags on a view area's canvas into camera motion. One, owned by
// the view control; used on the engine's thread.
class ORVO_EXPORT CameraController
{
public:
    void InjectMouseMove(double x, double y);

    // 0 when no drag is in progress
    uint32_t mode = 0;
    // the camera being dragged, not owned; null when none
    Camera* activeEntry = nullptr;
};

} // namespace orvo
