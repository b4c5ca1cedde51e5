#pragma once

#include <kbr/kbr_export.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kbr {

// OpenGL's primitive numbering.
enum class DrawMode : uint32_t
{
    POINTS = 0,
    LINES = 1,
    LINE_STRIP = 3,
    TRIANGLES = 4,
    TRIANGLE_STRIP = 5,
};

// A vertex array object with the vertex buffers it owns, for a fixed number of
// vertices. Every buffer holds vertexCount elements; buffers are numbered 0, 1,
// 2 ... in the order they are added. Data pointers are read once, during the
// call, straight into GL (no copy is kept). Each operation binds this array
// itself; callers still bind around their work as usual. Held by value or by
// std::shared_ptr, movable, not copyable (it owns GL objects). Used on the
// thread whose context is current.
class KBR_EXPORT ArrayObject
{
public:
    // A vertex count of 0 is legal: the array then draws nothing.
    explicit ArrayObject(std::size_t vertexCount = 0);
    static std::shared_ptr<ArrayObject> Create(std::size_t vertexCount);
    ~ArrayObject();
    ArrayObject(ArrayObject&& other) noexcept;
    ArrayObject& operator=(ArrayObject&& other) noexcept;
    ArrayObject(const ArrayObject&) = delete;
    ArrayObject& operator=(const ArrayObject&) = delete;

    void Bind() const;
    // Binds the context's empty vertex array (not 0), so that attribute-less
    // draws that follow stay legal in the core profile.
    void Unbind() const;

    // A new buffer of vertexCount elements of 1 to 4 floats, read by attribute
    // `location` (through vertex-buffer binding `location`). Returns the buffer's id.
    std::size_t AddBufferBinding1f(uint32_t location, const void* data);
    std::size_t AddBufferBinding2f(uint32_t location, const void* data);
    std::size_t AddBufferBinding3f(uint32_t location, const void* data);
    std::size_t AddBufferBinding4f(uint32_t location, const void* data);
    // A new buffer of vertexCount elements of elementBytes each, not attached to
    // any attribute; usage is GL's (GL_DYNAMIC_DRAW 35048). Returns its id.
    std::size_t AddBuffer(const void* data, std::size_t elementBytes, uint32_t usage);
    // Attribute `attrib` reads buffer `id` through vertex-buffer binding
    // `location`: floats, elementBytes / 4 per vertex, from offset 0. Refused
    // with a logged error for an unknown id.
    void SetBinding(uint32_t attrib, uint32_t location, std::size_t id);
    // Replaces the element (index) buffer; Draw then draws count indices.
    void AddElementBuffer(const uint32_t* indices, std::size_t count);
    // The mode Draw and DrawInstanced use; TRIANGLES until set.
    void SetDrawMode(DrawMode mode);
    // Overwrites the whole buffer `id` with vertexCount elements of elementBytes
    // (which must be the buffer's element size). Refused with a logged error otherwise.
    void SetBuffer(std::size_t id, const void* data, std::size_t elementBytes);

    // Whether an attribute reads from binding `location`.
    bool ExistsBinding(uint32_t location) const;
    std::size_t GetVertexCount() const;
    // False for any id the array does not have, 0xFFFFFFFF (what callers store
    // while they have no buffer) included.
    bool IsBufferValid(std::size_t id) const;

    // Own mode, through the element buffer when there is one.
    void Draw() const;
    void DrawInstanced(uint32_t instances) const;
    // All vertices, or the first count, in order, ignoring the element buffer.
    void DrawVertices(DrawMode mode) const;
    void DrawVertices(std::size_t count, DrawMode mode) const;
    void DrawVerticesInstanced(uint32_t instances, DrawMode mode) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kbr
