/*
 * Turns an anti-aliasing method or a bone count into program names and placeholder replacement
 * tables. It also keeps two shared colour constants, the line-field gradient and the out-of-range
 * pixel. Callers reach these through accessors that return references to one object each.
 */
#include <orvo_draw/detail/ShaderPrograms.h>

#include <string>
#include <utility>
#include <vector>

namespace orvo::draw::programs {

namespace {

// Built when the library is loaded, after the palette constants of this file.
const tesk::Interpolator<tesk::Color3f> LINE_FIELD_GRADIENT(std::vector<std::pair<float, tesk::Color3f>>{
    {0.0f, tesk::Color3f(0.0f, 0.0f, 0.4f)},
    {0.01f, tesk::Color3f(0.0f, 0.0f, 0.8f)},
    {0.09f, tesk::Color3f(0.5f, 0.0f, 0.5f)},
    {0.36f, tesk::Color3f(0.8f, 0.0f, 0.0f)},
    {0.64f, tesk::Color3f(0.9f, 0.4f, 0.0f)},
    {1.0f, tesk::Color3f(1.0f, 1.0f, 0.0f)},
});

const tesk::Color3b OUT_OF_RANGE_PIXEL(tesk::palette::BLACK);

} // namespace

unsigned GetSampleCount(AntiAliasing method)
{
    switch (method)
    {
    case AntiAliasing::MSAA2: return 2;
    case AntiAliasing::MSAA4: return 4;
    case AntiAliasing::MSAA8: return 8;
    case AntiAliasing::MSAA16: return 16;
    // Any method besides the four MSAA cases gets a single sample.
    default: return 1;
    }
}

Replacements SampleCountReplacements(AntiAliasing method)
{
    // For example, MSAA4 gives a table mapping "_SHADER_SAMPLES_" to "4".
    return Replacements{{SAMPLES_PLACEHOLDER, std::to_string(GetSampleCount(method))}};
}

std::string SkinnedMeshProgramName(uint32_t boneCount)
{
    // For example, 32 bones gives "VIS_SKINNED_MESH_B32".
    return SKINNED_MESH_PREFIX + std::to_string(boneCount);
}

Replacements BoneCountReplacements(uint32_t boneCount)
{
    // Uses the same std::to_string digits as SkinnedMeshProgramName, so a program's name and its
    // source substitution agree.
    return Replacements{{BONE_COUNT_PLACEHOLDER, std::to_string(boneCount)}};
}

const tesk::Interpolator<tesk::Color3f>& GetLineFieldGradient()
{
    return LINE_FIELD_GRADIENT;
}

const tesk::Color3b& GetOutOfRangePixel()
{
    return OUT_OF_RANGE_PIXEL;
}

} // namespace orvo::draw::programs
