/*
 * Test helpers that build seeded point clouds, save and load whole files as raw bytes, and get
 * reference PLY contents from an external Python script. Open3d runs that script through Run, then
 * ParseOracle turns its printed output into an OracleData whose ok flag reports whether the vertex
 * count matched and the script exited with status zero.
 */
#pragma once

// Objects, files and the Open3D oracle shared by the PLY and dispatch tests.

#include "TestUtil.h"

#include <tesk/core/Mesh.h>
#include <tesk/core/PointCloud.h>
#include <tesk/core/Scan.h>
#include <tesk/core/Triangulation.h>

#include <glm/glm.hpp>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tesk_test {

inline float Lcg(uint32_t& state, float low, float high)
{
    // One step of a 32-bit linear congruential generator; unsigned overflow wraps modulo 2^32, so
    // the same seed always gives the same sequence.
    state = state * 1664525u + 1013904223u;
    // The top 24 bits divided by 2^24 give a value in [0, 1), so the result lies in [low, high)
    // and high itself is never returned.
    return low + (high - low) * static_cast<float>(state >> 8) / 16777216.0f;
}

// Values with no short decimal form so any loss of precision shows.
inline tesk::PointCloud MakeCloud(uint32_t count, bool normals, bool colors, uint32_t seed = 1)
{
    tesk::PointCloud cloud;
    cloud.Resize(count);
    if (normals)
        cloud.AddProperty(tesk::PointCloud::NORMALS, tesk::DataType::Vec3);
    if (colors)
        cloud.AddProperty(tesk::PointCloud::COLORS, tesk::DataType::Color3f);
    auto* p = static_cast<float*>(cloud.GetVoidData(tesk::PointCloud::POSITIONS));
    auto* n = static_cast<float*>(cloud.GetVoidData(tesk::PointCloud::NORMALS));
    auto* c = static_cast<float*>(cloud.GetVoidData(tesk::PointCloud::COLORS));
    // Positions, normals and colors draw in turn from one seed, so turning normals or colors on
    // changes the positions produced for the same seed.
    for (uint32_t i = 0; i < count * 3; ++i)
    {
        p[i] = Lcg(seed, -1000.0f, 1000.0f);
        if (n)
            n[i] = Lcg(seed, -1.0f, 1.0f);
        if (c)
            c[i] = Lcg(seed, 0.0f, 1.0f);
    }
    return cloud;
}

inline std::string WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What Open3D reads from a PLY file: per vertex x y z [nx ny nz] [r g b bytes].
struct OracleData
{
    std::vector<std::vector<double>> vertices;
    std::vector<glm::uvec3> faces;
    bool ok = false;
};

inline OracleData ParseOracle(const std::string& output)
{
    OracleData data;
    std::istringstream in(output);
    std::string line;
    size_t count = 0;
    // The output must start with a line like "count 3"; if it does not, the result is empty and ok
    // stays false.
    if (!std::getline(in, line) || std::sscanf(line.c_str(), "count %zu", &count) != 1)
        return data;
    for (size_t i = 0; i < count && std::getline(in, line); ++i)
    {
        std::istringstream fields(line);
        std::vector<double> values;
        double v;
        while (fields >> v)
            values.push_back(v);
        data.vertices.push_back(values);
    }
    size_t faces = 0;
    // A "faces M" line is optional, and a missing one does not clear ok.
    if (std::getline(in, line) && std::sscanf(line.c_str(), "faces %zu", &faces) == 1)
        for (size_t i = 0; i < faces && std::getline(in, line); ++i)
        {
            glm::uvec3 f;
            std::istringstream(line) >> f.x >> f.y >> f.z;
            data.faces.push_back(f);
        }
    // ok is true only if all count vertex lines were read; for example, "count 2" followed by a
    // single line gives false.
    data.ok = data.vertices.size() == count;
    return data;
}

// action "read" or "write", kind "cloud" or "mesh".
inline OracleData Open3d(const std::string& action, const std::string& path, const std::string& kind)
{
    int status = 0;
    // The path is wrapped in single quotes for the shell, and stderr is discarded, so only the
    // script's stdout is parsed.
    const std::string output = Run(std::string("/usr/bin/python3 ") + ORVO_TEST_DATA_DIR + "/ply_oracle.py " + action +
                                       " '" + path + "' " + kind + " 2>/dev/null",
                                   &status);
    OracleData data = ParseOracle(output);
    data.ok = data.ok && status == 0;
    return data;
}

} // namespace tesk_test
