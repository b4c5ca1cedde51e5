#include <kbr/detail/Gl.h>

#include <kitbase/Log.h>

#include <glbinding/Binding.h>
#include <glbinding/ContextHandle.h>

#include <map>
#include <mutex>

using namespace gl;

namespace kbr::detail {

namespace {
// Vertex array objects are not shared between contexts, so there is one per
// context, keyed by its window.
std::mutex g_mutex;
std::map<GLFWwindow*, GLuint> g_arrays;
// The context glbinding was last pointed at on this thread.
thread_local GLFWwindow* t_ready = nullptr;
} // namespace

bool HaveContext()
{
    GLFWwindow* current = glfwGetCurrentContext();
    if (!current)
        return false;
    if (current != t_ready) {
        const glbinding::ContextHandle context = glbinding::getCurrentContext();
        glbinding::Binding::initialize(context, true, true);
        glbinding::Binding::useContext(context);
        t_ready = current;
    }
    return true;
}

bool RequireContext(const char* caller)
{
    if (HaveContext())
        return true;
    ulog::Fail("No OpenGL context is current.", caller);
    return false;
}

void BindEmptyVertexArray()
{
    if (!HaveContext())
        return;
    GLFWwindow* context = glfwGetCurrentContext();
    GLuint array = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto found = g_arrays.find(context);
        if (found != g_arrays.end())
            array = found->second;
    }
    if (array == 0) {
        glGenVertexArrays(1, &array);
        std::lock_guard<std::mutex> lock(g_mutex);
        g_arrays[context] = array;
    }
    glBindVertexArray(array);
}

void ForgetEmptyVertexArray(GLFWwindow* context)
{
    // A later window may get the same address; it must be introduced to
    // glbinding afresh.
    if (t_ready == context)
        t_ready = nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_arrays.erase(context);
}

} // namespace kbr::detail
