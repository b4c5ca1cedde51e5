// Point clouds of positions, normals and colours: building, appending and
// erasing with a remap, side by side with a plain struct of std::vectors
// doing the same copies. The point count comes from ORVO_BENCH_POINTS
// (default 10 million):
//   ORVO_BENCH_POINTS=1000000 build/bench/PointCloudBench --benchmark_counters_tabular=true
#include <tesk/core/PointCloud.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Zero, negative or non-numeric text (atol gives 0) falls back to 10,000,000 points.
uint32_t PointCount()
{
    const char* text = std::getenv("ORVO_BENCH_POINTS");
    const long value = text != nullptr ? std::atol(text) : 0;
    return value > 0 ? uint32_t(value) : 10'000'000u;
}

// Every tenth point, so the erase meets many separate holes.
std::vector<uint32_t> EraseList(uint32_t n)
{
    // The list starts at 3 with a step of 10, so it is ascending and duplicate-free. For example,
    // n = 25 gives 3, 13, 23.
    std::vector<uint32_t> indices;
    for (uint32_t i = 3; i < n; i += 10)
        indices.push_back(i);
    return indices;
}

// This is the baseline: one separate std::vector per attribute, holding the same element types as
// the tesk cloud.
struct SoaCloud
{
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<tesk::Color3f> colors;
};

// Each pointer must have room for n entries. Normals stay constant, and among the colours only
// blue varies with i.
void Fill(glm::vec3* positions, glm::vec3* normals, tesk::Color3f* colors, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
    {
        const float f = float(i);
        positions[i] = glm::vec3(f, f * 0.5f, f * 0.25f);
        normals[i] = glm::vec3(0.0f, 0.0f, 1.0f);
        colors[i].r = 0.5f;
        colors[i].g = 0.25f;
        colors[i].b = f * 1e-9f;
    }
}

tesk::PointCloud MakeTesk(uint32_t n)
{
    // Normals and colours are added before Fill writes through GetNormals and GetColors.
    tesk::PointCloud cloud;
    cloud.Resize(n);
    cloud.AddNormals();
    cloud.AddColors();
    Fill(cloud.GetPositions(), cloud.GetNormals(), cloud.GetColors(), n);
    return cloud;
}

SoaCloud MakeSoa(uint32_t n)
{
    SoaCloud cloud;
    cloud.positions.resize(n);
    cloud.normals.resize(n);
    cloud.colors.resize(n);
    Fill(cloud.positions.data(), cloud.normals.data(), cloud.colors.data(), n);
    return cloud;
}

// Each iteration times allocation, fill and destruction of a whole cloud.
void Build_Tesk(benchmark::State& state)
{
    const uint32_t n = PointCount();
    for (auto _ : state)
    {
        tesk::PointCloud cloud = MakeTesk(n);
        benchmark::DoNotOptimize(cloud.GetPositions());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void Build_Soa(benchmark::State& state)
{
    const uint32_t n = PointCount();
    for (auto _ : state)
    {
        SoaCloud cloud = MakeSoa(n);
        benchmark::DoNotOptimize(cloud.positions.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

// Two halves; the target's storage is exactly full, so both sides reallocate.
void Append_Tesk(benchmark::State& state)
{
    // An odd count drops one point, since half is rounded down.
    const uint32_t half = PointCount() / 2;
    const tesk::PointCloud source = MakeTesk(half);
    for (auto _ : state)
    {
        // The copy of source runs paused, and so does the reset below, so only the Append call is
        // measured.
        state.PauseTiming();
        tesk::PointCloud target = source;
        state.ResumeTiming();
        target.Append(source);
        benchmark::DoNotOptimize(target.GetPositions());
        state.PauseTiming();
        target = tesk::PointCloud();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * half);
}

void Append_Soa(benchmark::State& state)
{
    const uint32_t half = PointCount() / 2;
    const SoaCloud source = MakeSoa(half);
    for (auto _ : state)
    {
        state.PauseTiming();
        SoaCloud target = source;
        state.ResumeTiming();
        // These are three separate inserts, one per attribute, to match what the tesk Append has
        // to copy.
        target.positions.insert(target.positions.end(), source.positions.begin(), source.positions.end());
        target.normals.insert(target.normals.end(), source.normals.begin(), source.normals.end());
        target.colors.insert(target.colors.end(), source.colors.begin(), source.colors.end());
        benchmark::DoNotOptimize(target.positions.data());
        state.PauseTiming();
        target = SoaCloud();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * half);
}

void EraseWithRemap_Tesk(benchmark::State& state)
{
    const uint32_t n = PointCount();
    const tesk::PointCloud original = MakeTesk(n);
    const std::vector<uint32_t> indices = EraseList(n);
    for (auto _ : state)
    {
        state.PauseTiming();
        tesk::PointCloud cloud = original;
        std::vector<int> remap;
        state.ResumeTiming();
        cloud.Erase(indices, &remap);
        benchmark::DoNotOptimize(remap.data());
        state.PauseTiming();
        cloud = tesk::PointCloud();
        state.ResumeTiming();
    }
    // Items are the erased points, about one in ten of n.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(indices.size()));
}

// The same hole filling on plain vectors: holes from the lowest up, survivors
// from the end, a remap of the moved points, then the vectors are cut.
void EraseWithRemap_Soa(benchmark::State& state)
{
    const uint32_t n = PointCount();
    const SoaCloud original = MakeSoa(n);
    const std::vector<uint32_t> indices = EraseList(n);
    for (auto _ : state)
    {
        state.PauseTiming();
        SoaCloud cloud = original;
        std::vector<int> remap;
        state.ResumeTiming();
        // Sorting and removing duplicates run inside the timed region. After this step,
        // sorted.size() is the number of distinct holes that kept relies on.
        std::vector<uint32_t> sorted = indices;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        std::vector<char> erased(n, 0);
        for (uint32_t i : sorted)
            erased[i] = 1;
        remap.assign(n, -1);
        // low searches upward for the next hole and high searches downward for the last survivor.
        // The survivor is copied into the hole, its remap entry records the new slot, and the
        // flags swap. For example, n = 5 with hole {1} moves point 4 to 1, sets remap[4] = 1 and
        // then stops with low = high = 4.
        int64_t low = 0;
        int64_t high = int64_t(n) - 1;
        while (true)
        {
            while (low < high && !erased[size_t(low)])
                ++low;
            while (high > low && erased[size_t(high)])
                --high;
            if (low >= high)
                break;
            cloud.positions[size_t(low)] = cloud.positions[size_t(high)];
            cloud.normals[size_t(low)] = cloud.normals[size_t(high)];
            cloud.colors[size_t(low)] = cloud.colors[size_t(high)];
            remap[size_t(high)] = int(low);
            erased[size_t(low)] = 0;
            erased[size_t(high)] = 1;
        }
        // When the loop ends, every survivor sits below kept. Remap stays -1 for erased points and
        // for survivors that never moved.
        const size_t kept = n - sorted.size();
        cloud.positions.resize(kept);
        cloud.normals.resize(kept);
        cloud.colors.resize(kept);
        benchmark::DoNotOptimize(remap.data());
        state.PauseTiming();
        cloud = SoaCloud();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(indices.size()));
}

} // namespace

// No fixed iteration count is set here, so the library picks one per benchmark.
BENCHMARK(Build_Tesk)->Unit(benchmark::kMillisecond);
BENCHMARK(Build_Soa)->Unit(benchmark::kMillisecond);
BENCHMARK(Append_Tesk)->Unit(benchmark::kMillisecond);
BENCHMARK(Append_Soa)->Unit(benchmark::kMillisecond);
BENCHMARK(EraseWithRemap_Tesk)->Unit(benchmark::kMillisecond);
BENCHMARK(EraseWithRemap_Soa)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
