#pragma once

// The one place kbr's sources get GL and GLFW from: glbinding for GL, GLFW
// without its own GL header.
#include <glbinding/gl/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdint>

namespace kbr::detail {

inline gl::GLenum ToEnum(uint32_t value)
{
    return static_cast<gl::GLenum>(value);
}

inline uint32_t FromEnum(gl::GLenum value)
{
    return static_cast<uint32_t>(value);
}

// Whether a context is current on this thread, binding glbinding's function
// pointers to it on the first call after it became current. Every GL call of
// kbr goes through here first: glbinding aborts on a thread where it was never
// told about a context, and GL without a context does nothing useful.
bool HaveContext();
// HaveContext, logging "No OpenGL context is current." under caller when not.
bool RequireContext(const char* caller);

// Binds the current context's empty vertex array, made on first use. Core
// profiles refuse draws with no vertex array bound, and several callers draw
// without vertex attributes. Nothing happens without a current context.
void BindEmptyVertexArray();
// Forgets what was kept for a context that is going away.
void ForgetEmptyVertexArray(GLFWwindow* context);

} // namespace kbr::detail
