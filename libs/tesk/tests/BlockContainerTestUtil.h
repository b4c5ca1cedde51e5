#pragma once

// Sample objects, byte-level file access and the bridge to the stand-alone
// Python reader, shared by the tests of the block container format.

#include <tesk/core/Mesh.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/Scan.h>
#include <tesk/core/SpaceDefinition.h>

#include "TestUtil.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace tesk_test {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file in memory, reachable by path, for tests that write thousands of
// variants of one file: rewriting a file on disk in place makes the file
// system flush it on every close.
class MemoryFile
{
public:
    MemoryFile() : m_fd(memfd_create("tesk_test", 0)) {}
    ~MemoryFile()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // The path of the file now holding exactly these bytes.
    std::string Write(const Bytes& bytes)
    {
        EXPECT_GE(m_fd, 0);
        EXPECT_EQ(ftruncate(m_fd, 0), 0);
        EXPECT_EQ(pwrite(m_fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
        return "/proc/self/fd/" + std::to_string(m_fd);
    }

private:
    int m_fd;
};

template <typename T>
void Poke(Bytes& bytes, size_t offset, T value)
{
    ASSERT_LE(offset + sizeof(T), bytes.size());
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

template <typename T>
T Peek(const Bytes& bytes, size_t offset)
{
    T value{};
    EXPECT_LE(offset + sizeof(T), bytes.size());
    if (offset + sizeof(T) <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

inline std::string PythonTool()
{
    return std::string(ORVO_SOURCE_DIR) + "/libs/tesk/tests/tesk_file_tool.py";
}

// The stand-alone reader's description of a file; fails the test when it
// refuses the file.
inline nlohmann::json DecodeWithPython(const std::string& path)
{
    int status = 0;
    const std::string out = Run("/usr/bin/python3 " + PythonTool() + " decode '" + path + "'", &status);
    EXPECT_EQ(status, 0) << "the independent reader refused " << path;
    if (status != 0)
        return nlohmann::json();
    return nlohmann::json::parse(out);
}

// A file made by the stand-alone writer.
inline std::string BuildWithPython(const std::string& kind)
{
    const std::string path = ScratchPath(kind + ".tesk");
    int status = 0;
    Run("/usr/bin/python3 " + PythonTool() + " build " + kind + " '" + path + "'", &status);
    EXPECT_EQ(status, 0) << "could not build " << kind;
    return path;
}

// Reaches the element-size form of AddProperty, as the block reader does.
class SizedCloud : public tesk::PointCloud
{
public:
    void AddSized(const std::string& name, size_t size) { AddProperty(name, size); }
};

inline void FillRandom(tesk::PointCloud& cloud, std::mt19937& random)
{
    std::uniform_int_distribution<int> byte(0, 255);
    for (const tesk::PointCloudProperty& property : cloud.GetProperties()) {
        auto* data = static_cast<uint8_t*>(cloud.GetVoidData(property.name));
        const size_t bytes = size_t(cloud.GetSize()) * property.elementSize;
        if (property.dataType == tesk::DataType::Custom) {
            for (size_t i = 0; i < bytes; ++i)
                data[i] = uint8_t(byte(random));
        } else {
            std::uniform_real_distribution<float> value(-100.0f, 100.0f);
            auto* floats = reinterpret_cast<float*>(data);
            for (size_t i = 0; i < bytes / sizeof(float); ++i)
                floats[i] = value(random);
        }
    }
}

// A cloud with every standard property, a property of caller-defined layout
// (5 bytes per point) and a space, filled with random values.
inline tesk::PointCloud MakeCloud(uint32_t n, unsigned seed = 1)
{
    SizedCloud cloud;
    cloud.Resize(n);
    cloud.AddNormals();
    cloud.AddColors();
    cloud.AddIntensities();
    cloud.AddProperty(tesk::PointCloud::UVS, tesk::DataType::Vec2);
    cloud.AddProperty("quaternions", tesk::DataType::Vec4);
    cloud.AddSized("labels", 5);
    utils::SpaceDefinition space = utils::TESK_MARKER_SPACE;
    cloud.SetSpace(space);
    std::mt19937 random(seed);
    FillRandom(cloud, random);
    return tesk::PointCloud(cloud);
}

// A sparse scan: n points at random free cells of a width × height grid, with
// normals and colours, a camera pose, intrinsics and distortion.
inline tesk::Scan MakeScan(uint32_t width, uint32_t height, uint32_t n, std::optional<double> timestamp,
                           unsigned seed = 2)
{
    tesk::Scan scan;
    scan.SetResolution(glm::uvec2(width, height));
    std::mt19937 random(seed);
    std::uniform_int_distribution<uint32_t> x(0, width - 1), y(0, height - 1);
    while (scan.GetSize() < n)
        scan.AddPointAt(x(random), y(random));
    scan.AddNormals();
    scan.AddColors();
    FillRandom(scan, random);
    glm::mat3 basis(glm::vec3(0, 0, 1), glm::vec3(0, 1, 0), glm::vec3(-1, 0, 0));
    scan.SetCameraBasis(basis, utils::QUREN_CAMERA_SPACE);
    scan.SetCameraPosition(glm::vec3(1.5f, -2.0f, 30.25f));
    tesk::ScanCameraParams params;
    params.fx = 1200.5f;
    params.fy = 1199.25f;
    params.cx = 640.0f;
    params.cy = 480.5f;
    params.k1 = 0.1f;
    params.k2 = -0.2f;
    params.k3 = 0.3f;
    params.p1 = -0.004f;
    params.p2 = 0.005f;
    scan.SetCameraParams(params);
    scan.SetTimestamp(timestamp);
    scan.SetSpace(utils::QUREN_CAMERA_SPACE);
    return scan;
}

inline void ExpectSameSpace(const std::optional<utils::SpaceDefinition>& a,
                            const std::optional<utils::SpaceDefinition>& b)
{
    ASSERT_EQ(a.has_value(), b.has_value());
    if (!a)
        return;
    EXPECT_EQ(a->id, b->id);
    EXPECT_EQ(a->up, b->up);
    EXPECT_EQ(a->forward, b->forward);
    EXPECT_EQ(a->handedness, b->handedness);
    EXPECT_EQ(a->category, b->category);
    EXPECT_EQ(a->units, b->units);
}

// Same points, same properties in the same order with the same layout and
// the same bytes, same space.
inline void ExpectSameCloud(const tesk::PointCloud& expected, const tesk::PointCloud& actual)
{
    ASSERT_EQ(expected.GetSize(), actual.GetSize());
    const auto& e = expected.GetProperties();
    const auto& a = actual.GetProperties();
    ASSERT_EQ(e.size(), a.size());
    for (size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i].name, a[i].name);
        EXPECT_EQ(e[i].dataType, a[i].dataType) << e[i].name;
        ASSERT_EQ(e[i].elementSize, a[i].elementSize) << e[i].name;
        const size_t bytes = size_t(expected.GetSize()) * e[i].elementSize;
        if (bytes != 0) {
            EXPECT_EQ(0, std::memcmp(expected.GetVoidData(e[i].name), actual.GetVoidData(a[i].name), bytes))
                << e[i].name;
        }
    }
    ExpectSameSpace(expected.GetSpace(), actual.GetSpace());
}

inline void ExpectSameScan(const tesk::Scan& expected, const tesk::Scan& actual)
{
    ExpectSameCloud(expected, actual);
    EXPECT_EQ(expected.GetResolution(), actual.GetResolution());
    EXPECT_EQ(expected.GetCoords(), actual.GetCoords());
    for (uint32_t i = 0; i < actual.GetSize(); ++i)
        ASSERT_EQ(actual.GetPointAt(actual.GetCoords()[i]), i);
    EXPECT_EQ(expected.GetCameraPosition(), actual.GetCameraPosition());
    const utils::BasisDefinition def = expected.GetCameraBasisDefinition();
    EXPECT_EQ(expected.GetCameraBasis(def), actual.GetCameraBasis(def));
    EXPECT_EQ(def.id, actual.GetCameraBasisDefinition().id);
    EXPECT_EQ(def.up, actual.GetCameraBasisDefinition().up);
    EXPECT_EQ(def.forward, actual.GetCameraBasisDefinition().forward);
    const tesk::ScanCameraParams& p = expected.GetCameraParams();
    const tesk::ScanCameraParams& q = actual.GetCameraParams();
    EXPECT_EQ(p.fx, q.fx);
    EXPECT_EQ(p.fy, q.fy);
    EXPECT_EQ(p.cx, q.cx);
    EXPECT_EQ(p.cy, q.cy);
    EXPECT_EQ(p.k1, q.k1);
    EXPECT_EQ(p.k2, q.k2);
    EXPECT_EQ(p.k3, q.k3);
    EXPECT_EQ(p.p1, q.p1);
    EXPECT_EQ(p.p2, q.p2);
    EXPECT_EQ(p.viewMatrix, q.viewMatrix);
    const std::optional<double> t = expected.GetTimestamp();
    const std::optional<double> u = actual.GetTimestamp();
    ASSERT_EQ(t.has_value(), u.has_value());
    if (t) {
        uint64_t tb = 0, ub = 0;
        std::memcpy(&tb, &*t, 8);
        std::memcpy(&ub, &*u, 8);
        EXPECT_EQ(tb, ub) << "timestamp bits differ";
    }
}

} // namespace tesk_test
