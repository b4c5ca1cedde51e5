// The look records' binary form against an encoder that is not ours
// (python3's struct, data/look_records.py), and the stored view-area list
// under damage: every damaged stream gives no looks, never part of a list.
#include <orvo/core/ViewareaLook.h>

#include <kbr/tests/support/LogRecorder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using orvo::CameraLook;
using orvo::ResourceLook;
using orvo::SelectMode;
using orvo::ViewareaLook;

// Runs the script with the given arguments and returns everything it printed, including stderr
// through the 2>&1 redirection, so a failed assertion can show the script's own message. *status
// gets pclose's result, which is 0 after a clean exit. If popen fails, the output is empty and
// *status keeps the caller's value, which is why the caller starts it at -1.
std::string RunPython(const std::string& arguments, int* status)
{
    std::string output;
    FILE* pipe = ::popen(("/usr/bin/python3 " ORVO_TEST_DATA_DIR "/look_records.py " + arguments + " 2>&1").c_str(),
                         "r");
    if (pipe == nullptr)
        return output;
    char buffer[256];
    size_t n = 0;
    // Reads in 256-byte chunks until fread returns 0 at the end of the pipe. Appending only n
    // bytes keeps a short last chunk from adding stale bytes left in the buffer.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    *status = ::pclose(pipe);
    return output;
}

// Returns the file's raw bytes. Binary mode keeps every byte as it is, and a missing file gives an
// empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The record data/look_records.py writes, built here field by field.
ViewareaLook PythonLook()
{
    ViewareaLook look;
    look.position = glm::vec4(0.5f, 10.0f, 0.25f, -4.0f);
    look.size = glm::vec4(0.5f, -20.0f, 0.75f, 30.0f);
    look.axes = false;
    look.gridMode = 2;
    look.gridUnits = 0.5f;
    look.sidebarEnabled = true;
    look.sidebarVisible = false;
    look.nearPlane = 0.01f;
    look.farPlane = 150.0f;
    look.enableCameraAnimator = false;
    look.enableSettings = true;
    ResourceLook a;
    a.id = orvo::ResourceId("scans/a", "PointCloudResource");
    a.selectMode = SelectMode::AutoSelect;
    ResourceLook b;
    b.id = orvo::ResourceId("b", "MeshResource");
    b.selectMode = SelectMode::Permanent;
    b.guiEnabled = false;
    b.selectEnabled = false;
    look.units = {a, b};
    look.camera.target = glm::vec3(1, 2, 3);
    look.camera.position = glm::vec3(4, -5, 6.5f);
    look.camera.up = glm::vec3(0, 0, 1);
    look.camera.fixedRotationEnabled = true;
    look.camera.fixedRotationAxis = glm::vec3(1, 0, 0);
    return look;
}

// Serializes one look with WriteToStream and returns the exact bytes. This is the form compared
// with the script's file and used to find record lengths and offsets below.
std::string Bytes(ViewareaLook look)
{
    std::ostringstream out;
    look.WriteToStream(out);
    return out.str();
}

// Gives the stored-list form. As the offsets below show, an 8-byte count comes before the records.
std::string ListBytes(const std::vector<ViewareaLook>& looks)
{
    std::ostringstream out;
    ViewareaLook::WriteList(looks, out);
    return out.str();
}

// For damaged input the tests below require an empty vector, never the records read before the
// damage.
std::vector<ViewareaLook> ReadList(const std::string& bytes)
{
    std::istringstream in(bytes);
    return ViewareaLook::ReadList(in);
}

// Compares field by field so a failure names the field that differs.
void ExpectSameUnit(const ResourceLook& a, const ResourceLook& b)
{
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.selectMode, b.selectMode);
    EXPECT_EQ(a.guiEnabled, b.guiEnabled);
    EXPECT_EQ(a.selectEnabled, b.selectEnabled);
}

// Floats are compared exactly because a round trip must keep every bit. The ASSERT on the unit
// count stops the check before it could index past the shorter list.
void ExpectSameLook(const ViewareaLook& a, const ViewareaLook& b)
{
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.axes, b.axes);
    EXPECT_EQ(a.gridMode, b.gridMode);
    EXPECT_EQ(a.gridUnits, b.gridUnits);
    EXPECT_EQ(a.sidebarEnabled, b.sidebarEnabled);
    EXPECT_EQ(a.sidebarVisible, b.sidebarVisible);
    EXPECT_EQ(a.nearPlane, b.nearPlane);
    EXPECT_EQ(a.farPlane, b.farPlane);
    EXPECT_EQ(a.enableCameraAnimator, b.enableCameraAnimator);
    EXPECT_EQ(a.enableSettings, b.enableSettings);
    ASSERT_EQ(a.units.size(), b.units.size());
    for (size_t i = 0; i < a.units.size(); ++i)
        ExpectSameUnit(a.units[i], b.units[i]);
    EXPECT_EQ(a.camera.target, b.camera.target);
    EXPECT_EQ(a.camera.position, b.camera.position);
    EXPECT_EQ(a.camera.up, b.camera.up);
    EXPECT_EQ(a.camera.fixedRotationEnabled, b.camera.fixedRotationEnabled);
    EXPECT_EQ(a.camera.fixedRotationAxis, b.camera.fixedRotationAxis);
}

TEST(ViewareaLookTest, RecordsMatchAnIndependentEncoderByteForByte)
{
    // The process id in the file name keeps test processes that run at the same time from sharing
    // one temporary file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("look_record_" + std::to_string(::getpid()) + ".bin"))
                                 .string();
    int status = -1;
    const std::string output = RunPython("encode " + path, &status);
    ASSERT_EQ(status, 0) << output;
    const std::string python = ReadFile(path);
    std::filesystem::remove(path);

    const ViewareaLook expected = PythonLook();
    // 65 + two units of 11 + L + the 53-byte camera.
    const size_t units = 11 + std::strlen("PointCloudResource:scans/a") + 11 + std::strlen("MeshResource:b");
    ASSERT_EQ(python.size(), 65 + units + 53);
    EXPECT_EQ(Bytes(expected), python);

    std::istringstream in(python);
    ViewareaLook read;
    ASSERT_TRUE(read.ReadFromStream(in));
    // The read must take exactly one record. tellg equal to the size shows nothing was left over
    // and nothing was read past the end.
    EXPECT_EQ(in.tellg(), std::streampos(python.size()));
    ExpectSameLook(read, expected);

    std::ostringstream unit;
    // A unit or a camera written alone must give the same bytes it has inside the full record: 11
    // + 14 for the second unit, and the last 53 bytes for the camera.
    ResourceLook(expected.units[1]).WriteToStream(unit);
    EXPECT_EQ(unit.str().size(), 11 + std::strlen("MeshResource:b"));
    std::ostringstream camera;
    CameraLook(expected.camera).WriteToStream(camera);
    EXPECT_EQ(camera.str(), python.substr(python.size() - 53));
}

TEST(ViewareaLookTest, VersionsOtherThanTheWrittenOnesAreRefused)
{
    std::string bytes = Bytes(PythonLook());
    // Only the version's first byte is overwritten. Both a lower and a higher value than the
    // written one must make the read fail.
    for (uint32_t version : {2u, 4u}) {
        bytes[0] = static_cast<char>(version);
        std::istringstream in(bytes);
        ViewareaLook look;
        EXPECT_FALSE(look.ReadFromStream(in)) << version;
    }
    std::ostringstream unit;
    ResourceLook().WriteToStream(unit);
    std::string unitBytes = unit.str();
    unitBytes[0] = 1;
    std::istringstream unitIn(unitBytes);
    EXPECT_FALSE(ResourceLook().ReadFromStream(unitIn));
}

TEST(ViewareaLookTest, IdWithAZeroByteIsCutThere)
{
    ResourceLook unit;
    // The 10-byte name has a zero byte at index 5.
    unit.id = orvo::ResourceId(std::string("cloud\0tail", 10), "PointCloudResource");
    std::ostringstream out;
    unit.WriteToStream(out);
    // The writer keeps all ten name bytes, 11 + 19 + 10 = 40 in all. Only the reader stops at the
    // zero, which gives "cloud".
    EXPECT_EQ(out.str().size(), 11 + std::strlen("PointCloudResource:") + 10);
    std::istringstream in(out.str());
    ResourceLook read;
    ASSERT_TRUE(read.ReadFromStream(in));
    EXPECT_EQ(read.id.type, "PointCloudResource");
    EXPECT_EQ(read.id.name, "cloud");
}

TEST(ViewareaLookTest, StoredListRoundTrips)
{
    ViewareaLook second;
    second.position = glm::vec4(0.5f, 0, 0, 0);
    // The second look differs from a default one only in position.x, so the two records differ. An
    // empty list must also come back as empty rather than as a failure.
    const std::vector<ViewareaLook> looks = {PythonLook(), second};
    const std::vector<ViewareaLook> read = ReadList(ListBytes(looks));
    ASSERT_EQ(read.size(), 2u);
    ExpectSameLook(read[0], looks[0]);
    ExpectSameLook(read[1], looks[1]);
    EXPECT_TRUE(ReadList(ListBytes({})).empty());
}

// Offsets inside a stored list of [PythonLook(), default look]: the list's
// count, then the first record.
constexpr size_t kList = 8;
// The first unit starts after the first record's 65 fixed bytes. Its id length follows the 4-byte
// unit version, and its select mode follows the version, the length and the 26 bytes of
// "PointCloudResource:scans/a".
constexpr size_t kFirstUnit = kList + 65;
constexpr size_t kFirstIdLength = kFirstUnit + 4;
constexpr size_t kFirstMode = kFirstUnit + 8 + 26;

// Overwrites only value.size() bytes from offset onward. A one-byte value changes only the first
// byte of a wider field; for example, {3} at offset 0 turns the count 2 into 3.
std::string Patched(std::string bytes, size_t offset, const std::vector<uint8_t>& value)
{
    for (size_t i = 0; i < value.size(); ++i)
        bytes[offset + i] = static_cast<char>(value[i]);
    return bytes;
}

std::vector<uint8_t> FloatBytes(float value)
{
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

TEST(ViewareaLookTest, DamagedStoredListsGiveNoLooks)
{
    const std::string good = ListBytes({PythonLook(), ViewareaLook()});
    ASSERT_EQ(ReadList(good).size(), 2u);
    // The first record's camera is its last 53 bytes. The second record begins right after the
    // first record's bytes.
    const size_t cameraOfFirst = kList + Bytes(PythonLook()).size() - 53;
    const size_t second = kList + Bytes(PythonLook()).size();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Row
    {
        const char* name;
        std::string bytes;
    };
    // The record layout these offsets imply: version at 0, position at 4, size at 20 (height at
    // 32), axes at 36, grid mode at 37, grid units at 41, the two sidebar bytes at 45 and 46, near
    // at 47, far at 51, the two enable bytes at 55 and 56, and the unit count at 57. In the
    // camera: version 0, target 4, position 16, up 28, fixed flag 40, axis 41 to 53. In the "third
    // record damaged" row, the count says 3 and an appended default record has its version set to
    // 2, so the two good records before it must be dropped as well.
    const std::vector<Row> rows = {
        {"count 2^64-1", Patched(good, 0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"count 3 over two records", Patched(good, 0, {3})},
        {"version 2", Patched(good, kList, {2})},
        {"unit count 2^63", Patched(good, kList + 57, {0, 0, 0, 0, 0, 0, 0, 0x80})},
        {"unit count 3", Patched(good, kList + 57, {3})},
        {"id length 0xFFFFFFFF", Patched(good, kFirstIdLength, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"unit version 1", Patched(good, kFirstUnit, {1})},
        {"select mode 3", Patched(good, kFirstMode, {3})},
        {"gui flag 2", Patched(good, kFirstMode + 1, {2})},
        {"position x NaN", Patched(good, kList + 4, FloatBytes(nan))},
        {"size height infinite", Patched(good, kList + 32, FloatBytes(-inf))},
        {"axes byte 2", Patched(good, kList + 36, {2})},
        {"grid mode 7", Patched(good, kList + 37, {7})},
        {"grid units NaN", Patched(good, kList + 41, FloatBytes(nan))},
        {"sidebar byte 255", Patched(good, kList + 45, {0xFF})},
        {"near NaN", Patched(good, kList + 47, FloatBytes(nan))},
        {"far infinite", Patched(good, kList + 51, FloatBytes(inf))},
        {"settings byte 2", Patched(good, kList + 56, {2})},
        {"camera version 1", Patched(good, cameraOfFirst, {1})},
        {"camera position NaN", Patched(good, cameraOfFirst + 16, FloatBytes(nan))},
        {"camera fixed byte 2", Patched(good, cameraOfFirst + 40, {2})},
        {"camera axis infinite", Patched(good, cameraOfFirst + 49, FloatBytes(inf))},
        {"third record damaged", Patched(good, 0, {3}) + Patched(Bytes(ViewareaLook()), 0, {2})},
        {"second record damaged", Patched(good, second + 37, {4})},
    };
    // Each damaged row must give no looks and also log exactly one message. Dump prints the
    // messages when the count is wrong.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        orvo_test::LogRecorder log;
        EXPECT_TRUE(ReadList(row.bytes).empty());
        EXPECT_EQ(log.Count(), 1u) << log.Dump();
    }

    // Cut at every offset: no prefix of a list is a list.
    for (size_t length = 0; length < good.size(); ++length) {
        // Here only emptiness is checked, not how many messages each cut logs.
        orvo_test::LogRecorder log;
        EXPECT_TRUE(ReadList(good.substr(0, length)).empty()) << length;
    }
}

} // namespace
