/*
 * Reports the current context's pending errors, driver strings and version, returning empty
 * results when no context is current. GetError drains the error queue and names each entry through
 * ErrorName, which falls back to the number for codes it does not list.
 */
#include <kbr/Queries.h>

#include <kbr/detail/Gl.h>

using namespace gl;

namespace kbr {

namespace {

std::string ErrorName(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    case GL_STACK_OVERFLOW:
        return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW:
        return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_CONTEXT_LOST:
        return "GL_CONTEXT_LOST";
    default:
        // An unlisted code shows as "GL error " followed by its number.
        return "GL error " + std::to_string(detail::FromEnum(error));
    }
}

std::string String(GLenum name)
{
    if (!detail::HaveContext())
        return {};
    const GLubyte* text = glGetString(name);
    // glGetString may return null; the result is then empty.
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

} // namespace

// Each glGetError removes one error, so two pending errors, GL_INVALID_ENUM then GL_INVALID_VALUE,
// give "GL_INVALID_ENUM, GL_INVALID_VALUE".
std::string GetError()
{
    std::string text;
    if (!detail::HaveContext())
        return text;
    // A lost context reports GL_CONTEXT_LOST on every call; the bound keeps the
    // loop finite whatever the driver does.
    for (int i = 0; i < 64; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR)
            break;
        if (!text.empty())
            text += ", ";
        text += ErrorName(error);
        if (error == GL_CONTEXT_LOST)
            break;
    }
    return text;
}

std::string GetOpenGlVendor()
{
    return String(GL_VENDOR);
}

std::string GetOpenGlRenderer()
{
    return String(GL_RENDERER);
}

std::string GetOpenGlVersion()
{
    return String(GL_VERSION);
}

utils::Version GetCurrentOpenGlVersion()
{
    GLint major = 0, minor = 0;
    if (!detail::HaveContext())
        return {};
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // A negative result from the query is treated as no version at all.
    if (major < 0 || minor < 0)
        return {};
    return {static_cast<uint32_t>(major), static_cast<uint32_t>(minor), 0};
}

} // namespace kbr
