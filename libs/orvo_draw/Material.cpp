/*
 * Constructors of the material record; every other field keeps its declared default.
 */
#include <orvo_draw/Material.h>

namespace orvo::shader {

Material::Material()
    : color(tesk::palette::GRAY_70)
{
}

Material::Material(const tesk::Color3f& color_)
    : color(color_)
{
}

} // namespace orvo::shader
