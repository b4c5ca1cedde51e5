// Our mesh import against a bare Assimp::Importer::ReadFile of the same file
// with the same post-processing and property: the difference is the cost of
// converting Assimp's scene into our meshes.
//   ORVO_ASSIMP_IMPORT_BENCH_TRIANGLES  triangle count (default 1000000)
//   ORVO_ASSIMP_IMPORT_BENCH_DIR        folder of the generated files (default /tmp)
#include <tesk/core/Mesh.h>
#include <tesk/io/Importer.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// An unparsable value reads as 0, which the writers turn into a one-quad grid of 2 triangles.
uint32_t TriangleCount()
{
    const char* text = std::getenv("ORVO_ASSIMP_IMPORT_BENCH_TRIANGLES");
    return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : 1000000u;
}

std::string Folder()
{
    const char* text = std::getenv("ORVO_ASSIMP_IMPORT_BENCH_DIR");
    return text ? text : "/tmp";
}

// A grid of quads, two triangles each, as text obj with shared vertices.
std::string WriteObj(uint32_t triangles)
{
    const std::string path = Folder() + "/orvo_assimp_bench_" + std::to_string(::getpid()) + ".obj";
    // A square grid of side quads, where side = floor(sqrt(triangles / 2)) and is at least 1. The
    // default 1000000 gives side 707, so 707 * 707 * 2 = 999698 triangles over 708 * 708 vertices.
    const uint32_t side = std::max<uint32_t>(1, static_cast<uint32_t>(std::sqrt(triangles / 2.0)));
    std::ofstream out(path);
    // Heights ((x * 7 + y * 3) % 5) * 0.1 range from 0 to 0.4.
    for (uint32_t y = 0; y <= side; ++y)
        for (uint32_t x = 0; x <= side; ++x)
            out << "v " << x << ' ' << y << ' ' << ((x * 7 + y * 3) % 5) * 0.1 << '\n';
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
        {
            // obj indices start at 1. Here a is corner (x, y), b its right neighbour, c the one
            // above and d the one above-right, and each quad splits along a to d into faces a b d
            // and a d c.
            const uint32_t a = y * (side + 1) + x + 1, b = a + 1, c = a + side + 1, d = c + 1;
            out << "f " << a << ' ' << b << ' ' << d << "\nf " << a << ' ' << d << ' ' << c << '\n';
        }
    return path;
}

// The same grid as binary stl (every triangle carries its own corners).
std::string WriteStl(uint32_t triangles)
{
    const std::string path = Folder() + "/orvo_assimp_bench_" + std::to_string(::getpid()) + ".stl";
    const uint32_t side = std::max<uint32_t>(1, static_cast<uint32_t>(std::sqrt(triangles / 2.0)));
    std::ofstream out(path, std::ios::binary);
    // The initialisation zero-fills the rest of the 80-byte header. The 4-byte triangle count
    // follows in host byte order.
    char header[80] = "grid";
    out.write(header, sizeof(header));
    const uint32_t count = side * side * 2;
    out.write(reinterpret_cast<const char*>(&count), 4);
    auto corner = [](uint32_t x, uint32_t y, float* p) {
        p[0] = float(x);
        p[1] = float(y);
        p[2] = ((x * 7 + y * 3) % 5) * 0.1f;
    };
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            for (int t = 0; t < 2; ++t)
            {
                // Each 50-byte record holds a (0, 0, 1) normal, three corners and a 2-byte
                // attribute. For t = 0 it stores (x, y), (x+1, y), (x+1, y+1), and for t = 1 it
                // stores (x, y), (x+1, y+1), (x, y+1): the same triangles in the same order as the
                // obj faces.
                float record[12] = {0, 0, 1};
                corner(x, y, record + 3);
                corner(x + 1, y + 1, record + 6 + (t == 0 ? 3 : 0));
                corner(t == 0 ? x + 1 : x, t == 0 ? y : y + 1, record + 6 + (t == 0 ? 0 : 3));
                out.write(reinterpret_cast<const char*>(record), sizeof(record));
                const uint16_t attribute = 0;
                out.write(reinterpret_cast<const char*>(&attribute), 2);
            }
    return path;
}

const std::string& File(bool stl)
{
    // Both statics are initialised on the first call, so that call writes both files whichever
    // format it asked for. Later calls reuse the paths.
    static const std::string obj = WriteObj(TriangleCount());
    static const std::string binaryStl = WriteStl(TriangleCount());
    return stl ? binaryStl : obj;
}

void BareAssimp(benchmark::State& state)
{
    // Range 1 picks the stl file; any other value picks the obj.
    const std::string& path = File(state.range(0) == 1);
    for (auto _ : state)
    {
        // A new importer each iteration means no scene is carried between reads.
        Assimp::Importer importer;
        importer.SetPropertyInteger("PP_LBW_MAX_WEIGHTS", 4);
        const aiScene* scene = importer.ReadFile(path.c_str(), aiProcess_Triangulate | aiProcess_GenSmoothNormals);
        if (!scene)
            state.SkipWithError(importer.GetErrorString());
        benchmark::DoNotOptimize(scene);
    }
    state.counters["triangles"] = TriangleCount();
}

void TeskImport(benchmark::State& state)
{
    const std::string& path = File(state.range(0) == 1);
    for (auto _ : state)
    {
        // The reader and mesh are rebuilt each iteration. DoNotOptimize on the points keeps the
        // compiler from dropping the import's result.
        std::unique_ptr<tesk::Importer> reader = tesk::Importer::Create(path, true);
        tesk::Mesh mesh;
        if (!reader || !reader->ReadMesh(mesh, 0))
            state.SkipWithError("import failed");
        benchmark::DoNotOptimize(mesh.points.get());
    }
    state.counters["triangles"] = TriangleCount();
}

// Argument 0: obj, 1: binary stl.
BENCHMARK(BareAssimp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TeskImport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// A custom main removes the generated files after all benchmarks. Calling File here writes the
// files first if no benchmark did, so both removals always have a file to delete.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(File(false).c_str());
    std::remove(File(true).c_str());
    return 0;
}
