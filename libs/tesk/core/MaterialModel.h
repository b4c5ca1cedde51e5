#pragma once

#include <tesk/core/Color.h>
#include <tesk/core/Material.h>
#include <tesk/tesk_export.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

namespace tesk {

// Index of a texture slot; only these three values are valid.
enum class MaterialTextures : uint8_t
{
    Diffuse = 0,
    Normal = 1,
    Displace = 2,
};

// Writes "diffuse", "normal" or "displace"; any other value as "~".
TESK_EXPORT std::ostream& operator<<(std::ostream& stream, const MaterialTextures& value);

// A material with the file names of its textures (empty: no texture). Meshes
// share one through a shared pointer; a plain value otherwise.
class TESK_EXPORT MaterialModel
{
public:
    MaterialModel();
    MaterialModel(const MaterialModel& other);
    MaterialModel(MaterialModel&& other);
    MaterialModel& operator=(const MaterialModel& other);
    MaterialModel& operator=(MaterialModel&& other);
    ~MaterialModel();

    Color4b GetMaterialColor(const MaterialColors& which) const;
    void SetMaterialColor(const MaterialColors& which, const Color4b& color);
    void SetMaterialColors(const Color4b& color);
    uint32_t GetMaterialShininess() const;
    void SetMaterialShininess(uint32_t shininess);
    std::string GetTextureFile(const MaterialTextures& which) const;
    void SetTextureFile(const MaterialTextures& which, const std::string& path);

private:
    Material material;
    std::array<std::string, 3> textureFiles;
};

} // namespace tesk
