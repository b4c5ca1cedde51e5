/*
 * Gives each viewer test a fresh scratch folder named after it and writes test data into it,
 * either a filler file of repeated bytes or a PLY cloud built by MakeCloud and exported with tesk.
 * ScratchDir reads gtest's current test info, so it can only be called while a test runs.
 */
#pragma once

// Scratch files and small clouds for the viewer's tests.

#include <tesk/core/PointCloud.h>
#include <tesk/io/Export.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace viewer_test {

// A fresh, empty folder per test, below the test binary's folder.
inline std::string ScratchDir()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Parameterised gtest names hold '/', so "Suite/0" becomes "Suite_0" and stays a single folder
    // level.
    for (char& c : name)
        if (c == '/')
            c = '_';
    const std::filesystem::path dir = std::filesystem::path(ORVO_TEST_BINARY_DIR) / "scratch" / name;
    // Clearing first drops the files of an earlier run of the same test.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

inline std::string WriteBytes(const std::string& path, size_t count, char fill = 'x')
{
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete on return; a count of 3 writes "xxx".
    std::ofstream(path, std::ios::binary) << std::string(count, fill);
    return path;
}

// Positions, normals and colours with values that differ per point.
inline tesk::PointCloud MakeCloud(uint32_t count)
{
    tesk::PointCloud cloud;
    cloud.Resize(count);
    cloud.AddNormals();
    cloud.AddColors();
    auto* p = static_cast<float*>(cloud.GetVoidData(tesk::PointCloud::POSITIONS));
    auto* n = static_cast<float*>(cloud.GetVoidData(tesk::PointCloud::NORMALS));
    auto* c = static_cast<float*>(cloud.GetVoidData(tesk::PointCloud::COLORS));
    for (size_t i = 0; i < size_t(count) * 3; ++i)
    {
        // Positions repeat every 1009 floats, so index 1010 gives 0.5 again.
        p[i] = static_cast<float>(i % 1009) * 0.5f;
        // Only every third float, the z component, is 1, so each normal is (0, 0, 1).
        n[i] = (i % 3 == 2) ? 1.0f : 0.0f;
        c[i] = static_cast<float>(i % 256) / 255.0f;
    }
    return cloud;
}

inline std::string WritePly(const std::string& path, uint32_t points)
{
    // A failed export is recorded with EXPECT, so the test goes on and the path is still returned.
    EXPECT_TRUE(tesk::ExportPointCloud(MakeCloud(points), path)) << path;
    return path;
}

} // namespace viewer_test
