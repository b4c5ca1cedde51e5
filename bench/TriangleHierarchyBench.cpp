// Line queries per second of tesk::AabbHierarchy against testing every
// triangle (the same facing rule and triangle test), on a closed sphere mesh
// plus a triangle soup. The ratio is what the tree is for.
//
//   TriangleHierarchyBench --benchmark_counters_tabular=true
// Sizes: ORVO_BENCH_TRIANGLES (default 100000), ORVO_BENCH_LINES (default 1000).

#include <tesk/core/AabbHierarchy.h>

#include <shapemath/Geometry.h>

#include <benchmark/benchmark.h>

#include <glm/geometric.hpp>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// An unset variable gives the fallback; a set one is parsed as base 10, and text without leading
// digits gives 0.
size_t EnvSize(const char* name, size_t fallback)
{
    const char* value = std::getenv(name);
    return value ? static_cast<size_t>(std::strtoull(value, nullptr, 10)) : fallback;
}

struct Fixture
{
    std::vector<geom::Triangle3> triangles;
    geom::TAabb<3, float> box;
    std::vector<geom::Line<3>> lines;
};

const Fixture& GetFixture()
{
    // Built once on first call and shared by all three benchmarks, with a fixed seed of 7, so each
    // run sees the same triangles and lines.
    static const Fixture fixture = [] {
        Fixture f;
        const size_t count = EnvSize("ORVO_BENCH_TRIANGLES", 100000);
        const size_t lineCount = EnvSize("ORVO_BENCH_LINES", 1000);
        std::mt19937 rng(7);
        // Half the triangles on a sphere of radius 3, half scattered around it.
        const int segments = std::max(4, static_cast<int>(std::sqrt(static_cast<double>(count) / 4.0)));
        const int rings = segments;
        auto point = [&](int r, int s) {
            // theta runs from 0 to pi over the rings and phi from 0 to 2pi over the segments, so r
            // + 1 = rings reaches the lower pole and s + 1 = segments gives the same point as s =
            // 0 up to rounding.
            const float theta = 3.14159265f * static_cast<float>(r) / static_cast<float>(rings);
            const float phi = 6.2831853f * static_cast<float>(s) / static_cast<float>(segments);
            return 3.0f * glm::vec3(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
        };
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s < segments; ++s) {
                geom::Triangle3 a, b;
                a.a = point(r, s), a.b = point(r, s + 1), a.c = point(r + 1, s + 1);
                b.a = point(r, s), b.b = point(r + 1, s + 1), b.c = point(r + 1, s);
                f.triangles.push_back(a);
                f.triangles.push_back(b);
            }
        std::uniform_real_distribution<float> position(-6.0f, 6.0f), unit(-1.0f, 1.0f), size(0.05f, 0.5f);
        // For a small count the sphere alone can exceed it: count 10 gives segments 4 and 32
        // sphere triangles, this loop never runs, and resize keeps only the first 10.
        while (f.triangles.size() < count) {
            geom::Triangle3 t;
            t.a = glm::vec3(position(rng), position(rng), position(rng));
            const float scale = size(rng);
            t.b = t.a + scale * glm::vec3(unit(rng), unit(rng), unit(rng));
            t.c = t.a + scale * glm::vec3(unit(rng), unit(rng), unit(rng));
            f.triangles.push_back(t);
        }
        f.triangles.resize(count);
        // Scattered corners lie within 0.5 per axis of a point in [-6, 6], so every triangle stays
        // inside [-6.5, 6.5], within this box.
        f.box = geom::TAabb<3, float>(glm::vec3(-7.0f), glm::vec3(7.0f));
        for (size_t i = 0; i < lineCount; ++i) {
            glm::vec3 d(unit(rng), unit(rng), unit(rng));
            // Directions are not normalised; one shorter than 0.1 is replaced by +z.
            if (glm::length(d) < 0.1f)
                d = glm::vec3(0, 0, 1);
            f.lines.emplace_back(glm::vec3(position(rng), position(rng), position(rng)), d);
        }
        return f;
    }();
    return fixture;
}

void BM_Build(benchmark::State& state)
{
    const Fixture& f = GetFixture();
    for (auto _ : state) {
        // The copy happens inside the timed loop, so build time includes copying the triangles.
        std::vector<geom::Triangle3> triangles = f.triangles;
        tesk::AabbHierarchy hierarchy(triangles, f.box);
        benchmark::DoNotOptimize(&hierarchy);
    }
    state.counters["triangles"] = static_cast<double>(f.triangles.size());
}
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond);

void BM_HierarchyQueries(benchmark::State& state)
{
    const Fixture& f = GetFixture();
    std::vector<geom::Triangle3> triangles = f.triangles;
    // Built once outside the loop, so only the queries are timed.
    const tesk::AabbHierarchy hierarchy(triangles, f.box);
    size_t hits = 0;
    for (auto _ : state) {
        for (const geom::Line<3>& line : f.lines) {
            std::vector<glm::vec3> out;
            hierarchy.GetIntersections(line, &out);
            hits += out.size();
        }
    }
    // Passing the total on makes the query results count as used, so they are not optimised away.
    benchmark::DoNotOptimize(hits);
    // kIsRate divides the number of lines queried by the elapsed time, giving lines per second.
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations() * f.lines.size()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HierarchyQueries)->Unit(benchmark::kMillisecond);

void BM_BruteForceQueries(benchmark::State& state)
{
    const Fixture& f = GetFixture();
    size_t hits = 0;
    for (auto _ : state) {
        for (const geom::Line<3>& line : f.lines) {
            std::vector<glm::vec3> out;
            for (const geom::Triangle3& t : f.triangles) {
                // A triangle is skipped when its normal points against the line's direction
                // (negative dot product); this normal is computed again for every line.
                const glm::vec3 n = glm::normalize(glm::cross(t.b - t.a, t.c - t.a));
                if (glm::dot(n, line.direction) < 0.0f)
                    continue;
                glm::vec3 p;
                if (geom::LineTriangleIntersection(t, line, p))
                    out.push_back(p);
            }
            hits += out.size();
        }
    }
    benchmark::DoNotOptimize(hits);
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations() * f.lines.size()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BruteForceQueries)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
