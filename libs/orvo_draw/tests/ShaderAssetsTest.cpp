// Offline check of the shader stage files under assets/shaders/ with the GLSL
// reference compiler: every stage is compiled for each representative value
// of the placeholders the program list replaces, the stage taken from the
// file extension. It catches what only shows on a user's driver otherwise,
// such as a stage that is valid for one sample count and not for another.

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each .vert, .geom and .frag file under assets/shaders goes through the external glslangValidator
// once per combination of the placeholder values it contains. Variants finds which placeholders a
// source holds and builds the product of their values. The second test substitutes each
// combination with ReplaceAll and hands the text to Validate. Validate writes it to a scratch file
// with the stage's extension, runs the compiler through the shell, and turns a non-zero exit into
// a refusal text. The first test proves the compiler refuses the kinds of fault the scan is for,
// so a pass of the second test means something. Both tests require HaveValidator.
const char* const VALIDATOR = "glslangValidator";

std::string ReadText(const fs::path& path)
{
    // Binary mode keeps the bytes, line endings included, as they are in the file.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ReplaceAll(std::string text, const std::string& key, const std::string& value)
{
    // The search resumes just past the inserted value, so a value that contains the key is not
    // replaced again: replacing "@X@" by "a@X@" in "@X@@X@" gives "a@X@@X@", then resumes at 4 to
    // give "a@X@a@X@", then finds nothing from 8.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

// Every combination of the representative values of the placeholders the
// source contains.
std::vector<std::map<std::string, std::string>> Variants(const std::string& source)
{
    // Each placeholder listed with the values tried for it. A source without a placeholder adds no
    // factor, so a stage holding neither yields one empty map and is compiled once, unchanged.
    const std::vector<std::pair<std::string, std::vector<std::string>>> placeholders = {
        {"_SHADER_SAMPLES_", {"1", "4", "16"}},
        {"@BONECOUNT@", {"0", "12"}},
    };
    // Starts with one empty combination for the first expanded placeholder to multiply into. With
    // both placeholders present the maps grow 1 to 3, then 3 × 2 = 6.
    std::vector<std::map<std::string, std::string>> variants(1);
    for (const auto& [key, values] : placeholders)
    {
        if (source.find(key) == std::string::npos)
            continue;
        std::vector<std::map<std::string, std::string>> expanded;
        for (const auto& variant : variants)
            for (const std::string& value : values)
            {
                auto next = variant;
                next[key] = value;
                expanded.push_back(next);
            }
        // Replacing rather than appending keeps every map holding exactly one value for each
        // placeholder expanded so far.
        variants = expanded;
    }
    return variants;
}

// Compiles the source as the stage its extension names; the compiler's
// output when it refuses, empty when it accepts.
std::string Validate(const std::string& source, const std::string& extension, const std::string& scratchName)
{
    // The extension in the scratch name matters, because the compiler takes the stage from it.
    const std::string path = orvo_draw_test::ScratchPath(scratchName + extension);
    std::ofstream(path, std::ios::binary) << source;
    int status = -1;
    // The path is single-quoted for the shell, and stderr is joined to stdout, so the returned
    // text carries the compiler's diagnostics.
    const std::string output = orvo_draw_test::Run(std::string(VALIDATOR) + " '" + path + "' 2>&1", &status);
    // The scratch file is removed whether or not the stage compiled.
    fs::remove(path);
    // A refusal with no output still yields a non-empty text such as "exit status 2", so callers
    // can test emptiness alone.
    return status == 0 ? std::string() : (output.empty() ? std::string("exit status ") + std::to_string(status)
                                                         : output);
}

bool HaveValidator()
{
    int status = -1;
    // command -v exits 0 only when the name resolves to something runnable.
    orvo_draw_test::Run(std::string("command -v ") + VALIDATOR + " >/dev/null 2>&1", &status);
    return status == 0;
}

} // namespace

TEST(ShaderAssets, TheValidatorCatchesTheFaultsTheCheckIsFor)
{
    ASSERT_TRUE(HaveValidator()) << "glslangValidator (Debian glslang-tools) is missing";
    const std::string multisample =
        "#version 430\n"
        "@EXTENSION@"
        "layout(binding = 0) uniform sampler2DMS source;\n"
        "out vec4 colour;\n"
        "void main() { colour = vec4(float(textureSamples(source)) / _SHADER_SAMPLES_.0); }\n";
    const std::string bones =
        "#version 430\n"
        "layout(location = 0) in vec3 position;\n"
        "layout(std140, binding = 0) uniform Bones { mat4 bones[@BONECOUNT@]; };\n"
        "void main() { gl_Position = bones[0] * vec4(position, 1.0); }\n";
    struct Case
    {
        const char* name;
        std::string source;
        const char* extension;
        bool accepted;
    };
    const std::string extension = "#extension GL_ARB_shader_texture_image_samples : require\n";
    // Each fault is paired with its corrected form, so a validator that refuses everything, or
    // nothing, fails one case of the pair.
    const std::vector<Case> cases = {
        {"textureSamples without its extension",
         ReplaceAll(ReplaceAll(multisample, "@EXTENSION@", ""), "_SHADER_SAMPLES_", "4"), ".frag", false},
        {"textureSamples with its extension",
         ReplaceAll(ReplaceAll(multisample, "@EXTENSION@", extension), "_SHADER_SAMPLES_", "4"), ".frag", true},
        {"zero bones", ReplaceAll(bones, "@BONECOUNT@", "0"), ".vert", false},
        {"twelve bones", ReplaceAll(bones, "@BONECOUNT@", "12"), ".vert", true},
    };
    for (const Case& c : cases)
    {
        const std::string refusal = Validate(c.source, c.extension, "probe");
        EXPECT_EQ(refusal.empty(), c.accepted) << c.name << "\n" << refusal;
    }
}

TEST(ShaderAssets, EveryStageFileCompilesForEveryPlaceholderValue)
{
    ASSERT_TRUE(HaveValidator()) << "glslangValidator (Debian glslang-tools) is missing";
    const fs::path root = fs::path(ORVO_SOURCE_DIR) / "assets" / "shaders";
    size_t checked = 0;
    // A missing directory is no failure: the loop is skipped and the printed count is 0.
    if (fs::is_directory(root))
    {
        for (const auto& entry : fs::recursive_directory_iterator(root))
        {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".vert" && ext != ".geom" && ext != ".frag"))
                continue;
            const std::string source = ReadText(entry.path());
            for (const auto& variant : Variants(source))
            {
                std::string text = source;
                std::string label;
                // std::map iterates keys in sorted order, so the label lists the placeholders the
                // same way for every variant.
                for (const auto& [key, value] : variant)
                {
                    text = ReplaceAll(text, key, value);
                    label += " " + key + "=" + value;
                }
                const std::string refusal = Validate(text, ext, "stage");
                EXPECT_TRUE(refusal.empty()) << fs::relative(entry.path(), root).string() << label << "\n"
                                             << refusal;
                ++checked;
            }
        }
    }
    std::cout << "checked " << checked << " stage variants under " << root.string() << "\n";
}
