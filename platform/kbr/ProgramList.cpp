/*
 * Compiles and links OpenGL programs from vertex, geometry and fragment stages and keeps them by
 * name in registration order. AddFromFile reads each stage from a file under a process-wide
 * directory, AddFromSource takes the text directly; both apply the text replacements and hand the
 * stages to Build, which returns a linked program or 0 after logging. Impl::Register then stores
 * the program, replacing one of the same name in place. Only the directory is shared between
 * threads, behind a mutex; GL calls need the calling thread's current context, and ClearAll, also
 * run by the destructor, deletes programs only when one is current.
 */
#include <kbr/ProgramList.h>

#include <kbr/detail/Gl.h>

#include <kitbase/Log.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>

using namespace gl;

namespace kbr {

namespace {

// Guards g_shaderDirectory; ShaderDirectory hands back a copy taken under the lock, so a
// concurrent SetShaderBuildDirectory never changes a path while it is being read.
std::mutex g_directoryMutex;
std::string g_shaderDirectory;

std::string ShaderDirectory()
{
    std::lock_guard<std::mutex> lock(g_directoryMutex);
    return g_shaderDirectory;
}

// With directory "shaders" or "shaders/", path "a.vert" becomes "shaders/a.vert"; an empty
// directory leaves the path as given.
std::string JoinPath(const std::string& directory, const std::string& path)
{
    if (directory.empty())
        return path;
    if (directory.back() == '/' || directory.back() == '\\')
        return directory + path;
    return directory + "/" + path;
}

// Every occurrence of each key, in map order; text put in by a replacement is
// not searched again for the same key.
std::string ApplyReplacements(std::string text, const std::map<std::string, std::string>& replacements)
{
    // Keys run in sequence, so a value written for an earlier key is searched by later keys: "AB"
    // with {A: B, B: C} becomes "BB", then "CC". Within one key, start skips past each match, so
    // key "x" with value "xx" turns "x" into "xx" and stops.
    for (const auto& [key, value] : replacements) {
        // An empty key would match at every position without advancing start, so it is skipped.
        if (key.empty())
            continue;
        std::string result;
        size_t start = 0;
        for (size_t found; (found = text.find(key, start)) != std::string::npos; start = found + key.size())
            result.append(text, start, found - start).append(value);
        result.append(text, start, std::string::npos);
        text = std::move(result);
    }
    return text;
}

// One stage to compile: the GL shader type, its kind and origin used only in log messages, and its
// text after replacements.
struct Stage
{
    GLenum type;
    const char* kind;
    std::string origin; // file path or "source"
    std::string text;
};

std::string ShaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the terminating NUL; std::max keeps a negative length from
    // turning into a huge size.
    std::string log(static_cast<size_t>(std::max(length, 0)), '\0');
    if (length > 0)
        glGetShaderInfoLog(shader, length, nullptr, log.data());
    // Trailing NULs and newlines are stripped so the log reads cleanly at the end of a message.
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n'))
        log.pop_back();
    return log;
}

std::string ProgramLog(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(std::max(length, 0)), '\0');
    if (length > 0)
        glGetProgramInfoLog(program, length, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n'))
        log.pop_back();
    return log;
}

// The linked program, or 0 after logging why not.
GLuint Build(const std::string& name, const std::vector<Stage>& stages, const std::string& caller)
{
    // When RequireContext refuses, Build returns 0 before making any GL call.
    if (!detail::RequireContext(caller.c_str()))
        return 0;
    if (stages.empty()) {
        ulog::Fail("Program \"" + name + "\" has no stage.", caller);
        return 0;
    }
    std::vector<GLuint> shaders;
    // Deletes every shader created so far; run on each failure path and after linking, so no
    // shader object outlives Build.
    const auto release = [&shaders] {
        for (GLuint shader : shaders)
            glDeleteShader(shader);
    };
    for (const Stage& stage : stages) {
        const GLuint shader = glCreateShader(stage.type);
        if (shader == 0) {
            ulog::Fail("Could not create a " + std::string(stage.kind) + " shader for program \"" + name +
                           "\". Does an OpenGL context exist?",
                       caller);
            release();
            return 0;
        }
        shaders.push_back(shader);
        const char* text = stage.text.c_str();
        // Passing the explicit length makes GL take exactly the string's bytes.
        const GLint length = static_cast<GLint>(stage.text.size());
        glShaderSource(shader, 1, &text, &length);
        glCompileShader(shader);
        GLint compiled = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        // The first failing stage stops the loop; later stages are never compiled.
        if (!compiled) {
            ulog::Fail("Could not compile " + std::string(stage.kind) + " shader " + stage.origin + " of program \"" +
                           name + "\": " + ShaderLog(shader),
                       caller);
            release();
            return 0;
        }
    }
    const GLuint program = glCreateProgram();
    for (GLuint shader : shaders)
        glAttachShader(program, shader);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // GL only marks attached shaders for deletion, so detaching first lets release free them at
    // once.
    for (GLuint shader : shaders)
        glDetachShader(program, shader);
    release();
    if (!linked) {
        // The program log is read before glDeleteProgram discards it.
        ulog::Fail("Could not link program \"" + name + "\": " + ProgramLog(program), caller);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

bool ReadFile(const std::string& path, std::string& text)
{
    std::error_code error;
    // The error_code overload reports a missing path as false instead of throwing; directories
    // also fail here.
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    // Binary mode keeps the bytes unchanged; on any failure text is left untouched.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad())
        return false;
    text = buffer.str();
    return true;
}

} // namespace

void SetShaderBuildDirectory(const std::string& directory)
{
    std::lock_guard<std::mutex> lock(g_directoryMutex);
    // Only AddFromFile calls made afterwards use the new directory.
    g_shaderDirectory = directory;
}

void ShaderPipeline::SetVert(const std::string& stage)
{
    m_vert = stage;
}

void ShaderPipeline::SetGeom(const std::string& stage)
{
    m_geom = stage;
}

void ShaderPipeline::SetFrag(const std::string& stage)
{
    m_frag = stage;
}

struct ProgramList::Impl
{
    // Registration order is the order of the passes, so a vector, not a map.
    std::vector<std::pair<std::string, GLuint>> programs;

    // A name already present has its old program deleted and the new one put at the same index, so
    // the order stays that of the first registration.
    void Register(const std::string& name, GLuint program)
    {
        for (auto& entry : programs)
            if (entry.first == name) {
                glDeleteProgram(entry.second);
                entry.second = program;
                return;
            }
        programs.emplace_back(name, program);
    }
};

ProgramList::ProgramList() : m_impl(std::make_unique<Impl>()) {}

ProgramList::~ProgramList()
{
    ClearAll();
}

// The moved-from list is left with a fresh, empty Impl, so its destructor and other members still
// work.
ProgramList::ProgramList(ProgramList&& other) noexcept : m_impl(std::make_unique<Impl>())
{
    std::swap(m_impl, other.m_impl);
}

ProgramList& ProgramList::operator=(ProgramList&& other) noexcept
{
    // The previous programs of this list move into other and are deleted when other is cleared or
    // destroyed.
    std::swap(m_impl, other.m_impl);
    return *this;
}

bool ProgramList::Exist(const std::string& name) const
{
    for (const auto& entry : m_impl->programs)
        if (entry.first == name)
            return true;
    return false;
}

void ProgramList::AddFromFile(const std::string& name, const ShaderPipeline& pipeline,
                              std::map<std::string, std::string> replacements)
{
    static const char* const CALLER = "kbr::ProgramList::AddFromFile";
    const std::string directory = ShaderDirectory();
    std::vector<Stage> stages;
    // Stages are gathered in the order vertex, geometry, fragment; kinds matches parts by index.
    const std::pair<GLenum, const std::string*> parts[] = {
        {GL_VERTEX_SHADER, &pipeline.m_vert}, {GL_GEOMETRY_SHADER, &pipeline.m_geom}, {GL_FRAGMENT_SHADER, &pipeline.m_frag}};
    const char* const kinds[] = {"vertex", "geometry", "fragment"};
    for (size_t i = 0; i < 3; ++i) {
        // An empty path means the stage is absent from the program.
        if (parts[i].second->empty())
            continue;
        const std::string path = JoinPath(directory, *parts[i].second);
        std::string text;
        // One unreadable file abandons the whole program before any GL call; a program already
        // registered under this name stays.
        if (!ReadFile(path, text)) {
            ulog::Fail("Could not read " + std::string(kinds[i]) + " shader file " + path + " of program \"" + name +
                           "\".",
                       CALLER);
            return;
        }
        stages.push_back({parts[i].first, kinds[i], path, ApplyReplacements(std::move(text), replacements)});
    }
    // A 0 from Build registers nothing, so an earlier program of this name is kept.
    if (const GLuint program = Build(name, stages, CALLER))
        m_impl->Register(name, program);
}

void ProgramList::AddFromSource(const std::string& name, const ShaderPipeline& pipeline,
                                std::map<std::string, std::string> replacements)
{
    static const char* const CALLER = "kbr::ProgramList::AddFromSource";
    std::vector<Stage> stages;
    if (!pipeline.m_vert.empty())
        stages.push_back({GL_VERTEX_SHADER, "vertex", "source", ApplyReplacements(pipeline.m_vert, replacements)});
    if (!pipeline.m_geom.empty())
        stages.push_back({GL_GEOMETRY_SHADER, "geometry", "source", ApplyReplacements(pipeline.m_geom, replacements)});
    if (!pipeline.m_frag.empty())
        stages.push_back({GL_FRAGMENT_SHADER, "fragment", "source", ApplyReplacements(pipeline.m_frag, replacements)});
    if (const GLuint program = Build(name, stages, CALLER))
        m_impl->Register(name, program);
}

void ProgramList::Use(const std::string& name) const
{
    GLuint program = 0;
    for (const auto& entry : m_impl->programs)
        if (entry.first == name) {
            program = entry.second;
            break;
        }
    if (!detail::HaveContext())
        return;
    glUseProgram(program);
    GLint array = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &array);
    // A vertex array binding of 0 means none is bound.
    if (array == 0)
        detail::BindEmptyVertexArray();
}

std::vector<std::string> ProgramList::GetAllProgramNames() const
{
    std::vector<std::string> names;
    names.reserve(m_impl->programs.size());
    for (const auto& entry : m_impl->programs)
        names.push_back(entry.first);
    return names;
}

void ProgramList::ClearAll()
{
    if (!m_impl)
        return;
    // Without a context the programs went with it, or belong to one that is
    // not current here.
    if (detail::HaveContext())
        for (const auto& entry : m_impl->programs)
            glDeleteProgram(entry.second);
    // The list is emptied even without a context, so Exist is false for every name afterwards.
    m_impl->programs.clear();
}

} // namespace kbr
