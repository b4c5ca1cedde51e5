/*
 * Wraps one OpenGL vertex array object together with the vertex buffers, the optional index buffer
 * and the draw mode that belong to it, all kept in the private Impl. Public calls check their
 * arguments, log a failure through ulog::Fail and return early, then call Impl::Use to bind the
 * array before touching GL state. A missing context or a failed creation therefore turns every
 * later call into a logged or silent no-op. Buffers are sized from the vertex count fixed at
 * construction and are addressed by their index in Impl::buffers, and draws go through the element
 * buffer once one exists.
 */
#include <kbr/ArrayObject.h>

#include <kbr/detail/Gl.h>

#include <kitbase/Log.h>

#include <limits>
#include <set>
#include <utility>

using namespace gl;

namespace kbr {

using detail::FromEnum;
using detail::ToEnum;

namespace {

// Id returned by each buffer-creating call that fails; IsBufferValid rejects it as long as the
// array holds fewer buffers than its value.
constexpr std::size_t NO_BUFFER = 0xFFFFFFFF;
// Largest count GL's signed GLsizei can carry; vertex, index and instance counts are kept at or
// below it so their casts to GLsizei stay non-negative.
constexpr std::size_t MAX_COUNT = static_cast<std::size_t>(std::numeric_limits<GLsizei>::max());

// Accepts any value in GL's primitive range, not only the enumerators DrawMode names; anything
// else is logged against caller and refused.
bool ValidMode(DrawMode mode, const char* caller)
{
    // GL's primitive numbers run from 0 (points) to 14 (patches).
    if (static_cast<uint32_t>(mode) <= 14)
        return true;
    ulog::Fail("Draw mode " + std::to_string(static_cast<uint32_t>(mode)) + " is not a primitive kind.", caller);
    return false;
}

// The value starts at 0, so a query that writes nothing reads as a limit of 0 and every range
// check against it fails.
GLint Limit(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

} // namespace

// Hidden state of one ArrayObject; array is 0 when creation failed or after a move, and Use treats
// that as nothing to act on.
struct ArrayObject::Impl
{
    // One vertex buffer: its GL name and the byte size of each of its vertexCount elements, which
    // later uploads must match.
    struct Buffer
    {
        GLuint name;
        std::size_t elementBytes;
    };

    GLuint array = 0;
    std::size_t vertexCount = 0;
    // Indexed by buffer id; entries are only appended, so an id stays valid for the object's life.
    std::vector<Buffer> buffers;
    // Attribute locations that read a buffer.
    std::set<uint32_t> attributes;
    // 0 until AddElementBuffer first runs; from then on Draw and DrawInstanced take the indexed
    // path.
    GLuint elementBuffer = 0;
    // Number of uint32_t indices last uploaded; when 0, indexed draws draw nothing.
    std::size_t elementCount = 0;
    DrawMode mode = DrawMode::TRIANGLES;

    // Binds the array; false (nothing to act on) when it could not be made.
    bool Use() const
    {
        // HaveContext is checked on every use, so a context lost after construction keeps GL calls
        // from running.
        if (array == 0 || !detail::HaveContext())
            return false;
        glBindVertexArray(array);
        return true;
    }

    // Computes vertexCount * elementBytes into bytes, refusing a zero element size or a product
    // above GLsizeiptr's maximum. For example 3 vertices of 12 bytes give 36; a vertexCount of 0
    // gives 0 and is accepted.
    bool Bytes(std::size_t elementBytes, std::size_t& bytes, const char* caller) const
    {
        // Dividing the maximum by vertexCount tests for overflow without forming the product; a
        // vertexCount of 0 skips the division.
        if (elementBytes == 0 || (vertexCount != 0 && elementBytes > std::numeric_limits<GLsizeiptr>::max() / vertexCount)) {
            ulog::Fail("Buffer of " + std::to_string(vertexCount) + " elements of " + std::to_string(elementBytes) +
                           " bytes is not possible.",
                       caller);
            return false;
        }
        bytes = vertexCount * elementBytes;
        return true;
    }

    // Creates one GL buffer of vertexCount elements filled from data and returns its new id, or
    // NO_BUFFER after a logged failure; a null data pointer makes GL allocate the storage without
    // filling it.
    std::size_t NewBuffer(const void* data, std::size_t elementBytes, GLenum usage, const char* caller)
    {
        std::size_t bytes = 0;
        // Use binds the array first, so AddBinding can attach the new buffer right after without
        // binding again.
        if (!Use() || !Bytes(elementBytes, bytes, caller))
            return NO_BUFFER;
        GLuint name = 0;
        glGenBuffers(1, &name);
        if (name == 0) {
            ulog::Fail("Could not generate OpenGL buffer.", caller);
            return NO_BUFFER;
        }
        // Straight from the caller's memory: no copy on this side.
        glBindBuffer(GL_ARRAY_BUFFER, name);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, usage);
        // The GL_ARRAY_BUFFER binding is not vertex-array state, so unbinding it here leaves the
        // array's attribute setup untouched.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        buffers.push_back({name, elementBytes});
        return buffers.size() - 1;
    }

    // Connects attribute attrib to buffer id through vertex-buffer binding `binding`, reading
    // elementBytes / 4 floats per vertex with a stride of one element. The array must already be
    // bound and id must be a valid index, since buffers[id] is read without a check.
    bool Attach(uint32_t attrib, uint32_t binding, std::size_t id, const char* caller)
    {
        if (attrib >= static_cast<uint32_t>(Limit(GL_MAX_VERTEX_ATTRIBS)) ||
            binding >= static_cast<uint32_t>(Limit(GL_MAX_VERTEX_ATTRIB_BINDINGS))) {
            ulog::Fail("Attribute " + std::to_string(attrib) + " or binding " + std::to_string(binding) +
                           " is beyond the driver's limit.",
                       caller);
            return false;
        }
        const Buffer& buffer = buffers[id];
        const std::size_t floats = buffer.elementBytes / 4;
        // Element sizes must be a whole number of floats from 1 to 4: 12 bytes give 3 floats,
        // while 2 or 20 bytes are refused.
        if (buffer.elementBytes % 4 != 0 || floats < 1 || floats > 4) {
            ulog::Fail("Buffer " + std::to_string(id) + " has elements of " + std::to_string(buffer.elementBytes) +
                           " bytes, not 1 to 4 floats.",
                       caller);
            return false;
        }
        glBindVertexBuffer(binding, buffer.name, 0, static_cast<GLsizei>(buffer.elementBytes));
        glVertexAttribFormat(attrib, static_cast<GLint>(floats), GL_FLOAT, GL_FALSE, 0);
        glVertexAttribBinding(attrib, binding);
        glEnableVertexAttribArray(attrib);
        // Records the location for ExistsBinding; repeats leave the set unchanged.
        attributes.insert(attrib);
        return true;
    }

    // Makes a static-draw buffer of elements that are `floats` floats wide and uses location as
    // both the attribute and the binding number.
    std::size_t AddBinding(uint32_t location, const void* data, std::size_t floats, const char* caller)
    {
        const std::size_t id = NewBuffer(data, floats * 4, GL_STATIC_DRAW, caller);
        if (id == NO_BUFFER)
            return NO_BUFFER;
        // A refused attachment still leaves the buffer, with its id.
        Attach(location, location, id, caller);
        return id;
    }
};

// An oversized vertex count is logged and replaced by 0. Without a context the array name stays 0,
// which makes every later operation on this object do nothing.
ArrayObject::ArrayObject(std::size_t vertexCount) : m_impl(std::make_unique<Impl>())
{
    if (vertexCount > MAX_COUNT) {
        ulog::Fail("Vertex count " + std::to_string(vertexCount) + " is beyond what OpenGL can draw.",
                   "kbr::ArrayObject::ctor");
        vertexCount = 0;
    }
    m_impl->vertexCount = vertexCount;
    if (detail::RequireContext("kbr::ArrayObject::ctor"))
        glGenVertexArrays(1, &m_impl->array);
    if (m_impl->array == 0)
        ulog::Fail("Could not generate OpenGL vertex array.", "kbr::ArrayObject::ctor");
}

std::shared_ptr<ArrayObject> ArrayObject::Create(std::size_t vertexCount)
{
    return std::make_shared<ArrayObject>(vertexCount);
}

// Deletes the buffers and the array only while this object still owns an array and a context
// exists; the binding is read first because deleting the array changes it.
ArrayObject::~ArrayObject()
{
    if (!m_impl || m_impl->array == 0 || !detail::HaveContext())
        return;
    GLint bound = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    for (const Impl::Buffer& buffer : m_impl->buffers)
        glDeleteBuffers(1, &buffer.name);
    if (m_impl->elementBuffer != 0)
        glDeleteBuffers(1, &m_impl->elementBuffer);
    glDeleteVertexArrays(1, &m_impl->array);
    // Deleting the bound array binds 0, after which attribute-less draws fail.
    if (static_cast<GLuint>(bound) == m_impl->array)
        detail::BindEmptyVertexArray();
}

// Swapping with a freshly made Impl leaves other with an array of 0, so its destructor and any
// calls on it do nothing.
ArrayObject::ArrayObject(ArrayObject&& other) noexcept : m_impl(std::make_unique<Impl>())
{
    std::swap(m_impl, other.m_impl);
}

// The old contents go to other and are released when other is destroyed.
ArrayObject& ArrayObject::operator=(ArrayObject&& other) noexcept
{
    std::swap(m_impl, other.m_impl);
    return *this;
}

void ArrayObject::Bind() const
{
    m_impl->Use();
}

// Does not depend on this array; whatever vertex array is bound gets replaced.
void ArrayObject::Unbind() const
{
    detail::BindEmptyVertexArray();
}

std::size_t ArrayObject::AddBufferBinding1f(uint32_t location, const void* data)
{
    return m_impl->AddBinding(location, data, 1, "kbr::ArrayObject::AddBufferBinding1f");
}

std::size_t ArrayObject::AddBufferBinding2f(uint32_t location, const void* data)
{
    return m_impl->AddBinding(location, data, 2, "kbr::ArrayObject::AddBufferBinding2f");
}

std::size_t ArrayObject::AddBufferBinding3f(uint32_t location, const void* data)
{
    return m_impl->AddBinding(location, data, 3, "kbr::ArrayObject::AddBufferBinding3f");
}

std::size_t ArrayObject::AddBufferBinding4f(uint32_t location, const void* data)
{
    return m_impl->AddBinding(location, data, 4, "kbr::ArrayObject::AddBufferBinding4f");
}

// Usage values outside the range are refused before any GL call, and so are values inside it whose
// low two bits are both set: 0x88E3 fails while 0x88E8 passes.
std::size_t ArrayObject::AddBuffer(const void* data, std::size_t elementBytes, uint32_t usage)
{
    static const char* const CALLER = "kbr::ArrayObject::AddBuffer";
    // GL_STREAM_DRAW (0x88E0) to GL_DYNAMIC_COPY (0x88EA), the usages there are.
    if (usage < 0x88E0 || usage > 0x88EA || (usage & 3) == 3) {
        ulog::Fail("Buffer usage " + std::to_string(usage) + " is not a GL buffer usage.", CALLER);
        return NO_BUFFER;
    }
    return m_impl->NewBuffer(data, elementBytes, ToEnum(usage), CALLER);
}

// The id is checked here because Impl::Attach indexes buffers without checking; attribute or
// binding numbers beyond the driver's limits are logged by Attach.
void ArrayObject::SetBinding(uint32_t attrib, uint32_t location, std::size_t id)
{
    static const char* const CALLER = "kbr::ArrayObject::SetBinding";
    if (!IsBufferValid(id)) {
        ulog::Fail("The vertex array has no buffer " + std::to_string(id) + ".", CALLER);
        return;
    }
    if (m_impl->Use())
        m_impl->Attach(attrib, location, id, CALLER);
}

// Creates the element buffer on first use and reallocates it on each call. A count of 0 with null
// indices is allowed and leaves an empty element buffer, so later Draw calls draw nothing.
void ArrayObject::AddElementBuffer(const uint32_t* indices, std::size_t count)
{
    static const char* const CALLER = "kbr::ArrayObject::AddElementBuffer";
    if ((!indices && count > 0) || count > MAX_COUNT) {
        ulog::Fail("Element buffer of " + std::to_string(count) + " indices without data or beyond what OpenGL can draw.",
                   CALLER);
        return;
    }
    if (!m_impl->Use())
        return;
    if (m_impl->elementBuffer == 0)
        glGenBuffers(1, &m_impl->elementBuffer);
    // The element binding is part of the vertex array's state.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_impl->elementBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(uint32_t)), indices, GL_STATIC_DRAW);
    // The element buffer stays bound, since unbinding it while this array is bound would remove it
    // from the array.
    m_impl->elementCount = count;
}

// An invalid mode is logged and the previous mode is kept.
void ArrayObject::SetDrawMode(DrawMode mode)
{
    if (ValidMode(mode, "kbr::ArrayObject::SetDrawMode"))
        m_impl->mode = mode;
}

// Overwrites in place with glBufferSubData; because elementBytes must equal the buffer's element
// size, the vertexCount * elementBytes bytes written match the allocated size. Null data passes
// only when vertexCount is 0, where nothing is written.
void ArrayObject::SetBuffer(std::size_t id, const void* data, std::size_t elementBytes)
{
    static const char* const CALLER = "kbr::ArrayObject::SetBuffer";
    if (!IsBufferValid(id)) {
        ulog::Fail("The vertex array has no buffer " + std::to_string(id) + ".", CALLER);
        return;
    }
    const Impl::Buffer& buffer = m_impl->buffers[id];
    if (elementBytes != buffer.elementBytes || (!data && m_impl->vertexCount > 0)) {
        ulog::Fail("Buffer " + std::to_string(id) + " holds elements of " + std::to_string(buffer.elementBytes) +
                       " bytes; " + std::to_string(elementBytes) + " given" + (data ? "." : " without data."),
                   CALLER);
        return;
    }
    if (!m_impl->Use())
        return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer.name);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(m_impl->vertexCount * elementBytes), data);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

bool ArrayObject::ExistsBinding(uint32_t location) const
{
    return m_impl->attributes.count(location) != 0;
}

std::size_t ArrayObject::GetVertexCount() const
{
    return m_impl->vertexCount;
}

bool ArrayObject::IsBufferValid(std::size_t id) const
{
    return id < m_impl->buffers.size();
}

// With an element buffer, draws elementCount uint32_t indices from its start; otherwise all
// vertexCount vertices in order.
void ArrayObject::Draw() const
{
    if (!m_impl->Use())
        return;
    const GLenum mode = ToEnum(static_cast<uint32_t>(m_impl->mode));
    if (m_impl->elementBuffer != 0)
        glDrawElements(mode, static_cast<GLsizei>(m_impl->elementCount), GL_UNSIGNED_INT, nullptr);
    else
        glDrawArrays(mode, 0, static_cast<GLsizei>(m_impl->vertexCount));
}

void ArrayObject::DrawInstanced(uint32_t instances) const
{
    if (!m_impl->Use())
        return;
    const GLenum mode = ToEnum(static_cast<uint32_t>(m_impl->mode));
    // Instance counts above MAX_COUNT are clamped, so 4294967295 instances draw MAX_COUNT
    // instances rather than turning negative in the cast.
    const auto n = static_cast<GLsizei>(std::min<uint32_t>(instances, static_cast<uint32_t>(MAX_COUNT)));
    if (m_impl->elementBuffer != 0)
        glDrawElementsInstanced(mode, static_cast<GLsizei>(m_impl->elementCount), GL_UNSIGNED_INT, nullptr, n);
    else
        glDrawArraysInstanced(mode, 0, static_cast<GLsizei>(m_impl->vertexCount), n);
}

// Ignores both the element buffer and the stored draw mode.
void ArrayObject::DrawVertices(DrawMode mode) const
{
    DrawVertices(m_impl->vertexCount, mode);
}

void ArrayObject::DrawVertices(std::size_t count, DrawMode mode) const
{
    static const char* const CALLER = "kbr::ArrayObject::DrawVertices";
    if (!ValidMode(mode, CALLER) || !m_impl->Use())
        return;
    // For example, asking for 10 vertices of a 6-vertex array logs the failure and draws 6.
    if (count > m_impl->vertexCount) {
        // Reading past the buffers' ends is undefined; draw what there is.
        ulog::Fail("Cannot draw " + std::to_string(count) + " vertices of an array of " +
                       std::to_string(m_impl->vertexCount) + ".",
                   CALLER);
        count = m_impl->vertexCount;
    }
    glDrawArrays(ToEnum(static_cast<uint32_t>(mode)), 0, static_cast<GLsizei>(count));
}

void ArrayObject::DrawVerticesInstanced(uint32_t instances, DrawMode mode) const
{
    if (!ValidMode(mode, "kbr::ArrayObject::DrawVerticesInstanced") || !m_impl->Use())
        return;
    const auto n = static_cast<GLsizei>(std::min<uint32_t>(instances, static_cast<uint32_t>(MAX_COUNT)));
    glDrawArraysInstanced(ToEnum(static_cast<uint32_t>(mode)), 0, static_cast<GLsizei>(m_impl->vertexCount), n);
}

} // namespace kbr
