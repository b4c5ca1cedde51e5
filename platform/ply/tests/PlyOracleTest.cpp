// Files we write are read by independent readers (Open3D's Python module and
// the assimp command line tool) with the same values, and files they write are
// read by us with the same values.

#include <ply/Ply.h>

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace ply_test;

namespace {

// The same interpreter path is used both to probe for open3d and to run the generated scripts.
const char *PYTHON = "/usr/bin/python3";

// The arrays run in parallel: positions, normals and colors each hold three entries per point.
struct Cloud {
    std::vector<float> positions; // x, y, z per point
    std::vector<float> normals;
    // Red, green and blue per point, from 0 to 255.
    std::vector<std::uint8_t> colors;
    std::vector<std::int32_t> triangles; // three indices per face
    std::size_t Size() const { return positions.size() / 3; }
};

// Values with no short decimal form, negative and large ones, so that any
// loss of precision on either side shows.
Cloud MakeCloud(std::size_t count, bool with_faces) {
    Cloud c;
    // A fixed seed makes every run produce the same data. The state wraps modulo 2^32 through
    // unsigned arithmetic.
    std::uint32_t state = 12345;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state;
    };
    for (std::size_t i = 0; i < count; ++i) {
        for (int k = 0; k < 3; ++k) {
            // Read as int32, a state gives positions within about ±716 (2^31 / 3e6) and normals
            // within about ±0.98 (2^31 / 2.2e9).
            c.positions.push_back(static_cast<float>(static_cast<std::int32_t>(next()) / 3.0e6));
            c.normals.push_back(static_cast<float>(static_cast<std::int32_t>(next()) / 2.2e9));
            // The top byte of the state gives a colour from 0 to 255.
            c.colors.push_back(static_cast<std::uint8_t>(next() >> 24));
        }
    }
    if (with_faces) {
        // Each face joins three consecutive points, so 12 points give 10 faces. Writing the test
        // as i + 2 < count avoids unsigned wraparound when count is below 2.
        for (std::size_t i = 0; i + 2 < count; ++i) {
            c.triangles.push_back(static_cast<std::int32_t>(i));
            c.triangles.push_back(static_cast<std::int32_t>(i + 1));
            c.triangles.push_back(static_cast<std::int32_t>(i + 2));
        }
    }
    return c;
}

void WriteCloud(const std::string &path, e_ply_storage_mode mode, const Cloud &c,
                bool with_colors = true) {
    p_ply ply = ply_create(path.c_str(), mode, RecordError, 0, nullptr);
    ASSERT_NE(ply, nullptr);
    ASSERT_TRUE(ply_add_obj_info(ply, "written by the oracle test"));
    ASSERT_TRUE(ply_add_element(ply, "vertex", static_cast<long>(c.Size())));
    // The ply_write calls below must follow this declaration order: six floats, then the colours,
    // then the face lists.
    for (const char *name : {"x", "y", "z", "nx", "ny", "nz"}) {
        ASSERT_TRUE(ply_add_property(ply, name, PLY_FLOAT, PLY_UCHAR, PLY_UCHAR));
    }
    for (const char *name : {"red", "green", "blue"}) {
        // When with_colors is false the assertion holds without declaring the colour properties.
        ASSERT_TRUE(!with_colors || ply_add_property(ply, name, PLY_UCHAR, PLY_UCHAR, PLY_UCHAR));
    }
    if (!c.triangles.empty()) {
        ASSERT_TRUE(ply_add_element(ply, "face", static_cast<long>(c.triangles.size() / 3)));
        ASSERT_TRUE(ply_add_list_property(ply, "vertex_indices", PLY_UCHAR, PLY_INT));
    }
    // The header must be written before any value is written.
    ASSERT_TRUE(ply_write_header(ply));
    for (std::size_t i = 0; i < c.Size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(ply_write(ply, c.positions[3 * i + k]));
        }
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(ply_write(ply, c.normals[3 * i + k]));
        }
        for (int k = 0; k < 3 && with_colors; ++k) {
            ASSERT_TRUE(ply_write(ply, c.colors[3 * i + k]));
        }
    }
    for (std::size_t f = 0; f < c.triangles.size(); f += 3) {
        // Each list writes its length of 3 before its three indices.
        ASSERT_TRUE(ply_write(ply, 3));
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(ply_write(ply, c.triangles[f + k]));
        }
    }
    // ply_close is checked because buffered output is only written out at close.
    ASSERT_TRUE(ply_close(ply));
}

bool HaveOpen3d() {
    return RunCommand(std::string(PYTHON) + " -c 'import open3d' 2>/dev/null").status == 0;
}

bool HaveAssimp() {
    return RunCommand("assimp version >/dev/null 2>&1").status == 0;
}

// Runs a Python snippet with open3d imported as o3d and numpy as np; the
// snippet prints numbers, which come back in order.
std::vector<double> Open3d(const std::string &name, const std::string &body) {
    // The prelude defines out(), which flattens an array and prints each value as repr of a float,
    // one per line, so that Numbers can parse the output back in order.
    const std::string script = TempPath(name + ".py");
    WriteBytes(script, "import sys\nimport numpy as np\nimport open3d as o3d\n"
                       "o3d.utility.set_verbosity_level(o3d.utility.VerbosityLevel.Error)\n"
                       "def out(a):\n"
                       "    for v in np.asarray(a, dtype=np.float64).ravel():\n"
                       "        print(repr(float(v)))\n" +
                           body);
    CommandResult r = RunCommand(std::string(PYTHON) + " " + script);
    EXPECT_EQ(r.status, 0) << r.output;
    return Numbers(r.output);
}

// The tests below loop over all three storage modes.
const std::vector<e_ply_storage_mode> MODES = {PLY_LITTLE_ENDIAN, PLY_BIG_ENDIAN, PLY_ASCII};

TEST(PlyOracleTest, Open3dReadsOurCloudsAndMeshesInEveryMode) {
    if (!HaveOpen3d()) {
        GTEST_SKIP() << "open3d is not installed for " << PYTHON;
    }
    // A cloud of 40 points without faces, and a mesh of 12 points with 10 faces.
    const Cloud cloud = MakeCloud(40, false);
    const Cloud mesh = MakeCloud(12, true);
    for (e_ply_storage_mode mode : MODES) {
        SCOPED_TRACE(mode);
        const std::string cloud_path = TempPath("o3d_cloud.ply");
        const std::string mesh_path = TempPath("o3d_mesh.ply");
        WriteCloud(cloud_path, mode, cloud);
        WriteCloud(mesh_path, mode, mesh);
        // The values are printed in this order: the point count, the points, the normals, the
        // colours times 255, then the vertex and triangle counts, the vertices and the triangles.
        std::vector<double> got = Open3d("o3d_reads",
            "p = o3d.io.read_point_cloud('" + cloud_path + "')\n"
            "out([len(p.points)]); out(p.points); out(p.normals); out(np.asarray(p.colors) * 255)\n"
            "m = o3d.io.read_triangle_mesh('" + mesh_path + "')\n"
            "out([len(m.vertices), len(m.triangles)]); out(m.vertices); out(m.triangles)\n");
        const std::size_t n = cloud.Size();
        // With n = 40 this gives 1 + 360 + 2 + 36 + 30 = 429 values.
        ASSERT_EQ(got.size(), 1 + 9 * n + 2 + 3 * mesh.Size() + mesh.triangles.size());
        ASSERT_EQ(got[0], static_cast<double>(n));
        std::size_t at = 1;
        // Open3D keeps doubles: an ascii reader gives the decimal text as a
        // double, so the check is that it names the same float.
        for (std::size_t i = 0; i < 3 * n; ++i) {
            EXPECT_EQ(static_cast<float>(got[at + i]), cloud.positions[i]) << i;
            EXPECT_EQ(static_cast<float>(got[at + 3 * n + i]), cloud.normals[i]) << i;
            // Open3D holds colours as fractions of 255; multiplying back leaves only rounding
            // error, hence the small tolerance.
            EXPECT_NEAR(got[at + 6 * n + i], cloud.colors[i], 1e-9) << i;
        }
        at += 9 * n;
        ASSERT_EQ(got[at], static_cast<double>(mesh.Size()));
        ASSERT_EQ(got[at + 1], static_cast<double>(mesh.triangles.size() / 3));
        at += 2;
        for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
            EXPECT_EQ(static_cast<float>(got[at + i]), mesh.positions[i]) << i;
        }
        at += mesh.positions.size();
        for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
            EXPECT_EQ(got[at + i], mesh.triangles[i]) << i;
        }
    }
}

TEST(PlyOracleTest, WeReadWhatOpen3dWrites) {
    if (!HaveOpen3d()) {
        GTEST_SKIP() << "open3d is not installed for " << PYTHON;
    }
    // Open3D writes binary first, then ascii; the same paths are reused for both.
    for (bool ascii : {false, true}) {
        SCOPED_TRACE(ascii ? "ascii" : "binary");
        const std::string cloud_path = TempPath("from_o3d_cloud.ply");
        const std::string mesh_path = TempPath("from_o3d_mesh.ply");
        const std::string flag = ascii ? "True" : "False";
        // Random values without a short decimal form test the full width of
        // whatever types Open3D chooses.
        std::vector<double> expected = Open3d("o3d_writes",
            "rng = np.random.default_rng(7)\n"
            "p = o3d.geometry.PointCloud()\n"
            "p.points = o3d.utility.Vector3dVector(rng.normal(size=(30, 3)) * 1e3)\n"
            "p.normals = o3d.utility.Vector3dVector(rng.normal(size=(30, 3)))\n"
            "p.colors = o3d.utility.Vector3dVector(rng.integers(0, 256, size=(30, 3)) / 255.0)\n"
            "assert o3d.io.write_point_cloud('" + cloud_path + "', p, write_ascii=" + flag + ")\n"
            "q = o3d.io.read_point_cloud('" + cloud_path + "')\n"
            "out(q.points); out(q.normals); out(np.round(np.asarray(q.colors) * 255))\n"
            "m = o3d.geometry.TriangleMesh.create_icosahedron(2.5)\n"
            "assert o3d.io.write_triangle_mesh('" + mesh_path + "', m, write_ascii=" + flag + ")\n"
            "m = o3d.io.read_triangle_mesh('" + mesh_path + "')\n"
            "out([len(m.vertices)]); out(m.vertices); out(m.triangles)\n");
        // 270 cloud values, then the vertex count, 12 icosahedron vertices times 3, and 20 faces
        // times 3, making 367 values.
        ASSERT_EQ(expected.size(), 9u * 30 + 1 + 12 * 3 + 20 * 3);

        PlyData cloud = ReadPly(cloud_path);
        ASSERT_TRUE(cloud.body);
        const ElementData *vertex = cloud.Find("vertex");
        ASSERT_NE(vertex, nullptr);
        const char *names[] = {"x", "y", "z", "nx", "ny", "nz", "red", "green", "blue"};
        for (int k = 0; k < 9; ++k) {
            const PropertyData *p = vertex->Find(names[k]);
            ASSERT_NE(p, nullptr) << names[k];
            ASSERT_EQ(p->values.size(), 30u);
            // Each group of 90 values holds one of points, normals or colours, laid out three per
            // point. For example, k = 7 ("green") with i = 2 reads index 180 + 6 + 1 = 187.
            const std::size_t group = k / 3 * 90;
            for (std::size_t i = 0; i < 30; ++i) {
                // What Open3D itself reads back from the file it wrote (its
                // ascii writer keeps six digits, so its own values would not do).
                EXPECT_EQ(p->values[i], expected[group + 3 * i + k % 3]) << names[k] << " " << i;
            }
        }

        PlyData mesh = ReadPly(mesh_path);
        ASSERT_TRUE(mesh.body);
        // The mesh values start right after the 270 cloud values, beginning with the vertex count.
        const double *m = expected.data() + 270;
        const std::size_t count = static_cast<std::size_t>(m[0]);
        ASSERT_EQ(mesh.Find("vertex")->count, static_cast<long>(count));
        for (std::size_t i = 0; i < count; ++i) {
            for (int k = 0; k < 3; ++k) {
                // This assumes the first three vertex properties are x, y and z, in that order.
                EXPECT_EQ(mesh.Find("vertex")->properties[k].values[i], m[1 + 3 * i + k]);
            }
        }
        const PropertyData &faces = mesh.Find("face")->properties.at(0);
        EXPECT_EQ(faces.lengths, std::vector<long>(20, 3));
        ASSERT_EQ(faces.values.size(), 60u);
        for (std::size_t i = 0; i < 60; ++i) {
            // The face indices follow the count and the 3 * count vertex values.
            EXPECT_EQ(faces.values[i], m[1 + 3 * count + i]);
        }
    }
}

// The vertex lines of an OBJ that assimp exported: x y z r g b each.
std::vector<double> ObjVertices(const std::string &obj) {
    std::vector<double> values;
    std::istringstream in(obj);
    std::string line;
    while (std::getline(in, line)) {
        // This is a prefix test; "vn" and "vt" lines fail it because no space follows the v.
        if (line.rfind("v ", 0) == 0) {
            std::vector<double> numbers = Numbers(line.substr(2));
            values.insert(values.end(), numbers.begin(), numbers.end());
        }
    }
    return values;
}

std::vector<double> ObjFaces(const std::string &obj) {
    // OBJ indices start at 1 and may carry "/" parts. For example, "f 1//1 2//2 3//3" gives 0, 1
    // and 2.
    std::vector<double> indices;
    std::istringstream in(obj);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("f ", 0) != 0) {
            continue;
        }
        std::istringstream words(line.substr(2));
        std::string word;
        while (words >> word) {
            indices.push_back(std::stod(word.substr(0, word.find('/'))) - 1);
        }
    }
    return indices;
}

TEST(PlyOracleTest, AssimpReadsOurMeshesInEveryMode) {
    if (!HaveAssimp()) {
        GTEST_SKIP() << "assimp is not installed";
    }
    // 15 points give 13 faces, the numbers matched in the assimp info output below.
    const Cloud mesh = MakeCloud(15, true);
    for (e_ply_storage_mode mode : MODES) {
        SCOPED_TRACE(mode);
        const std::string path = TempPath("assimp_in.ply");
        const std::string obj = TempPath("assimp_out.obj");
        WriteCloud(path, mode, mesh);
        CommandResult info = RunCommand("assimp info " + path + " 2>&1");
        ASSERT_EQ(info.status, 0) << info.output;
        // The search strings copy the column spacing of assimp's info output.
        EXPECT_NE(info.output.find("Vertices:           15"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("Faces:              13"), std::string::npos) << info.output;

        ASSERT_EQ(RunCommand("assimp export " + path + " " + obj + " -fobj >/dev/null 2>&1").status, 0);
        const std::string text = ReadBytes(obj);
        std::vector<double> v = ObjVertices(text);
        ASSERT_EQ(v.size(), 6 * mesh.Size());
        for (std::size_t i = 0; i < mesh.Size(); ++i) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(static_cast<float>(v[6 * i + k]), mesh.positions[3 * i + k]) << i;
                // The exported OBJ carries colours as fractions, which are scaled back to 0–255
                // here.
                EXPECT_NEAR(v[6 * i + 3 + k] * 255.0, mesh.colors[3 * i + k], 1e-4) << i;
            }
        }
        std::vector<double> f = ObjFaces(text);
        ASSERT_EQ(f.size(), mesh.triangles.size());
        for (std::size_t i = 0; i < f.size(); ++i) {
            EXPECT_EQ(f[i], mesh.triangles[i]) << i;
        }
    }
}

TEST(PlyOracleTest, WeReadWhatAssimpWrites) {
    if (!HaveAssimp()) {
        GTEST_SKIP() << "assimp is not installed";
    }
    // 9 points give 7 faces.
    const Cloud mesh = MakeCloud(9, true);
    // assimp 5.2 writes colours of binary files as floats under a uchar
    // declaration, a file no reader can take; its binary output is checked
    // without colours.
    for (const char *format : {"ply", "plyb"}) {
        SCOPED_TRACE(format);
        // Colours are written and checked only for the ascii export "ply".
        const bool with_colors = std::string(format) == "ply";
        const std::string source = TempPath("assimp_source.ply");
        WriteCloud(source, PLY_ASCII, mesh, with_colors);
        const std::string out = TempPath(std::string("assimp_written_") + format + ".ply");
        ASSERT_EQ(RunCommand("assimp export " + source + " " + out + " -f" + format +
                             " >/dev/null 2>&1")
                      .status,
                  0);
        PlyData data = ReadPly(out);
        // On failure the last recorded error, if any, is shown.
        ASSERT_TRUE(data.body) << (Errors().empty() ? "" : Errors().back());
        const ElementData *vertex = data.Find("vertex");
        ASSERT_NE(vertex, nullptr);
        ASSERT_EQ(vertex->count, static_cast<long>(mesh.Size()));
        // Normals are left out: assimp may renormalise them.
        const char *names[] = {"x", "y", "z", "red", "green", "blue"};
        // Without colours, only x, y and z are compared.
        for (int k = 0; k < (with_colors ? 6 : 3); ++k) {
            const PropertyData *p = vertex->Find(names[k]);
            ASSERT_NE(p, nullptr) << names[k];
            ASSERT_EQ(p->values.size(), mesh.Size());
            for (std::size_t i = 0; i < mesh.Size(); ++i) {
                const double want = k < 3 ? mesh.positions[3 * i + k] : mesh.colors[3 * i + k - 3];
                EXPECT_EQ(p->values[i], want) << names[k] << " " << i;
            }
        }
        const ElementData *face = data.Find("face");
        ASSERT_NE(face, nullptr);
        const PropertyData &indices = face->properties.at(0);
        EXPECT_EQ(indices.lengths, std::vector<long>(mesh.triangles.size() / 3, 3));
        ASSERT_EQ(indices.values.size(), mesh.triangles.size());
        for (std::size_t i = 0; i < indices.values.size(); ++i) {
            EXPECT_EQ(indices.values[i], mesh.triangles[i]);
        }
    }
}

} // namespace
