/*
 * Holds a Material and three texture file names and forwards colour and shininess access to that
 * material. The values of MaterialColors and MaterialTextures serve directly as array indices.
 * Texture names are returned by copy, and the copy and move assignments replace both members
 * together.
 */
#include <tesk/core/MaterialModel.h>

#include <cassert>
#include <utility>

namespace tesk {

std::ostream& operator<<(std::ostream& stream, const MaterialTextures& value)
{
    switch (value)
    {
    case MaterialTextures::Diffuse:
        return stream << "diffuse";
    case MaterialTextures::Normal:
        return stream << "normal";
    case MaterialTextures::Displace:
        return stream << "displace";
    }
    return stream << "~";
}

MaterialModel::MaterialModel() = default;
MaterialModel::MaterialModel(const MaterialModel& other) = default;
MaterialModel::MaterialModel(MaterialModel&& other) = default;
MaterialModel::~MaterialModel() = default;

MaterialModel& MaterialModel::operator=(const MaterialModel& other)
{
    if (this != &other)
    {
        material = other.material;
        textureFiles = other.textureFiles;
    }
    return *this;
}

MaterialModel& MaterialModel::operator=(MaterialModel&& other)
{
    if (this != &other)
    {
        material = std::move(other.material);
        textureFiles = std::move(other.textureFiles);
    }
    return *this;
}

// Called through the member of a const object, so the const GetColor overload is chosen and the
// reference it returns is copied into the result.
Color4b MaterialModel::GetMaterialColor(const MaterialColors& which) const
{
    return material.GetColor(which);
}

void MaterialModel::SetMaterialColor(const MaterialColors& which, const Color4b& color)
{
    // Written straight into the array because Material has no setter for a single slot; which must
    // be 0, 1 or 2, checked only by the assert in builds without NDEBUG.
    assert(static_cast<size_t>(which) < material.colors.size());
    material.colors[static_cast<size_t>(which)] = color;
}

void MaterialModel::SetMaterialColors(const Color4b& color)
{
    material.SetAllColors(color);
}

uint32_t MaterialModel::GetMaterialShininess() const
{
    return material.shininess;
}

void MaterialModel::SetMaterialShininess(uint32_t shininess)
{
    material.shininess = shininess;
}

std::string MaterialModel::GetTextureFile(const MaterialTextures& which) const
{
    assert(static_cast<size_t>(which) < textureFiles.size());
    return textureFiles[static_cast<size_t>(which)];
}

void MaterialModel::SetTextureFile(const MaterialTextures& which, const std::string& path)
{
    assert(static_cast<size_t>(which) < textureFiles.size());
    std::string& slot = textureFiles[static_cast<size_t>(which)];
    // Skips the assignment when path refers to this very slot.
    if (&slot != &path)
        slot = path;
}

} // namespace tesk
