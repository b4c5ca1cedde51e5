/*
 * Default and single-colour construction, indexed access and bulk fill of a material's three
 * colour slots, plus the text form of the slot enum. The enum's value is the array index, so
 * Ambient, Diffuse and Specular map to slots 0, 1 and 2.
 */
#include <tesk/core/Material.h>

#include <cassert>

namespace tesk {

namespace {

// White from the float constant, scaled by 255 and truncated, alpha 255.
Color4b DefaultMaterialColor()
{
    return Color4b(Color3f(1.0f, 1.0f, 1.0f));
}

} // namespace

std::ostream& operator<<(std::ostream& stream, const MaterialColors& value)
{
    switch (value)
    {
    case MaterialColors::Ambient:
        return stream << "ambient";
    case MaterialColors::Diffuse:
        return stream << "diffuse";
    case MaterialColors::Specular:
        return stream << "specular";
    }
    return stream << "~";
}

Material::Material()
{
    colors.fill(DefaultMaterialColor());
}

Material::Material(const Color4b& color, uint32_t shininessValue)
    : shininess(shininessValue)
{
    colors.fill(color);
}

const Color4b& Material::GetColor(const MaterialColors& which) const
{
    // which must be 0, 1 or 2; only the assert checks this, and only in builds without NDEBUG.
    assert(static_cast<size_t>(which) < colors.size());
    return colors[static_cast<size_t>(which)];
}

// Returns a copy, unlike the const overload's reference, so changing the result does not reach the
// material.
Color4b Material::GetColor(const MaterialColors& which)
{
    assert(static_cast<size_t>(which) < colors.size());
    return colors[static_cast<size_t>(which)];
}

void Material::SetAllColors(const Color4b& color)
{
    colors.fill(color);
}

} // namespace tesk
