// The renderer styles' records: every stored field set to a distinct value,
// written, and decoded at the offsets of the published record tables (kept
// here as tables, independent of the structs), then read back.

#include <orvo_draw/renderers/BillboardRenderer.h>
#include <orvo_draw/renderers/FrustumRenderer.h>
#include <orvo_draw/renderers/GeometryRenderer.h>
#include <orvo_draw/renderers/PointCloudRenderer.h>
#include <orvo_draw/renderers/SkeletonRenderer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace orvo::draw;

namespace {

// Number of bytes that WriteToStream puts before the style's own body. The body starts with its
// u32 version, so the version lies at stream offset 45.
const size_t BASE_RECORD = 45;

// One value of a record table: where it lies in the body and what it holds.
struct Field
{
    const char* name;
    // Byte position from the start of the body, where the 4-byte version occupies 0..3.
    size_t offset;
    // Floats (4 bytes each), or one u32, or one byte.
    enum Kind
    {
        F32,
        U32,
        U8
    } kind;
    // For F32, value i is read at offset + 4*i, so a colour takes three consecutive floats. U32
    // and U8 fields give a single value.
    std::vector<double> values;
};

// Writes the style and returns everything after the base record. It returns an empty string when
// the output is shorter than the base record, which then fails the size assertion in ExpectFields.
std::string Body(Style& style)
{
    std::ostringstream out;
    style.WriteToStream(out);
    const std::string bytes = out.str();
    return bytes.size() >= BASE_RECORD ? bytes.substr(BASE_RECORD) : std::string();
}

void ExpectFields(const std::string& body, size_t size, uint32_t version, const std::vector<Field>& fields)
{
    ASSERT_EQ(body.size(), size);
    uint32_t stored = 0;
    std::memcpy(&stored, body.data(), 4);
    EXPECT_EQ(stored, version);
    for (const Field& f : fields)
        for (size_t i = 0; i < f.values.size(); ++i)
        {
            const char* at = body.data() + f.offset + 4 * i;
            if (f.kind == Field::F32)
            {
                float v;
                std::memcpy(&v, at, 4);
                EXPECT_EQ(v, static_cast<float>(f.values[i])) << f.name << "[" << i << "]";
            }
            else if (f.kind == Field::U32)
            {
                uint32_t v;
                std::memcpy(&v, at, 4);
                EXPECT_EQ(v, static_cast<uint32_t>(f.values[i])) << f.name;
            }
            else
                EXPECT_EQ(static_cast<uint8_t>(*at), static_cast<uint8_t>(f.values[i])) << f.name;
        }
}

// The material's 28 bytes: colour, specular, shininess, metallic at 20,
// useLighting at 24, padding zero.
std::vector<Field> MaterialFields()
{
    // Offsets count from the body start, so the material begins after the 4-byte version at 4 and
    // ends at 32, where each style's own fields begin. The padding bytes must be written as zero.
    return {{"material.color", 4, Field::F32, {0.125, 0.25, 0.375}},
            {"material.specular", 16, Field::F32, {0.75}},
            {"material.shininess", 20, Field::F32, {33.0}},
            {"material.metallic", 24, Field::U8, {1}},
            {"material padding", 25, Field::U8, {0}},
            {"material.useLighting", 28, Field::U8, {0}},
            {"material padding", 29, Field::U8, {0}}};
}

// Writes the values that MaterialFields expects. useLighting is set to false, against its default
// of true, so a field that was dropped would show up as a mismatch.
void SetMaterial(orvo::shader::Material& m)
{
    m.color = tesk::Color3f(0.125f, 0.25f, 0.375f);
    m.specular = 0.75f;
    m.shininess = 33.0f;
    m.metallic = true;
    m.useLighting = false;
}

// Writes a default-constructed style, then overwrites the body's version word at BASE_RECORD with
// the given number, leaving every other byte as written.
template <typename S>
std::string WithVersion(S style, uint32_t version)
{
    std::ostringstream out;
    style.WriteToStream(out);
    std::string bytes = out.str();
    std::memcpy(&bytes[BASE_RECORD], &version, 4);
    return bytes;
}

// A record whose version differs from the one the style writes must make ReadFromStream return
// false.
template <typename S>
void ExpectRefusesVersion(uint32_t version)
{
    std::istringstream in(WithVersion(S(), version));
    S back;
    EXPECT_FALSE(back.ReadFromStream(in)) << version;
}

} // namespace

// GeometryStyle body: 83 bytes, version 2. In the table, NORMAL_MAP is stored as 2 and
// SolidAndWires as 4. The label is set to 77, yet nothing in the table holds it.
TEST(RendererStyles, GeometryStyleRecord)
{
    GeometryStyle style;
    SetMaterial(style.material);
    style.cullBackFacing = true;
    style.pointSize = 3.5f;
    style.colorSource = 5;
    style.showNormals = true;
    style.normalsLength = 0.0625f;
    style.normalsColor = tesk::Color3f(0.5f, 0.625f, 0.75f);
    style.normalSource = FacesStyle::NORMAL_MAP;
    style.wireColor = tesk::Color3f(0.875f, 0.9375f, 1.0f);
    style.wireThickness = 2.25f;
    style.renderMode = GeometryStyle::SolidAndWires;
    style.useMatcap = true;
    style.label = 77;
    std::vector<Field> fields = MaterialFields();
    fields.insert(fields.end(), {{"cullBackFacing", 32, Field::U8, {1}},
                                 {"pointSize", 33, Field::F32, {3.5}},
                                 {"colorSource", 37, Field::U32, {5}},
                                 {"showNormals", 41, Field::U8, {1}},
                                 {"normalsLength", 42, Field::F32, {0.0625}},
                                 {"normalsColor", 46, Field::F32, {0.5, 0.625, 0.75}},
                                 {"normalSource", 58, Field::U32, {2}},
                                 {"wireColor", 62, Field::F32, {0.875, 0.9375, 1.0}},
                                 {"wireThickness", 74, Field::F32, {2.25}},
                                 {"renderMode", 78, Field::U32, {4}},
                                 {"useMatcap", 82, Field::U8, {1}}});
    // Written once here, and reused below as the byte-exact reference for what the read-back style
    // writes.
    const std::string body = Body(style);
    ExpectFields(body, 83, 2, fields);

    // Read back into a style whose textures and label must stay untouched.
    GeometryStyle back;
    // 5 differs from the 77 that was written, so this checks that reading leaves the label alone.
    back.label = 5;
    std::ostringstream out;
    style.WriteToStream(out);
    std::istringstream in(out.str());
    ASSERT_TRUE(back.ReadFromStream(in));
    // Writing the style that was read back reproduces the same body, which shows that every field
    // in the table came through.
    EXPECT_EQ(Body(back), body);
    EXPECT_EQ(back.label, 5u);
    EXPECT_EQ(back.colorTexture, nullptr);
    EXPECT_EQ(back.renderMode, GeometryStyle::SolidAndWires);
    EXPECT_FALSE(back.material.useLighting);
    EXPECT_TRUE(back.material.metallic);

    // The versions on either side of 2 are both refused.
    ExpectRefusesVersion<GeometryStyle>(1);
    ExpectRefusesVersion<GeometryStyle>(3);
}

// PointCloudStyle body: 59 bytes, version 3. Its first fields match GeometryStyle up to
// normalsColor. useMatcap then follows directly at 58, with no normal source, wire fields or
// render mode.
TEST(RendererStyles, PointCloudStyleRecord)
{
    PointCloudStyle style;
    SetMaterial(style.material);
    style.cullBackFacing = true;
    style.pointSize = 1.5f;
    style.colorSource = 4;
    style.showNormals = true;
    style.normalsLength = 0.25f;
    style.normalsColor = tesk::Color3f(0.5f, 0.625f, 0.75f);
    style.useMatcap = true;
    std::vector<Field> fields = MaterialFields();
    fields.insert(fields.end(), {{"cullBackFacing", 32, Field::U8, {1}},
                                 {"pointSize", 33, Field::F32, {1.5}},
                                 {"colorSource", 37, Field::U32, {4}},
                                 {"showNormals", 41, Field::U8, {1}},
                                 {"normalsLength", 42, Field::F32, {0.25}},
                                 {"normalsColor", 46, Field::F32, {0.5, 0.625, 0.75}},
                                 {"useMatcap", 58, Field::U8, {1}}});
    const std::string body = Body(style);
    // The body is 59 bytes long and carries version 3.
    ExpectFields(body, 59, 3, fields);
    std::ostringstream out;
    style.WriteToStream(out);
    std::istringstream in(out.str());
    PointCloudStyle back;
    ASSERT_TRUE(back.ReadFromStream(in));
    EXPECT_EQ(Body(back), body);
    EXPECT_EQ(back.matcapTexture, nullptr);
    ExpectRefusesVersion<PointCloudStyle>(2);
}

// SkeletonStyle body: 38 bytes, version 1, holding the material, two flags and the render mode.
// Stickman is stored as 2, and versions 0 and 2 are refused.
TEST(RendererStyles, SkeletonStyleRecord)
{
    SkeletonStyle style;
    SetMaterial(style.material);
    style.showBasis = true;
    style.showJoints = false;
    style.renderMode = SkeletonStyle::Stickman;
    std::vector<Field> fields = MaterialFields();
    fields.insert(fields.end(), {{"showBasis", 32, Field::U8, {1}},
                                 {"showJoints", 33, Field::U8, {0}},
                                 {"renderMode", 34, Field::U32, {2}}});
    const std::string body = Body(style);
    ExpectFields(body, 38, 1, fields);
    std::ostringstream out;
    style.WriteToStream(out);
    std::istringstream in(out.str());
    SkeletonStyle back;
    ASSERT_TRUE(back.ReadFromStream(in));
    EXPECT_EQ(Body(back), body);
    ExpectRefusesVersion<SkeletonStyle>(0);
    ExpectRefusesVersion<SkeletonStyle>(2);
}

// FrustumStyle has no material. Its 45 bytes are the version (4), lineWidth (4), two colours (12
// each), showApex (1) and apexColor (12). The default near colour converts to grey 128 in bytes.
TEST(RendererStyles, FrustumAndBillboardStyleRecords)
{
    FrustumStyle frustum;
    EXPECT_EQ(tesk::Color3b(frustum.nearColor), tesk::Color3b(128, 128, 128));
    frustum.lineWidth = 2.5f;
    frustum.nearColor = tesk::Color3f(0.125f, 0.25f, 0.375f);
    frustum.farColor = tesk::Color3f(0.5f, 0.625f, 0.75f);
    frustum.showApex = false;
    frustum.apexColor = tesk::Color3f(0.875f, 0.9375f, 1.0f);
    const std::string body = Body(frustum);
    ExpectFields(body, 45, 0,
                 {{"lineWidth", 4, Field::F32, {2.5}},
                  {"nearColor", 8, Field::F32, {0.125, 0.25, 0.375}},
                  {"farColor", 20, Field::F32, {0.5, 0.625, 0.75}},
                  {"showApex", 32, Field::U8, {0}},
                  {"apexColor", 33, Field::F32, {0.875, 0.9375, 1.0}}});
    std::ostringstream out;
    frustum.WriteToStream(out);
    std::istringstream in(out.str());
    FrustumStyle back;
    ASSERT_TRUE(back.ReadFromStream(in));
    EXPECT_EQ(Body(back), body);
    ExpectRefusesVersion<FrustumStyle>(1);

    BillboardStyle billboard;
    billboard.nearestFilter = true;
    // BillboardStyle body: the version 0 followed by one flag byte, 5 bytes in all.
    ExpectFields(Body(billboard), 5, 0, {{"nearestFilter", 4, Field::U8, {1}}});
    std::ostringstream bout;
    billboard.WriteToStream(bout);
    std::istringstream bin(bout.str());
    BillboardStyle bback;
    ASSERT_TRUE(bback.ReadFromStream(bin));
    EXPECT_TRUE(bback.nearestFilter);
    ExpectRefusesVersion<BillboardStyle>(1);
}

// Defaults are compared as byte colours, so 179 stands for the default material colour after
// conversion.
TEST(RendererStyles, DefaultsAndPresets)
{
    const GeometryStyle plain;
    EXPECT_EQ(plain.renderMode, GeometryStyle::Solid);
    EXPECT_EQ(tesk::Color3b(plain.material.color), tesk::Color3b(179, 179, 179));
    EXPECT_TRUE(plain.material.useLighting);
    EXPECT_EQ(plain.pointSize, 10.0f);
    EXPECT_EQ(plain.normalsLength, 0.1f);
    EXPECT_EQ(plain.wireThickness, 1.0f);

    struct Preset
    {
        uint32_t type;
        tesk::Color3b colour;
        float specular;
        float shininess;
        bool lit;
        uint32_t colorSource;
    };
    // The raw value 7 is also expected to give grey 179, specular 0.5, shininess 60, lighting on
    // and colour source 0. UnlitNormals keeps the grey but turns lighting off and uses colour
    // source 4.
    const Preset presets[] = {
        {GeometryStyle::Matte, {230, 230, 230}, 0.0f, 60.0f, true, 0},
        {GeometryStyle::Gold, {192, 155, 58}, 1.0f, 51.0f, true, 0},
        {GeometryStyle::UnlitNormals, {179, 179, 179}, 0.5f, 60.0f, false, 4},
        {7, {179, 179, 179}, 0.5f, 60.0f, true, 0},
    };
    for (const Preset& p : presets)
    {
        // The numeric type is cast to PresetType, which lets the raw value 7 reach GetPreset.
        GeometryStyle s = GeometryStyle::GetPreset(static_cast<GeometryStyle::PresetType>(p.type));
        EXPECT_EQ(tesk::Color3b(s.material.color), p.colour) << p.type;
        EXPECT_EQ(s.material.specular, p.specular) << p.type;
        EXPECT_EQ(s.material.shininess, p.shininess) << p.type;
        EXPECT_EQ(s.material.useLighting, p.lit) << p.type;
        EXPECT_EQ(s.colorSource, p.colorSource) << p.type;
        EXPECT_EQ(s.renderMode, GeometryStyle::Solid) << p.type;
    }
}

TEST(RendererStyles, ARecordCutShortIsReported)
{
    GeometryStyle style;
    style.pointSize = 4.0f;
    style.wireThickness = 6.0f;
    std::ostringstream out;
    style.WriteToStream(out);
    // Up to the middle of wireThickness: the fields before it arrive.
    std::istringstream in(out.str().substr(0, BASE_RECORD + 76));
    GeometryStyle back;
    // The cut at body byte 76 leaves 2 of wireThickness's 4 bytes at 74..77. The read must report
    // failure.
    EXPECT_FALSE(back.ReadFromStream(in));
    EXPECT_EQ(back.pointSize, 4.0f);
    // pointSize, which lies earlier in the body, has already been taken from the stream, while
    // wireThickness keeps its default of 1 instead of the 6 that was written.
    EXPECT_EQ(back.wireThickness, 1.0f);
}
