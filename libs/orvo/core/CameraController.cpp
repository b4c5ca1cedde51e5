#include <orvo/core/CameraController.h>

namespace orvo {

// Dragging comes with the camera controller's own behaviour.
void CameraController::InjectMouseMove(double /*x*/, double /*y*/) {}

} // namespace orvo
