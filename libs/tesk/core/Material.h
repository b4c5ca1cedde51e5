#pragma once

#include <tesk/core/Color.h>
#include <tesk/tesk_export.h>

#include <array>
#include <cstdint>
#include <ostream>

namespace tesk {

// Index of a material colour; only these three values are valid.
enum class MaterialColors : uint8_t
{
    Ambient = 0,
    Diffuse = 1,
    Specular = 2,
};

// Writes "ambient", "diffuse" or "specular"; any other value as "~".
TESK_EXPORT std::ostream& operator<<(std::ostream& stream, const MaterialColors& value);

// Surface colours and shininess of a mesh. A plain value.
struct TESK_EXPORT Material
{
    // Opaque white each.
    std::array<Color4b, 3> colors;
    uint32_t shininess = 60;

    Material();
    // The colour goes into all three slots.
    Material(const Color4b& color, uint32_t shininess);
    Material(const Material&) = default;
    Material(Material&&) = default;
    Material& operator=(const Material&) = default;
    Material& operator=(Material&&) = default;

    const Color4b& GetColor(const MaterialColors& which) const;
    Color4b GetColor(const MaterialColors& which);
    void SetAllColors(const Color4b& color);
};

} // namespace tesk
