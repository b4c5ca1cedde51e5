#include <kbr/detail/Gl.h>

#include <map>
#include <mutex>

using namespace gl;

namespace kbr::detail {

namespace {
// Vertex array objects are not shared between contexts, so there is one per
// context, keyed by its window.
std::mutex g_mutex;
std::map<GLFWwindow*, GLuint> g_arrays;
} // namespace

void BindEmptyVertexArray()
{
    GLFWwindow* context = glfwGetCurrentContext();
    if (!context)
        return;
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
    std::lock_guard<std::mutex> lock(g_mutex);
    g_arrays.erase(context);
}

} // namespace kbr::detail
