/*
 * Serializes one material model to and from the body of a container block. Export takes colours,
 * shininess and texture names from the model given to SetSource; Import writes them into the model
 * given to SetTarget. Both walk the same two tables below in the same order. The block reports its
 * type through the container registry's constant and accepts only version 0, the one it writes.
 * MaterialDataBlockFactory makes empty blocks for a given identifier so the container can fill
 * them.
 */
#include <tesk/io/MaterialDataBlock.h>

#include <tesk/core/MaterialModel.h>
#include <tesk/core/SpaceDefinition.h>
#include <tesk/io/DataBlockManager.h>
#include <tesk/io/detail/BinaryStream.h>

#include <kitbase/Log.h>

#include <istream>
#include <ostream>

namespace tesk::io {

namespace {

constexpr unsigned char MATERIAL_BLOCK_VERSION = 0;

// Export and Import both walk these tables, so reordering either one changes the byte layout and
// makes older files load colours or textures into the wrong slots.
constexpr tesk::MaterialColors COLOR_ORDER[3] = {tesk::MaterialColors::Ambient, tesk::MaterialColors::Diffuse,
                                                 tesk::MaterialColors::Specular};
constexpr tesk::MaterialTextures TEXTURE_ORDER[3] = {tesk::MaterialTextures::Diffuse, tesk::MaterialTextures::Normal,
                                                     tesk::MaterialTextures::Displace};

} // namespace

MaterialDataBlock::MaterialDataBlock(unsigned long long identifier) : DataBlock(identifier) {}

MaterialDataBlock::~MaterialDataBlock() = default;

std::string MaterialDataBlock::GetType() const
{
    return DataBlockManager::MATERIAL_DTB_TYPE;
}

unsigned char MaterialDataBlock::GetVersion() const
{
    return MATERIAL_BLOCK_VERSION;
}

bool MaterialDataBlock::IsVersionSupported(unsigned char version) const
{
    return version == MATERIAL_BLOCK_VERSION;
}

// The body is 12 colour bytes, then 4 shininess bytes, then three length-prefixed names. The
// result is the stream's state after every write, so a failure at any write shows up as false.
bool MaterialDataBlock::Export(std::ostream& stream)
{
    if (!m_source) {
        ulog::Fail("No material to write.", "tesk::io::MaterialDataBlock::Export");
        return false;
    }
    for (tesk::MaterialColors which : COLOR_ORDER) {
        const tesk::Color4b color = m_source->GetMaterialColor(which);
        const uint8_t bytes[4] = {color.r, color.g, color.b, color.a};
        stream.write(reinterpret_cast<const char*>(bytes), sizeof(bytes));
    }
    detail::WriteValue<uint32_t>(stream, m_source->GetMaterialShininess());
    for (tesk::MaterialTextures which : TEXTURE_ORDER)
        utils::WriteLengthPrefixedString(m_source->GetTextureFile(which), stream);
    return static_cast<bool>(stream);
}

bool MaterialDataBlock::Import(std::istream& stream, unsigned char version)
{
    const char* source = "tesk::io::MaterialDataBlock::Import";
    if (!IsVersionSupported(version)) {
        ulog::Fail("Unsupported material block version " + std::to_string(version) + ".", source);
        return false;
    }
    if (!m_target) {
        ulog::Fail("No material to read into.", source);
        return false;
    }
    // Reads stop at the first short field, but the colours and shininess set before it stay in the
    // target, so a false result can leave the material half updated.
    detail::BoundedInput in(stream);
    for (tesk::MaterialColors which : COLOR_ORDER) {
        uint8_t bytes[4] = {0, 0, 0, 255};
        if (!in.ReadBytes(bytes, sizeof(bytes))) {
            ulog::Fail("Corrupted data. Material block is truncated.", source);
            return false;
        }
        m_target->SetMaterialColor(which, tesk::Color4b(bytes[0], bytes[1], bytes[2], bytes[3]));
    }
    uint32_t shininess = 0;
    if (!in.Read(shininess)) {
        ulog::Fail("Corrupted data. Material block is truncated.", source);
        return false;
    }
    m_target->SetMaterialShininess(shininess);
    for (tesk::MaterialTextures which : TEXTURE_ORDER) {
        std::string file;
        if (!in.ReadString(file)) {
            ulog::Fail("Corrupted data. Material texture names are truncated.", source);
            return false;
        }
        m_target->SetTextureFile(which, file);
    }
    return true;
}

std::unique_ptr<DataBlock> MaterialDataBlockFactory::Create(unsigned long long identifier) const
{
    return std::make_unique<MaterialDataBlock>(identifier);
}

} // namespace tesk::io
