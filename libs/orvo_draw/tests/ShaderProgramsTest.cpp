/*
 * Checks pure helpers of the shader program list without a GL context. These are the sample-count
 * text substituted for _SHADER_SAMPLES_, the program name and @BONECOUNT@ text per bone count, the
 * line-field colour gradient and the out-of-range pixel constant. Each test is table driven, so a
 * new case is one row.
 */
#include <orvo_draw/detail/ShaderPrograms.h>

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace programs = orvo::draw::programs;
using orvo::draw::AntiAliasing;

TEST(ShaderPrograms, SampleCountTexts)
{
    struct Case
    {
        int method;
        std::string text;
    };
    // Methods 0 to 4 expect 1, 2, 4, 8 and 16. Methods 5, 6 and a cast 255 all expect 1, which
    // covers values outside the enum's range.
    const std::vector<Case> cases = {{0, "1"}, {1, "2"}, {2, "4"}, {3, "8"}, {4, "16"}, {5, "1"}, {6, "1"}, {255, "1"}};
    for (const Case& c : cases)
    {
        const auto replacements = programs::SampleCountReplacements(static_cast<AntiAliasing>(c.method));
        ASSERT_EQ(replacements.size(), 1u);
        EXPECT_EQ(replacements.begin()->first, "_SHADER_SAMPLES_");
        EXPECT_EQ(replacements.begin()->second, c.text) << "method " << c.method;
        // The integer sample count and the replacement text must agree for every method.
        EXPECT_EQ(std::to_string(programs::GetSampleCount(static_cast<AntiAliasing>(c.method))), c.text);
    }
}

TEST(ShaderPrograms, SkinnedMeshNameAndBoneCount)
{
    struct Case
    {
        uint32_t bones;
        std::string name;
        std::string digits;
    };
    // The largest uint32_t checks that name and text are printed unsigned, with no wrap to a
    // negative number.
    const std::vector<Case> cases = {
        {0, "VIS_SKINNED_MESH_B0", "0"},
        {24, "VIS_SKINNED_MESH_B24", "24"},
        {100, "VIS_SKINNED_MESH_B100", "100"},
        {4294967295u, "VIS_SKINNED_MESH_B4294967295", "4294967295"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(programs::SkinnedMeshProgramName(c.bones), c.name);
        const auto replacements = programs::BoneCountReplacements(c.bones);
        ASSERT_EQ(replacements.size(), 1u);
        EXPECT_EQ(replacements.at("@BONECOUNT@"), c.digits);
    }
}

TEST(ShaderPrograms, LineFieldGradient)
{
    const auto& gradient = programs::GetLineFieldGradient();
    struct Case
    {
        float time;
        tesk::Color3f colour;
    };
    // Times below 0 or above 1 clamp to the end colours. 0.005 lies halfway between the keys at 0
    // and 0.01, so its blue 0.6 is the mean of 0.4 and 0.8.
    const std::vector<Case> cases = {
        {-5.0f, {0, 0, 0.4f}},    {0.0f, {0, 0, 0.4f}},  {0.01f, {0, 0, 0.8f}},
        {0.005f, {0, 0, 0.6f}},   {1.0f, {1, 1, 0}},     {7.0f, {1, 1, 0}},
        {0.225f, {0.65f, 0, 0.25f}}, {0.64f, {0.9f, 0.4f, 0}},
    };
    for (const Case& c : cases)
    {
        const tesk::Color3f v = gradient.GetValueAtTime(c.time);
        EXPECT_NEAR(v.r, c.colour.r, 1e-5f) << c.time;
        EXPECT_NEAR(v.g, c.colour.g, 1e-5f) << c.time;
        EXPECT_NEAR(v.b, c.colour.b, 1e-5f) << c.time;
    }
    const auto& keys = gradient.GetKeyFrames();
    ASSERT_EQ(keys.size(), 6u);
    // Key times must rise strictly for the interpolation above to be defined between neighbours.
    for (size_t i = 1; i < keys.size(); ++i)
        EXPECT_LT(keys[i - 1].time, keys[i].time);
}

TEST(ShaderPrograms, OutOfRangePixelIsBlack)
{
    const tesk::Color3b& pixel = programs::GetOutOfRangePixel();
    EXPECT_EQ(pixel, tesk::Color3b(0, 0, 0));
    EXPECT_EQ(&pixel, &programs::GetOutOfRangePixel()) << "one constant, handed out by reference";
}
