#pragma once

// Read-back of GL state for the tests that need a context: vertex arrays as
// the GPU holds them, buffers, programs made from test sources.

#include <kbr/ArrayObject.h>
#include <kbr/ProgramList.h>
#include <kbr/ShaderPipeline.h>
#include <kbr/tests/support/GlTest.h>

#include <glbinding/gl/gl.h>

#include <glm/glm.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace orvo_draw_test {

// The contents of one vertex array as GL holds them, found through GL's own
// bindings: each enabled attribute's buffer, and the element buffer.
struct ArrayContents
{
    // Per attribute location 0 to 7: floats per vertex (0 when disabled) and the values.
    int components[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<float> attributes[8];
    std::vector<uint32_t> indices;

    template <int N>
    std::vector<glm::vec<N, float, glm::defaultp>> Get(int location) const
    {
        std::vector<glm::vec<N, float, glm::defaultp>> values;
        if (components[location] != N)
            return values;
        const std::vector<float>& a = attributes[location];
        for (size_t i = 0; i + N <= a.size(); i += N)
        {
            glm::vec<N, float, glm::defaultp> v;
            for (int c = 0; c < N; ++c)
                v[c] = a[i + c];
            values.push_back(v);
        }
        return values;
    }
};

inline std::vector<uint8_t> ReadBuffer(gl::GLuint name)
{
    using namespace gl;
    GLint size = 0;
    glBindBuffer(GL_COPY_READ_BUFFER, name);
    glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &size);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size > 0)
        glGetBufferSubData(GL_COPY_READ_BUFFER, 0, size, bytes.data());
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return bytes;
}

inline ArrayContents ReadArray(const kbr::ArrayObject& array)
{
    using namespace gl;
    ArrayContents contents;
    array.Bind();
    const size_t vertices = array.GetVertexCount();
    for (GLuint location = 0; location < 8; ++location)
    {
        GLint enabled = 0;
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        if (!enabled)
            continue;
        GLint buffer = 0, size = 0, stride = 0;
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        GLint binding = 0;
        glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_BINDING, &binding);
        glGetIntegeri_v(GL_VERTEX_BINDING_STRIDE, static_cast<GLuint>(binding), &stride);
        const std::vector<uint8_t> bytes = ReadBuffer(static_cast<GLuint>(buffer));
        const size_t step = stride > 0 ? static_cast<size_t>(stride) : static_cast<size_t>(size) * 4;
        contents.components[location] = size;
        for (size_t v = 0; v < vertices && (v * step + size * 4) <= bytes.size(); ++v)
            for (GLint c = 0; c < size; ++c)
            {
                float value;
                std::memcpy(&value, bytes.data() + v * step + c * 4, 4);
                contents.attributes[location].push_back(value);
            }
    }
    GLint elements = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elements);
    if (elements != 0)
    {
        GLint size = 0;
        glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        contents.indices.resize(static_cast<size_t>(size) / 4);
        if (size > 0)
            glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, size, contents.indices.data());
    }
    array.Unbind();
    return contents;
}

// The triangles GL draws from a strip of indices: odd triangles swap their
// first two corners so that every triangle keeps the strip's winding.
inline std::vector<glm::uvec3> ExpandStrip(const std::vector<uint32_t>& strip)
{
    std::vector<glm::uvec3> triangles;
    for (size_t k = 0; k + 2 < strip.size(); ++k)
    {
        if (k % 2 == 0)
            triangles.emplace_back(strip[k], strip[k + 1], strip[k + 2]);
        else
            triangles.emplace_back(strip[k + 1], strip[k], strip[k + 2]);
    }
    return triangles;
}

inline std::vector<glm::uvec3> ListTriangles(const std::vector<uint32_t>& indices)
{
    std::vector<glm::uvec3> triangles;
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
        triangles.emplace_back(indices[i], indices[i + 1], indices[i + 2]);
    return triangles;
}

// Primitives GL generates for a draw, counted by a query with rasterisation
// off; the currently used program must exist.
template <typename DrawFunction>
gl::GLuint CountPrimitives(DrawFunction draw)
{
    using namespace gl;
    GLuint query = 0;
    glGenQueries(1, &query);
    glEnable(GL_RASTERIZER_DISCARD);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    draw();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    glDisable(GL_RASTERIZER_DISCARD);
    GLuint count = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
    glDeleteQueries(1, &query);
    return count;
}

inline gl::GLenum TextureUnit(unsigned unit)
{
    return static_cast<gl::GLenum>(static_cast<unsigned>(gl::GL_TEXTURE0) + unit);
}

// The geometry stage's declared max_vertices, or 0 when the program has no
// geometry stage (GL refuses the query then). Shaders may be detached after
// linking, so the attached-shader count says nothing.
inline gl::GLint GeometryVerticesOut(gl::GLuint program)
{
    using namespace gl;
    while (glGetError() != GL_NO_ERROR)
    {
    }
    GLint vertices = 0;
    glGetProgramiv(program, GL_GEOMETRY_VERTICES_OUT, &vertices);
    return glGetError() == GL_NO_ERROR ? vertices : 0;
}

inline gl::GLuint CurrentProgram()
{
    gl::GLint program = 0;
    gl::glGetIntegerv(gl::GL_CURRENT_PROGRAM, &program);
    return static_cast<gl::GLuint>(program);
}

// Registers a program from source texts and makes it current; fails the test
// when it does not link.
inline ::testing::AssertionResult UseSourceProgram(kbr::ProgramList& list, const std::string& name,
                                                   const std::string& vertex, const std::string& geometry,
                                                   const std::string& fragment)
{
    kbr::ShaderPipeline pipeline;
    pipeline.SetVert(vertex);
    if (!geometry.empty())
        pipeline.SetGeom(geometry);
    pipeline.SetFrag(fragment);
    list.AddFromSource(name, pipeline, {});
    if (!list.Exist(name))
        return ::testing::AssertionFailure() << "program " << name << " did not build";
    list.Use(name);
    return ::testing::AssertionSuccess();
}

} // namespace orvo_draw_test
