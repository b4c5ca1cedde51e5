// The geometry gadget's state body against an independent decoder, and how a
// cut or mis-versioned body is read; the module factory rule before start-up.
// No GL: the gadget is made without a renderer and never initialised.
#include <orvo/modules/GeometryResource.h>
#include <orvo/modules/ModuleFactory.h>

#include <orvo_draw/renderers/GeometryRenderer.h>

#include <kbr/tests/support/LogRecorder.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class PlainResource : public orvo::Resource
{
public:
    PlainResource() : Resource("shape", "GeometryResource") {}
    std::shared_ptr<orvo::Gadget> CreateGadget() override { return nullptr; }
};

class OpenGadget : public orvo::modules::GeometryGadget
{
public:
    explicit OpenGadget(const orvo::Resource* resource) : GeometryGadget(resource, nullptr) {}
    using GeometryGadget::GetStyle;
    using GeometryGadget::ReadFromStream;

    std::string Body() const
    {
        std::ostringstream out;
        WriteToStream(out);
        return out.str();
    }
};

// Every stored field differs from its default and from every other field.
void SetDistinct(OpenGadget& gadget)
{
    orvo::draw::GeometryStyle& s = *gadget.GetStyle();
    s.visible = false;
    s.transform.SetPosition({1.5f, -2.5f, 3.25f});
    s.transform.SetRotation(glm::quat(0.5f, 0.5f, -0.5f, 0.5f));
    s.transform.SetScaling({2.0f, 4.0f, 8.0f});
    s.material.color = tesk::Color3f(0.125f, 0.25f, 0.375f);
    s.material.specular = 0.75f;
    s.material.shininess = 96.0f;
    s.material.metallic = true;
    s.material.useLighting = false;
    s.cullBackFacing = true;
    s.pointSize = 7.5f;
    s.colorSource = 5;
    s.showNormals = true;
    s.normalsLength = 0.625f;
    s.normalsColor = tesk::Color3f(0.0625f, 0.1875f, 0.3125f);
    s.normalSource = orvo::draw::FacesStyle::NormalSource(1);
    s.wireColor = tesk::Color3f(0.4375f, 0.5625f, 0.6875f);
    s.wireThickness = 2.75f;
    s.renderMode = orvo::draw::GeometryStyle::SolidAndWires;
    s.useMatcap = true;
    gadget.matcapIndex = 3;
}

std::string RunDecoder(const std::string& body)
{
    const std::string path = std::string(ORVO_TEST_BINARY_DIR) + "/GeometryStateTest_body.bin";
    std::ofstream(path, std::ios::binary) << body;
    const std::string command = "/usr/bin/python3 '" + std::string(ORVO_SOURCE_DIR) +
                                "/libs/orvo/tests/state_body.py' geometry '" + path + "' 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

std::map<std::string, std::string> Fields(const std::string& decoded)
{
    std::map<std::string, std::string> fields;
    std::istringstream lines(decoded);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t space = line.find(' ');
        fields[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return fields;
}

TEST(GeometryStateTest, BodyDecodesFieldByFieldAndReadsBackByteEqual)
{
    PlainResource resource;
    OpenGadget written(&resource);
    SetDistinct(written);
    const std::string body = written.Body();
    ASSERT_EQ(body.size(), 140u);

    const std::map<std::string, std::string> expected = {
        {"gadget_version", "0"},
        {"style_version", "1"},
        {"visible", "0"},
        {"position", "1.5 -2.5 3.25"},
        {"rotation", "0.5 -0.5 0.5 0.5"},
        {"scale", "2.0 4.0 8.0"},
        {"geometry_style_version", "2"},
        {"material_color", "0.125 0.25 0.375"},
        {"material_specular", "0.75"},
        {"material_shininess", "96.0"},
        {"material_metallic", "1"},
        {"material_padding0", "0 0 0"},
        {"material_lighting", "0"},
        {"material_padding1", "0 0 0"},
        {"cull_back_facing", "1"},
        {"point_size", "7.5"},
        {"color_source", "5"},
        {"show_normals", "1"},
        {"normals_length", "0.625"},
        {"normals_color", "0.0625 0.1875 0.3125"},
        {"normal_source", "1"},
        {"wire_color", "0.4375 0.5625 0.6875"},
        {"wire_thickness", "2.75"},
        {"render_mode", "4"},
        {"use_matcap", "1"},
        {"matcap_version", "1"},
        {"matcap_index", "3"},
    };
    EXPECT_EQ(Fields(RunDecoder(body)), expected);

    OpenGadget read(&resource);
    std::istringstream in(body);
    EXPECT_TRUE(read.ReadFromStream(in));
    EXPECT_EQ(read.matcapIndex, 3);
    EXPECT_EQ(read.Body(), body);
}

// The stored units in file order: a unit cut short keeps its old value whole
// (the readers never leave a half-read value), a unit read whole takes the
// file's value, and nothing after the first incomplete unit is read.
struct Unit
{
    size_t offset, width;
};
const Unit UNITS[] = {{8, 1},  {9, 12},  {21, 16},  {37, 12},  {53, 28},  {81, 1},  {82, 4},
                      {86, 4}, {90, 1},  {91, 4},   {95, 12},  {107, 4},  {111, 12}, {123, 4},
                      {127, 4}, {131, 1}, {136, 4}};

// Before: the defaults of a new gadget; file: every field distinct.
std::string Expected(const std::string& before, const std::string& file, size_t readable, bool matcapRead)
{
    std::string expected = before;
    for (const Unit& unit : UNITS) {
        const bool matcap = unit.offset == 136;
        if (unit.offset + unit.width <= readable && (!matcap || matcapRead))
            expected.replace(unit.offset, unit.width, file, unit.offset, unit.width);
    }
    return expected;
}

TEST(GeometryStateTest, CutBodyTakesTheWholeFieldsBeforeTheCut)
{
    PlainResource resource;
    OpenGadget source(&resource);
    SetDistinct(source);
    const std::string file = source.Body();
    const std::string before = OpenGadget(&resource).Body();

    orvo_test::LogRecorder log; // keeps whatever is logged off the console
    for (size_t length = 0; length < file.size(); ++length) {
        OpenGadget gadget(&resource);
        std::istringstream in(file.substr(0, length));
        EXPECT_FALSE(gadget.ReadFromStream(in)) << length;
        EXPECT_EQ(gadget.Body(), Expected(before, file, length, false)) << "cut at " << length;
    }
}

TEST(GeometryStateTest, WrongVersionWordStopsReadingThere)
{
    PlainResource resource;
    OpenGadget source(&resource);
    SetDistinct(source);
    const std::string file = source.Body();
    const std::string before = OpenGadget(&resource).Body();

    struct Case
    {
        size_t offset;
        uint32_t right;
        size_t readable; // what was taken: up to this offset
        bool matcapRead;
    };
    const Case cases[] = {
        {0, 0, 0, false},    // gadget version: nothing changes
        {4, 1, 0, false},    // style base version: nothing changes
        {49, 2, 49, false},  // geometry style version: visible flag and transform taken
        {132, 1, 132, false} // matcap block version: the whole style taken, index kept
    };
    orvo_test::LogRecorder log;
    for (const Case& c : cases) {
        for (uint32_t wrong : {c.right + 1, 0xFFFFFFFFu}) {
            if (wrong == c.right)
                continue;
            std::string bad = file;
            std::memcpy(&bad[c.offset], &wrong, 4);
            OpenGadget gadget(&resource);
            std::istringstream in(bad);
            EXPECT_FALSE(gadget.ReadFromStream(in)) << c.offset;
            EXPECT_EQ(gadget.Body(), Expected(before, file, c.readable, c.matcapRead)) << "word at " << c.offset;
            EXPECT_EQ(gadget.matcapIndex, 5) << c.offset;
        }
    }
}

// Counts constructions: a factory that made its resource before testing the
// framework would run GL calls without a context.
int g_constructed = 0;

class CountingResource : public orvo::Resource
{
public:
    explicit CountingResource(const std::string& name) : Resource(name, "CountingResource") { ++g_constructed; }
    std::shared_ptr<orvo::Gadget> CreateGadget() override { return nullptr; }
};

TEST(GeometryStateTest, FactoryBeforeStartUpThrowsAndMakesNothing)
{
    g_constructed = 0;
    try {
        orvo::modules::MakeResource<CountingResource>("early");
        FAIL() << "no exception";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Can not call orvo functions before it is initialized.");
    }
    EXPECT_EQ(g_constructed, 0);
}

} // namespace
