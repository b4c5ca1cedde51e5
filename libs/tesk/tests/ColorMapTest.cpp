/*
 * Tests the colour-map functions. MapValueToColor maps one value, MapValuesToColors maps a vector
 * with an optional transform, and ColorMapToString gives each map's name. They are checked against
 * a reference CSV made outside the library, and the viridis and inferno table lookups are checked
 * bit for bit against an Interpolator that bisects over the same tables. Other tests cover key
 * colours, clamping of out-of-range and NaN inputs, the fallback for maps outside the enumeration,
 * bulk against one-by-one results, and log entries for empty or throwing transforms. The first
 * test does its lookups from several threads.
 */
#include <tesk/core/ColorMap.h>
#include <tesk/core/Interpolator.h>
#include <tesk/core/detail/ColorMapTables.h>

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using tesk::ColorMap;

struct Reference
{
    // Map index as an int, the input value, and the expected channels.
    int map;
    float value;
    float r, g, b;
};

// Made by data/colormap_reference.py from matplotlib's tables and the maps'
// key colours, independently of the library.
std::vector<Reference> LoadReference()
{
    // ORVO_TEST_DATA_DIR comes from the build. A missing file gives no rows, which the row-count
    // checks below catch.
    std::ifstream file(std::string(ORVO_TEST_DATA_DIR) + "/colormap_reference.csv");
    std::vector<Reference> rows;
    std::string line;
    std::getline(file, line); // header
    while (std::getline(file, line))
    {
        std::stringstream fields(line);
        std::string map, value, r, g, b;
        std::getline(fields, map, ',');
        std::getline(fields, value, ',');
        std::getline(fields, r, ',');
        std::getline(fields, g, ',');
        std::getline(fields, b, ',');
        // strtof gives 0 for a field it cannot parse, while stoi throws on a bad map field.
        rows.push_back({std::stoi(map), std::strtof(value.c_str(), nullptr), std::strtof(r.c_str(), nullptr),
                        std::strtof(g.c_str(), nullptr), std::strtof(b.c_str(), nullptr)});
    }
    return rows;
}

void ExpectColor(const tesk::Color3f& actual, float r, float g, float b, float tolerance = 1e-6f)
{
    EXPECT_NEAR(actual.r, r, tolerance);
    EXPECT_NEAR(actual.g, g, tolerance);
    EXPECT_NEAR(actual.b, b, tolerance);
}

// Kept first: in its own process it makes the first lookups into every map,
// from several threads at once.
TEST(ColorMapTest, ConcurrentFirstLookupsAgree)
{
    const auto rows = LoadReference();
    ASSERT_GT(rows.size(), 3000u);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // Thread t takes rows t, t+3, t+6 and so on, so the eight threads overlap and the same rows
    // are looked up at once; the counter is atomic for that reason.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&rows, &wrong, t] {
            for (size_t i = t; i < rows.size(); i += 3)
            {
                const Reference& row = rows[i];
                const tesk::Color3f c = tesk::MapValueToColor(row.value, static_cast<ColorMap>(row.map));
                if (std::fabs(c.r - row.r) > 1e-5f || std::fabs(c.g - row.g) > 1e-5f || std::fabs(c.b - row.b) > 1e-5f)
                    ++wrong;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(ColorMapTest, EveryMapMatchesTheIndependentReference)
{
    // row.map indexes this array directly, so the reference must hold only maps 0 to 7, each in
    // more than 100 rows.
    int perMap[8] = {};
    for (const Reference& row : LoadReference())
    {
        SCOPED_TRACE(tesk::ColorMapToString(static_cast<ColorMap>(row.map)) + " at " + std::to_string(row.value));
        ExpectColor(tesk::MapValueToColor(row.value, static_cast<ColorMap>(row.map)), row.r, row.g, row.b, 1e-5f);
        ++perMap[row.map];
    }
    for (int count : perMap)
        EXPECT_GT(count, 100);
}

// The table maps look their segment up from the value instead of bisecting;
// the colours must be those of the bisecting interpolator bit for bit: at
// every key, at the floats either side of it and at random values.
TEST(ColorMapTest, TableLookupEqualsTheBisectingInterpolator)
{
    const struct
    {
        ColorMap map;
        // Points to a whole 256 by 3 table of floats.
        const float (*table)[256][3];
    } maps[] = {{ColorMap::VIRIDIS, &tesk::detail::VIRIDIS_TABLE}, {ColorMap::INFERNO, &tesk::detail::INFERNO_TABLE}};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const auto& entry : maps)
    {
        std::vector<tesk::Color3f> colors;
        for (const auto& rgb : *entry.table)
        {
            tesk::Color3f c;
            c.r = rgb[0];
            c.g = rgb[1];
            c.b = rgb[2];
            colors.push_back(c);
        }
        const tesk::Interpolator<tesk::Color3f> bisecting(colors);
        std::vector<float> values;
        for (const auto& key : bisecting.GetKeyFrames())
            for (float v : {key.time, std::nextafter(key.time, 0.0f), std::nextafter(key.time, 2.0f)})
                values.push_back(v);
        for (int i = 0; i < 100000; ++i)
            values.push_back(unit(random));
        const std::vector<tesk::Color3f> bulk = tesk::MapValuesToColors(values, entry.map);
        ASSERT_EQ(bulk.size(), values.size());
        int differing = 0;
        for (size_t i = 0; i < values.size(); ++i)
        {
            // The bisecting side gets its time clamped to [0, 1], since nextafter past the last
            // key goes above 1. The map functions must clamp the same way to match.
            const tesk::Color3f expected = bisecting.GetValueAtTime(std::min(std::max(values[i], 0.0f), 1.0f));
            const tesk::Color3f one = tesk::MapValueToColor(values[i], entry.map);
            for (const tesk::Color3f& c : {one, bulk[i]})
                differing += c.r != expected.r || c.g != expected.g || c.b != expected.b;
        }
        EXPECT_EQ(differing, 0) << tesk::ColorMapToString(entry.map);
    }
}

TEST(ColorMapTest, KeyColoursAndClamping)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        ColorMap map;
        float value;
        float r, g, b;
    };
    // Rainbow with -3, -inf or NaN gives its first colour (0, 0, 1), and with 7 or +inf its last
    // colour (1, 0, 1).
    const Case cases[] = {
        {ColorMap::RAINBOW, 0.1f, 0, 0.5f, 1},
        {ColorMap::THERMAL, 0.05f, 0, 0, 0.75f},
        {ColorMap::BLUE_TO_RED, 0.25f, 0.5f, 0, 1},
        {ColorMap::RED_TO_GREEN, 0.75f, 0.5f, 1, 0},
        {ColorMap::GRAY_SCALE, 0.5f, 0.5f, 0.5f, 0.5f},
        {ColorMap::RAINBOW, 0.4f, 0, 1, 0},
        {ColorMap::RAINBOW, -3.0f, 0, 0, 1},
        {ColorMap::RAINBOW, -inf, 0, 0, 1},
        {ColorMap::RAINBOW, nan, 0, 0, 1},
        {ColorMap::RAINBOW, 7.0f, 1, 0, 1},
        {ColorMap::RAINBOW, inf, 1, 0, 1},
        {ColorMap::VIRIDIS, 0.0f, 0.267004f, 0.004874f, 0.329415f},
        {ColorMap::VIRIDIS, 1.0f, 0.993248f, 0.906157f, 0.143936f},
        {ColorMap::INFERNO, 0.0f, 0.001462f, 0.000466f, 0.013866f},
        {ColorMap::CUBEHELIX, 0.0f, 0, 0, 0},
        {ColorMap::CUBEHELIX, 1.0f, 1, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(tesk::ColorMapToString(c.map) + " at " + std::to_string(c.value));
        ExpectColor(tesk::MapValueToColor(c.value, c.map), c.r, c.g, c.b);
    }
}

TEST(ColorMapTest, NamesAndMapsOutsideTheEnumeration)
{
    // The names are listed by enum value, 0 to 7.
    const char* names[] = {"rainbow",   "thermal", "blue to red", "red to green",
                           "gray-scale", "viridis", "inferno",     "cubehelix"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(tesk::ColorMapToString(static_cast<ColorMap>(i)), names[i]);
    for (int bad : {8, -1, 1000})
    {
        // A value outside the enumeration gets an empty name and one fixed colour for every input,
        // in single and bulk mapping alike.
        EXPECT_EQ(tesk::ColorMapToString(static_cast<ColorMap>(bad)), "");
        for (float value : {0.0f, 0.5f, 1.0f})
            ExpectColor(tesk::MapValueToColor(value, static_cast<ColorMap>(bad)), 211 / 255.0f, 19 / 255.0f,
                        90 / 255.0f);
        const auto colors = tesk::MapValuesToColors({0.2f, 0.9f}, static_cast<ColorMap>(bad));
        ASSERT_EQ(colors.size(), 2u);
        ExpectColor(colors[1], 211 / 255.0f, 19 / 255.0f, 90 / 255.0f);
    }
}

TEST(ColorMapTest, BulkMappingEqualsElementWiseMapping)
{
    // Empty input gives empty output, with or without a transform.
    EXPECT_TRUE(tesk::MapValuesToColors({}, ColorMap::VIRIDIS).empty());
    EXPECT_TRUE(tesk::MapValuesToColors({}, [](float v) { return v; }, ColorMap::VIRIDIS).empty());

    std::vector<float> values(100003);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i % 1000) / 500.0f - 0.5f;
    for (int map = 0; map < 8; ++map)
    {
        const auto colors = tesk::MapValuesToColors(values, static_cast<ColorMap>(map));
        ASSERT_EQ(colors.size(), values.size());
        // Every 97th value is compared exactly with the one-by-one result.
        for (size_t i = 0; i < values.size(); i += 97)
        {
            const auto expected = tesk::MapValueToColor(values[i], static_cast<ColorMap>(map));
            ASSERT_EQ(colors[i].r, expected.r);
            ASSERT_EQ(colors[i].g, expected.g);
            ASSERT_EQ(colors[i].b, expected.b);
        }
    }

    // The transform runs once per value, and scaling inside it equals mapping
    // the scaled values.
    std::atomic<size_t> calls{0};
    const auto scaled = tesk::MapValuesToColors(
        values, [&calls](float v) { return ++calls, (v + 0.5f) / 2.0f; }, ColorMap::INFERNO);
    EXPECT_EQ(calls.load(), values.size());
    std::vector<float> prescaled(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        prescaled[i] = (values[i] + 0.5f) / 2.0f;
    const auto direct = tesk::MapValuesToColors(prescaled, ColorMap::INFERNO);
    ASSERT_EQ(scaled.size(), direct.size());
    for (size_t i = 0; i < values.size(); i += 101)
        ASSERT_EQ(scaled[i].g, direct[i].g);
}

TEST(ColorMapTest, EmptyOrThrowingTransformsGiveNothingAndALogEntry)
{
    tesk_test::LogCapture log;
    // An empty std::function gives no colours and one Error entry.
    EXPECT_TRUE(tesk::MapValuesToColors({0.5f}, std::function<float(float)>(), ColorMap::RAINBOW).empty());
    // The transform throws for every one of the 1000 values, yet only one more entry is logged, so
    // each failed call logs once and not once per value.
    const auto thrown = tesk::MapValuesToColors(
        std::vector<float>(1000, 0.5f),
        [](float v) -> float {
            if (v > 0.0f)
                throw std::runtime_error("no");
            return v;
        },
        ColorMap::RAINBOW);
    EXPECT_TRUE(thrown.empty());
    const auto messages = log.Messages();
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& m : messages)
    {
        EXPECT_EQ(m.type, utils::LogEntry::Type::Error);
        EXPECT_EQ(m.caller, "tesk::MapValuesToColors");
    }
}

} // namespace
