#pragma once

// The vocabulary by which the library's programs are registered in and
// selected from the render system's program list: every program is addressed
// by name only, registered once under that name, and a renderer draws only in
// the passes of its own programs' names (compared as exact, case-sensitive
// text). The names are not exported: each source file that includes this
// header holds its own copies, built when the library is loaded.

#include <orvo_draw/AntiAliasing.h>
#include <orvo_draw/orvo_draw_export.h>

#include <tesk/core/Color.h>
#include <tesk/core/Interpolator.h>

#include <cstdint>
#include <map>
#include <string>

namespace kbr {
class ProgramList;
}

namespace orvo::draw::programs {

static const std::string SIMPLE_COLOR = "VIS_SIMPLE_COLOR";
static const std::string DEFERRED = "VIS_DEFERRED";
static const std::string AVG_MSAA = "AVG_MSAA";
static const std::string FXAA = "VIS_FXAA";
static const std::string TEXT_RENDER = "VIS_TEXT_RENDER";
static const std::string GEOM_POINTS = "VIS_GEOM_POINTS";
static const std::string GEOM_FACES = "VIS_GEOM_FACES";
static const std::string GEOM_NORMALS = "VIS_GEOM_NORMALS";
static const std::string CIRCLE = "ORVODRAW_CIRCLE_SHADER";
static const std::string GRAPH = "VIS_GRAPH";
static const std::string IMAGE = "VIS_IMAGE";
// Followed by the bone count's decimal digits: renderers of skeletons with
// equal bone counts share one program.
static const std::string SKINNED_MESH_PREFIX = "VIS_SKINNED_MESH_B";

// Placeholders of the replacement tables handed over with a registration.
static const std::string SAMPLES_PLACEHOLDER = "_SHADER_SAMPLES_";
static const std::string BONE_COUNT_PLACEHOLDER = "@BONECOUNT@";

using Replacements = std::map<std::string, std::string>;

// Stage files relative to the shader folder of the asset directory; an empty
// geometry stage means the program has none.
struct ProgramFiles
{
    const char* vertex;
    const char* geometry;
    const char* fragment;
};

static const ProgramFiles SIMPLE_COLOR_FILES{"core/simple.vert", "", "core/simple.frag"};
static const ProgramFiles DEFERRED_FILES{"fullscreen_quad.vert", "", "system/lighting_pass.frag"};
static const ProgramFiles AVG_MSAA_FILES{"fullscreen_quad.vert", "", "system/msaa.frag"};
static const ProgramFiles FXAA_FILES{"fullscreen_quad.vert", "", "system/fxaa.frag"};
static const ProgramFiles GEOM_POINTS_FILES{"core/points.vert", "core/points.geom", "core/points.frag"};
static const ProgramFiles GEOM_FACES_FILES{"core/faces.vert", "core/faces.geom", "core/faces.frag"};
static const ProgramFiles GEOM_NORMALS_FILES{"core/points.vert", "core/normals.geom", "core/simple.frag"};
static const ProgramFiles CIRCLE_FILES{"renderers/circle.vert", "renderers/circle.geom", "renderers/circle.frag"};
static const ProgramFiles GRAPH_FILES{"renderers/graph.vert", "", "renderers/graph.frag"};
static const ProgramFiles IMAGE_FILES{"renderers/image.vert", "renderers/image.geom", "renderers/image.frag"};
static const ProgramFiles SKINNED_MESH_FILES{"renderers/skinned_mesh.vert", "renderers/skinned_mesh.geom",
                                             "renderers/skinned_mesh.frag"};
static const ProgramFiles SKINNED_MESH_POINTS_FILES{"renderers/skinned_mesh.vert",
                                                    "renderers/skinned_mesh_points.geom",
                                                    "renderers/skinned_mesh.frag"};

// Samples per pixel of the G-buffer: 2, 4, 8, 16 for methods 1 to 4, else 1.
ORVO_DRAW_EXPORT unsigned GetSampleCount(AntiAliasing method);
// "_SHADER_SAMPLES_" mapped to the sample count in decimal.
ORVO_DRAW_EXPORT Replacements SampleCountReplacements(AntiAliasing method);
// "VIS_SKINNED_MESH_B" followed by the count's digits, no sign or leading zeros.
ORVO_DRAW_EXPORT std::string SkinnedMeshProgramName(uint32_t boneCount);
// "@BONECOUNT@" mapped to the same digits.
ORVO_DRAW_EXPORT Replacements BoneCountReplacements(uint32_t boneCount);

// Registers a program built from stage files under name, unless the list
// already holds that name: the first registration stays until the list is
// cleared. The geometry stage is set only when the files name one. Returns
// whether it registered.
ORVO_DRAW_EXPORT bool RegisterProgram(kbr::ProgramList* list, const std::string& name, const ProgramFiles& files,
                                      const Replacements& replacements = {});
// The same for a program whose stages are source texts built into the library.
ORVO_DRAW_EXPORT bool RegisterProgramFromSource(kbr::ProgramList* list, const std::string& name,
                                                const std::string& vertexSource, const std::string& fragmentSource,
                                                const Replacements& replacements = {});

// The colour gradient of the line-field renderer, built once at load from six
// keys between dark blue at 0 and yellow at 1.
ORVO_DRAW_EXPORT const tesk::Interpolator<tesk::Color3f>& GetLineFieldGradient();
// The colour the raster renderer answers for a pixel outside its raster:
// black, never written.
ORVO_DRAW_EXPORT const tesk::Color3b& GetOutOfRangePixel();

} // namespace orvo::draw::programs
