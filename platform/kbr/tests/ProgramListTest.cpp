/*
 * Exercises ProgramList against a real GL context: each test writes GLSL sources into its own
 * directory and points the shader build directory there. It then builds programs from files or
 * from source strings and checks the results. Drawn programs are judged by counting pixels of a 16
 * x 16 target. Failed builds are judged by the log entries and by whether the name got registered.
 * SetUp must run in order: the window first, so a context exists for the target and compiles, then
 * the files, then the directory setting.
 */
#include <kbr/ProgramList.h>
#include <kbr/Queries.h>
#include <kbr/tests/support/GlTest.h>
#include <kbr/tests/support/LogRecorder.h>

#include <glbinding/gl/gl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace gl;
using utils::LogEntry;

namespace {

// gl_VertexID 0 to 3 gives the corners (-1,-1), (1,-1), (1,1), (-1,1) in fan order, so a
// four-vertex GL_TRIANGLE_FAN covers the whole target with no vertex buffer.
const char* const FULL_SCREEN = R"(#version 430
void main() { vec2 c = vec2(gl_VertexID == 1 || gl_VertexID == 2 ? 1.0 : -1.0, gl_VertexID >= 2 ? 1.0 : -1.0);
              gl_Position = vec4(c, 0.0, 1.0); })";

// One point in the middle of the target.
const char* const POINT = R"(#version 430
void main() { gl_Position = vec4(0.0625, 0.0625, 0.0, 1.0); gl_PointSize = 1.0; })";

// Turns the point into a quad over the whole target.
const char* const QUAD_FROM_POINT = R"(#version 430
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;
void main()
{
    for (int i = 0; i < 4; ++i) {
        gl_Position = vec4(i % 2 == 0 ? -1.0 : 1.0, i < 2 ? -1.0 : 1.0, 0.0, 1.0);
        EmitVertex();
    }
    EndPrimitive();
})";

// The colour is built from constants the replacement map supplies, used more
// than once and in both stages.
const char* const TEMPLATED_VERTEX = R"(#version 430
const float RED = RED_VALUE;
out float vRed;
void main() { vec2 c = vec2(gl_VertexID == 1 || gl_VertexID == 2 ? 1.0 : -1.0, gl_VertexID >= 2 ? 1.0 : -1.0);
              gl_Position = vec4(c, 0.0, 1.0); vRed = RED_VALUE * (RED / RED_VALUE); })";
// GREEN_VALUE is supplied as "(0.2 + 0.2)", so GREEN_VALUE * 0.5 is 0.2; pasted without the
// parentheses it would read 0.2 + 0.2 * 0.5 = 0.3, and the expected blue of 51 would not come out.
const char* const TEMPLATED_FRAGMENT = R"(#version 430
in float vRed;
out vec4 colour;
void main() { colour = vec4(vRed, GREEN_VALUE, GREEN_VALUE * 0.5, 1.0); })";

// Fixture giving every test a fresh source directory, a 16 x 16 render target and a recorder of
// log entries.
class ProgramListTest : public ::testing::Test
{
protected:
    // The window is fetched first and only for its current GL context; the target member and every
    // compile below need one.
    void SetUp() override
    {
        kbr_test::GetWindow();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder is named after suite and test, so no two tests share sources, and remove_all
        // clears whatever a previous run left behind.
        directory = std::filesystem::absolute(std::string(info->test_suite_name()) + "_" + info->name() + "_shaders");
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory / "core");
        Write("core/full.vert", FULL_SCREEN);
        Write("core/point.vert", POINT);
        Write("core/quad.geom", QUAD_FROM_POINT);
        Write("core/white.frag", "#version 430\nout vec4 colour; void main() { colour = vec4(1.0); }");
        Write("core/templated.vert", TEMPLATED_VERTEX);
        Write("core/templated.frag", TEMPLATED_FRAGMENT);
        Write("core/broken.frag", "#version 430\nout vec4 colour; void main() { colour = undefinedThing; }");
        // Stage paths given to AddFromFile are taken relative to this directory, here set with a
        // trailing separator.
        kbr::SetShaderBuildDirectory(directory.string() + "/");
        target.Clear({0, 0, 0, 1});
    }
    // Reset so a later test in the same program does not inherit this test's directory.
    void TearDown() override { kbr::SetShaderBuildDirectory(""); }

    void Write(const std::string& name, const std::string& text) { std::ofstream(directory / name) << text; }

    // A geometry stage is set only when its string is non-empty; GeometryStageIsUsedOnlyWhenSet
    // relies on the empty string meaning no geometry stage.
    static kbr::ShaderPipeline Pipeline(const std::string& vert, const std::string& geom, const std::string& frag)
    {
        kbr::ShaderPipeline pipeline;
        pipeline.SetVert(vert);
        if (!geom.empty())
            pipeline.SetGeom(geom);
        pipeline.SetFrag(frag);
        return pipeline;
    }

    // Clears first, so the returned image shows only this draw; positions come from gl_VertexID,
    // so only the mode and the vertex count are passed.
    kbr_test::Image DrawWith(const kbr::ProgramList& programs, const std::string& name, GLenum mode, GLsizei count)
    {
        target.Clear({0, 0, 0, 1});
        programs.Use(name);
        glDrawArrays(mode, 0, count);
        return target.Read();
    }

    std::filesystem::path directory;
    // 16 x 16 gives 256 pixels, the count the full-cover checks expect.
    kbr_test::Target target{16, 16};
    orvo_test::LogRecorder log;
};

TEST_F(ProgramListTest, ReplacementsApplyAtEveryOccurrenceInEveryStage)
{
    kbr::ProgramList programs;
    programs.AddFromFile("templated", Pipeline("core/templated.vert", "", "core/templated.frag"),
                         {{"RED_VALUE", "0.8"}, {"GREEN_VALUE", "(0.2 + 0.2)"}});
    ASSERT_TRUE(programs.Exist("templated")) << log.Dump();
    const kbr_test::Image image = DrawWith(programs, "templated", GL_TRIANGLE_FAN, 4);
    // RED_VALUE 0.8 gives 0.8 * 255 = 204 in red, GREEN_VALUE 0.4 gives 102 in green and 0.2 gives
    // 51 in blue; all 256 pixels must match within 1.
    EXPECT_EQ(image.Count({204, 102, 51, 255}, 1), 256u) << image.At(0, 0).r << " " << image.At(0, 0).g;
    kbr_test::DumpIfFailed(image, "templated");

    // The same sources without the map do not compile.
    kbr::ProgramList unreplaced;
    // Without the map RED_VALUE and GREEN_VALUE are undeclared identifiers, so the compile fails;
    // the GetError check then shows the failure leaves no GL error pending.
    unreplaced.AddFromFile("templated", Pipeline("core/templated.vert", "", "core/templated.frag"), {});
    EXPECT_FALSE(unreplaced.Exist("templated"));
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(ProgramListTest, GeometryStageIsUsedOnlyWhenSet)
{
    kbr::ProgramList programs;
    programs.AddFromFile("with", Pipeline("core/point.vert", "core/quad.geom", "core/white.frag"), {});
    programs.AddFromFile("without", Pipeline("core/point.vert", "", "core/white.frag"), {});
    ASSERT_TRUE(programs.Exist("with") && programs.Exist("without")) << log.Dump();
    // The geometry stage replaces the single point with a strip covering the target, so every
    // pixel turns white.
    EXPECT_EQ(DrawWith(programs, "with", GL_POINTS, 1).Count({255, 255, 255, 255}), 256u);
    // Without it only the point is drawn: x = 0.0625 maps to (0.0625 + 1) / 2 * 16 = 8.5, the
    // centre of pixel 8, so exactly one pixel is lit.
    EXPECT_EQ(DrawWith(programs, "without", GL_POINTS, 1).Count({255, 255, 255, 255}), 1u);
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(ProgramListTest, StagePathsResolveAgainstTheShaderBuildDirectory)
{
    // With or without the trailing separator; the same relative paths.
    for (const std::string& dir : {directory.string(), directory.string() + "/"}) {
        // Both spellings, with and without the trailing separator, must resolve the same relative
        // paths.
        kbr::SetShaderBuildDirectory(dir);
        kbr::ProgramList programs;
        programs.AddFromFile("white", Pipeline("core/full.vert", "", "core/white.frag"), {});
        EXPECT_TRUE(programs.Exist("white")) << dir << "\n" << log.Dump();
    }
    // Relative to another directory the files are not found.
    kbr::SetShaderBuildDirectory((directory / "core").string());
    kbr::ProgramList programs;
    // Relative to directory/core, "core/full.vert" names directory/core/core/full.vert, which does
    // not exist.
    programs.AddFromFile("white", Pipeline("core/full.vert", "", "core/white.frag"), {});
    EXPECT_FALSE(programs.Exist("white"));
}

TEST_F(ProgramListTest, FailuresAreLoggedWithTheFileAndNothingIsRegistered)
{
    kbr::ProgramList programs;
    const std::string missing = (directory / "core/missing.frag").string();
    const std::string broken = (directory / "core/broken.frag").string();
    // Failures are reported through the log, not by exceptions, and neither name is registered.
    EXPECT_NO_THROW(programs.AddFromFile("missing", Pipeline("core/full.vert", "", "core/missing.frag"), {}));
    EXPECT_NO_THROW(programs.AddFromFile("broken", Pipeline("core/full.vert", "", "core/broken.frag"), {}));
    EXPECT_FALSE(programs.Exist("missing"));
    EXPECT_FALSE(programs.Exist("broken"));
    EXPECT_TRUE(programs.GetAllProgramNames().empty());
    const auto messages = log.Messages();
    // One entry per failed load, in call order: messages[0] belongs to "missing" and messages[1]
    // to "broken".
    ASSERT_EQ(messages.size(), 2u) << log.Dump();
    for (const auto& m : messages) {
        EXPECT_EQ(m.type, LogEntry::Error);
        EXPECT_EQ(m.caller, "kbr::ProgramList::AddFromFile");
    }
    EXPECT_NE(messages[0].message.find(missing), std::string::npos) << messages[0].message;
    EXPECT_NE(messages[1].message.find(broken), std::string::npos) << messages[1].message;
    // The driver's own report names the undefined identifier.
    EXPECT_NE(messages[1].message.find("undefinedThing"), std::string::npos) << messages[1].message;

    // Mended, the next load succeeds.
    Write("core/broken.frag", "#version 430\nout vec4 colour; void main() { colour = vec4(1.0); }");
    // The file is read again at this call, so the corrected text now compiles under the same name.
    programs.AddFromFile("broken", Pipeline("core/full.vert", "", "core/broken.frag"), {});
    EXPECT_TRUE(programs.Exist("broken"));

    // From source: a stage that does not compile, and a link failure.
    log.Clear();
    programs.AddFromSource("bad source", Pipeline(FULL_SCREEN, "", "#version 430\nvoid main() { nonsense }"), {});
    // Each stage compiles on its own, but the fragment stage has no main, so only the link fails.
    programs.AddFromSource("bad link", Pipeline(FULL_SCREEN, "", "#version 430\nin vec3 never; out vec4 c; void f() {}"), {});
    EXPECT_FALSE(programs.Exist("bad source"));
    EXPECT_FALSE(programs.Exist("bad link"));
    EXPECT_EQ(log.Count(), 2u) << log.Dump();
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(ProgramListTest, NamesExistOnceInRegistrationOrderUntilCleared)
{
    kbr::ProgramList programs;
    EXPECT_FALSE(programs.Exist("a"));
    for (const char* name : {"b", "a", "c", "a"})
        programs.AddFromSource(name, Pipeline(FULL_SCREEN, "", "#version 430\nout vec4 c; void main() { c = vec4(1.0); }"), {});
    // Registering "a" again adds no second entry, and the names keep the order of their first
    // registration.
    EXPECT_EQ(programs.GetAllProgramNames(), (std::vector<std::string>{"b", "a", "c"}));
    for (const char* name : {"a", "b", "c"})
        EXPECT_TRUE(programs.Exist(name));
    // After ClearAll no name exists, and registering anew starts from an empty list.
    programs.ClearAll();
    EXPECT_TRUE(programs.GetAllProgramNames().empty());
    EXPECT_FALSE(programs.Exist("a"));
    programs.AddFromSource("c", Pipeline(FULL_SCREEN, "", "#version 430\nout vec4 c; void main() { c = vec4(1.0); }"), {});
    EXPECT_EQ(programs.GetAllProgramNames(), std::vector<std::string>{"c"});
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(ProgramListTest, UseMakesTheProgramCurrentAndAnAbsentNameNone)
{
    kbr::ProgramList programs;
    programs.AddFromFile("white", Pipeline("core/full.vert", "", "core/white.frag"), {});
    programs.AddFromFile("templated", Pipeline("core/templated.vert", "", "core/templated.frag"),
                         {{"RED_VALUE", "1.0"}, {"GREEN_VALUE", "1.0"}});
    GLint white = 0, templated = 0, none = -1;
    programs.Use("white");
    glGetIntegerv(GL_CURRENT_PROGRAM, &white);
    programs.Use("templated");
    glGetIntegerv(GL_CURRENT_PROGRAM, &templated);
    EXPECT_NE(white, 0);
    EXPECT_NE(templated, 0);
    EXPECT_NE(white, templated);
    programs.Use("no such program");
    glGetIntegerv(GL_CURRENT_PROGRAM, &none);
    // Use with an unknown name leaves no program current, 0, rather than the last one used.
    EXPECT_EQ(none, 0);

    // A moved list keeps its programs.
    kbr::ProgramList moved(std::move(programs));
    EXPECT_TRUE(moved.Exist("white"));
    moved.Use("white");
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    // The moved-to list uses the same GL program name that "white" had before the move.
    EXPECT_EQ(current, white);
    // Leaves no program current for the tests that follow.
    glUseProgram(0);
    EXPECT_EQ(kbr::GetError(), "");
}

} // namespace
