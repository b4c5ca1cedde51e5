#pragma once

#include <orvo/core/Exportable.h>
#include <orvo/orvo_export.h>

#include <orvo/core/ResourceId.h>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

namespace orvo {

// How a view area treats a resource named in its look.
enum class SelectMode : uint8_t
{
    None = 0,
    // selected in the sidebar as soon as it is added
    AutoSelect = 1,
    // gets its gadget whenever it is added
    Permanent = 2,
};

// One resource shown in a view area from the start.
// Binary form: version 0 (u32), id text (ReadString), select mode, gui-enabled
// and select-enabled as one byte each: 11 bytes plus the id text.
struct ORVO_EXPORT ResourceLook : public Exportable
{
    ResourceId id;
    SelectMode selectMode = SelectMode::None;
    // the gadget gets a panel in the sidebar
    bool guiEnabled = true;
    // listed in the inspector and counted as selectable
    bool selectEnabled = true;

    // False for another version, a short stream, a select mode above 2 or a
    // flag byte other than 0 or 1; the fields then hold whatever the failed read left.
    bool ReadFromStream(std::istream& stream) override;
    void WriteToStream(std::ostream& stream) override;
};

// The start pose of a view area's camera.
// Binary form: version 0 (u32), target, position, up, fixed-rotation flag
// byte, fixed rotation axis: 53 bytes.
struct ORVO_EXPORT CameraLook : public Exportable
{
    glm::vec3 target = glm::vec3(0.0f);
    glm::vec3 position = glm::vec3(2.0f);
    glm::vec3 up = glm::vec3(0.0f, 1.0f, 0.0f);
    bool fixedRotationEnabled = false;
    glm::vec3 fixedRotationAxis = glm::vec3(0.0f, 1.0f, 0.0f);

    // False for another version, a short stream, a flag byte other than 0 or 1
    // or a vector that is not finite.
    bool ReadFromStream(std::istream& stream) override;
    void WriteToStream(std::ostream& stream) override;
};

// The look of one view area. Position and size are composite: relative part
// (fraction of the window) and pixel part, for x then y.
// Binary form: version 3 (u32), 57 bytes of fields, the unit count (u64), the
// units, the camera: 65 + units + 53 bytes.
struct ORVO_EXPORT ViewareaLook : public Exportable
{
    // x relative, x pixels, y relative, y pixels
    glm::vec4 position = glm::vec4(0.0f, 0.0f, 0.0f, 0.0f);
    // width relative, width pixels, height relative, height pixels
    glm::vec4 size = glm::vec4(1.0f, 0.0f, 1.0f, 0.0f);
    bool axes = true;
    // 0 none, 1 XY plane, 2 YZ plane, 3 ZX plane
    uint32_t gridMode = 0;
    float gridUnits = 1.0f;
    bool sidebarEnabled = true;
    // honoured only while the sidebar is enabled
    bool sidebarVisible = true;
    float nearPlane = 0.001f;
    float farPlane = 20.0f;
    CameraLook camera;
    std::vector<ResourceLook> units;
    bool enableCameraAnimator = true;
    bool enableSettings = true;

    // All or nothing: false for another version, a short stream, a unit count
    // larger than the rest of the stream can hold, a value no writer produces
    // (a float that is not finite, a grid mode above 3, a flag byte other than
    // 0 or 1) or a unit or camera that fails.
    bool ReadFromStream(std::istream& stream) override;
    void WriteToStream(std::ostream& stream) override;

    // The body of "viewareas.bin": the count (u64), then that many looks. Any
    // failure, a count the stream cannot hold included, gives an empty list
    // and a logged error; a damaged stream never yields part of a list.
    static std::vector<ViewareaLook> ReadList(std::istream& stream);
    static void WriteList(const std::vector<ViewareaLook>& looks, std::ostream& stream);
};

} // namespace orvo
