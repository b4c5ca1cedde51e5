/*
 * Registers shader programs from files and from source into a kbr::ProgramList, then inspects the
 * linked GL programs to see what reached them. SetUp writes a stub stage for every file that each
 * program table names into a scratch directory and points kbr's shader build directory there, so
 * each registration compiles those stubs. The fragment stub sizes a uniform array by a
 * placeholder; reading back that array's size from the driver shows the replacement value. The
 * geometry stub declares three output vertices, which tells a three-stage program from a two-stage
 * one.
 */
#include <orvo_draw/detail/ShaderPrograms.h>

#include "GlTestUtil.h"
#include "TestUtil.h"

#include <kbr/ProgramList.h>

#include <glbinding/gl/gl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace gl;
namespace programs = orvo::draw::programs;

namespace {

// Minimal stages by extension. The fragment stage sizes an array by the
// placeholders, so the replacement that reached the source can be read back
// from the linked program.
std::string StageSource(const std::string& path)
{
    // The stage kind is chosen by file extension alone. Any name ending neither in .vert nor in
    // .geom receives the fragment stub.
    if (path.size() > 5 && path.compare(path.size() - 5, 5, ".vert") == 0)
        return "#version 430\nvoid main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n";
    if (path.size() > 5 && path.compare(path.size() - 5, 5, ".geom") == 0)
        return "#version 430\nlayout(points) in;\nlayout(points, max_vertices = 3) out;\n"
               "void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }\n";
    // The #ifndef lets a SAMPLES defined earlier in the source take precedence; otherwise the
    // placeholder must have been replaced by a number, or the stage fails to compile. Reading
    // probe[SAMPLES - 1] uses the last element, so the reported array size is the declared size
    // rather than one trimmed to the highest element used.
    return "#version 430\n"
           "#ifndef SAMPLES\n#define SAMPLES _SHADER_SAMPLES_\n#endif\n"
           "uniform float probe[SAMPLES];\nout vec4 result;\n"
           "void main() { result = vec4(probe[SAMPLES - 1]); }\n";
}

class ProgramRegistration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kbr_test::GetWindow();
        dir = orvo_draw_test::ScratchPath("shaders");
        // Covers every file table, including those that only the second test registers. Stages
        // with an empty path, such as an absent geometry stage, are skipped.
        for (const programs::ProgramFiles* files :
             {&programs::SIMPLE_COLOR_FILES, &programs::DEFERRED_FILES, &programs::AVG_MSAA_FILES,
              &programs::FXAA_FILES, &programs::GEOM_POINTS_FILES, &programs::GEOM_FACES_FILES,
              &programs::GEOM_NORMALS_FILES, &programs::CIRCLE_FILES, &programs::GRAPH_FILES,
              &programs::IMAGE_FILES, &programs::SKINNED_MESH_FILES})
            for (const char* stage : {files->vertex, files->geometry, files->fragment})
            {
                if (stage[0] == '\0')
                    continue;
                const std::filesystem::path path = dir / stage;
                // Stage paths may contain directories, such as the renderers/ path the
                // skinned-mesh test rewrites, so those directories are created first.
                std::filesystem::create_directories(path.parent_path());
                std::ofstream(path) << StageSource(stage);
            }
        // Set after the files exist; the registrations in the tests then load from this directory.
        kbr::SetShaderBuildDirectory(dir.string());
    }

    // 3 with the geometry stage of the test files, 2 without one, 0 when the
    // name is not registered.
    GLint Stages(const std::string& name)
    {
        if (!list.Exist(name))
            return 0;
        // Use makes the program current so the helper can query it. The stub geometry stage is the
        // only source written here that declares three output vertices.
        list.Use(name);
        return orvo_draw_test::GeometryVerticesOut(orvo_draw_test::CurrentProgram()) == 3 ? 3 : 2;
    }

    // The array size the placeholder gave the fragment stage's probe array.
    GLint ProbeSize(const std::string& name)
    {
        list.Use(name);
        const GLuint program = orvo_draw_test::CurrentProgram();
        // probe[0] is the resource name of the uniform array. A result of -1 means the linked
        // program has no such active uniform.
        const GLuint index = glGetProgramResourceIndex(program, GL_UNIFORM, "probe[0]");
        if (index == GL_INVALID_INDEX)
            return -1;
        const GLenum property = GL_ARRAY_SIZE;
        GLint size = -1;
        glGetProgramResourceiv(program, GL_UNIFORM, index, 1, &property, 1, nullptr, &size);
        return size;
    }

    std::filesystem::path dir;
    kbr::ProgramList list;
};

TEST_F(ProgramRegistration, EveryFileProgramWithItsStagesAndOnlyOnce)
{
    struct Case
    {
        std::string name;
        const programs::ProgramFiles& files;
        GLint stages;
    };
    const std::vector<Case> cases = {
        {programs::SIMPLE_COLOR, programs::SIMPLE_COLOR_FILES, 2},
        {programs::FXAA, programs::FXAA_FILES, 2},
        {programs::GEOM_POINTS, programs::GEOM_POINTS_FILES, 3},
        {programs::GEOM_FACES, programs::GEOM_FACES_FILES, 3},
        {programs::GEOM_NORMALS, programs::GEOM_NORMALS_FILES, 3},
        {programs::CIRCLE, programs::CIRCLE_FILES, 3},
        {programs::GRAPH, programs::GRAPH_FILES, 2},
        {programs::IMAGE, programs::IMAGE_FILES, 3},
    };
    // Each program registers once with SAMPLES 1. A second call under the same name with SAMPLES 2
    // must return false and leave the first linked program in place. The final count confirms one
    // list entry per case.
    for (const Case& c : cases)
    {
        // The fragment stages here need the sample placeholder replaced.
        EXPECT_TRUE(programs::RegisterProgram(&list, c.name, c.files, {{"_SHADER_SAMPLES_", "1"}})) << c.name;
        EXPECT_EQ(Stages(c.name), c.stages) << c.name;
        const GLuint first = orvo_draw_test::CurrentProgram();
        EXPECT_FALSE(programs::RegisterProgram(&list, c.name, c.files, {{"_SHADER_SAMPLES_", "2"}})) << c.name;
        list.Use(c.name);
        EXPECT_EQ(orvo_draw_test::CurrentProgram(), first) << c.name << ": the first registration stays";
    }
    EXPECT_EQ(list.GetAllProgramNames().size(), cases.size());
}

TEST_F(ProgramRegistration, ReplacementTablesReachTheSources)
{
    EXPECT_TRUE(programs::RegisterProgram(&list, programs::DEFERRED, programs::DEFERRED_FILES,
                                          programs::SampleCountReplacements(orvo::draw::AntiAliasing::MSAA16)));
    EXPECT_EQ(ProbeSize(programs::DEFERRED), 16);
    EXPECT_TRUE(programs::RegisterProgram(&list, programs::AVG_MSAA, programs::AVG_MSAA_FILES,
                                          programs::SampleCountReplacements(orvo::draw::AntiAliasing::FXAA)));
    EXPECT_EQ(ProbeSize(programs::AVG_MSAA), 1);

    // After the list is cleared the names register anew with the new count.
    list.ClearAll();
    // The cleared name registers again, this time with 4.
    EXPECT_TRUE(programs::RegisterProgram(&list, programs::DEFERRED, programs::DEFERRED_FILES,
                                          programs::SampleCountReplacements(orvo::draw::AntiAliasing::MSAA4)));
    EXPECT_EQ(ProbeSize(programs::DEFERRED), 4);

    // Skinned-mesh programs: one per bone count, the count's digits in the
    // name and in the source.
    std::ofstream(dir / "renderers/skinned_mesh.frag")
        << "#version 430\nuniform float probe[@BONECOUNT@];\nout vec4 result;\n"
           "void main() { result = vec4(probe[@BONECOUNT@ - 1]); }\n";
    // 24 appears twice. The second call finds the name already registered and adds nothing, so the
    // list ends with one B24 and one B3 beside VIS_DEFERRED; the AVG_MSAA entry went with
    // ClearAll.
    for (const uint32_t bones : {24u, 24u, 3u})
        programs::RegisterProgram(&list, programs::SkinnedMeshProgramName(bones), programs::SKINNED_MESH_FILES,
                                  programs::BoneCountReplacements(bones));
    EXPECT_EQ(list.GetAllProgramNames(),
              (std::vector<std::string>{"VIS_DEFERRED", "VIS_SKINNED_MESH_B24", "VIS_SKINNED_MESH_B3"}));
    EXPECT_EQ(ProbeSize("VIS_SKINNED_MESH_B24"), 24);
    EXPECT_EQ(ProbeSize("VIS_SKINNED_MESH_B3"), 3);
    // The skinned-mesh files include a geometry stage, hence 3.
    EXPECT_EQ(Stages("VIS_SKINNED_MESH_B3"), 3);
}

TEST_F(ProgramRegistration, SourceProgramsGoThroughAddFromSource)
{
    const std::string vertex = "#version 430\nvoid main() { gl_Position = vec4(0.0); }\n";
    const std::string fragment = "#version 430\nout vec4 result;\nvoid main() { result = vec4(1.0); }\n";
    // Source programs are checked the same way. A second registration under the name returns
    // false, and the program used for that name is still the first one.
    EXPECT_TRUE(programs::RegisterProgramFromSource(&list, programs::TEXT_RENDER, vertex, fragment));
    EXPECT_EQ(Stages(programs::TEXT_RENDER), 2);
    const GLuint first = orvo_draw_test::CurrentProgram();
    EXPECT_FALSE(programs::RegisterProgramFromSource(&list, programs::TEXT_RENDER, vertex, "not glsl"));
    list.Use(programs::TEXT_RENDER);
    EXPECT_EQ(orvo_draw_test::CurrentProgram(), first);
}

TEST_F(ProgramRegistration, WithoutAListNothingIsRegistered)
{
    orvo_draw_test::LogCapture log;
    // With a null list both calls return false, and each logs exactly one message.
    EXPECT_FALSE(programs::RegisterProgram(nullptr, programs::GRAPH, programs::GRAPH_FILES));
    EXPECT_FALSE(programs::RegisterProgramFromSource(nullptr, programs::TEXT_RENDER, "", ""));
    EXPECT_EQ(log.Messages().size(), 2u);
}

} // namespace
