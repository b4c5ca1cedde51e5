#pragma once

#include <orvo_draw/orvo_draw_export.h>

#include <tesk/core/Color.h>

#include <cstdint>

namespace orvo::shader {

// The surface material of one faces or points draw: the record of the element
// renderer's material buffer (uniform binding 4), and also streamed raw, with
// its padding, inside the geometry, point-cloud and skeleton style records.
// The element programs read each bool as a 4-byte value over the padding that
// follows it, so the padding is explicit and always zero. A plain value.
struct ORVO_DRAW_EXPORT Material
{
    tesk::Color3f color;
    float specular = 0.5f;
    // Specular exponent; the options panels offer 1 to 512.
    float shininess = 60.0f;
    bool metallic = false;
    uint8_t padding0[3] = {0, 0, 0};
    // false draws the colour unlit.
    bool useLighting = true;
    uint8_t padding1[3] = {0, 0, 0};

    // Grey (179, 179, 179) as floats, specular 0.5, shininess 60, lit.
    Material();
    Material(const tesk::Color3f& color);
};

static_assert(sizeof(Material) == 28, "the material buffer's record is 28 bytes");

} // namespace orvo::shader
