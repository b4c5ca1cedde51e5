/*
 * Implements the GL storage behind UniformBuffer<T>, holding a buffer name and a capacity in
 * records of a fixed byte size. ResizeRecords changes the capacity and carries the kept records
 * into a new buffer. WriteRecords range-checks and uploads records at a record position.
 * ReallocateRecords replaces the storage with exactly the given records. Each of these returns
 * early when the name is 0 or no context is current.
 */
#include <kbr/UniformBuffer.h>

#include <kbr/detail/Gl.h>

#include <kitbase/Log.h>

#include <exception>
#include <utility>

using namespace gl;

namespace kbr {

namespace {

const char* const CTOR = "kbr::UniformBuffer::ctor";

// A std140 block that reads a record reads whole 16-byte rows, so the storage
// is rounded up to back the last record's block in full.
GLsizeiptr StorageBytes(std::size_t recordSize, std::size_t count)
{
    const std::size_t bytes = recordSize * count;
    // Example: records of 20 bytes, count 3 gives 60 bytes, and (60 + 15) / 16 * 16 = 64.
    return static_cast<GLsizeiptr>((bytes + 15) / 16 * 16);
}

// A new buffer name, 0 (logged) when none could be made.
GLuint Generate()
{
    GLuint name = 0;
    try {
        if (detail::HaveContext())
            glGenBuffers(1, &name);
    } catch (...) {
        ulog::Crash("Uniform buffer generation have crashed. Does OpenGL context exist?", CTOR);
        return 0;
    }
    if (name == 0)
        ulog::Fail("Could not generate OpenGL uniform buffer.", CTOR);
    return name;
}

} // namespace

UniformBufferBase::UniformBufferBase(std::size_t recordSize) : m_recordSize(recordSize)
{
    // Generate may return 0, and then every later operation on this object returns early.
    m_name = Generate();
}

UniformBufferBase::UniformBufferBase(UniformBufferBase&& other) noexcept
    : m_recordSize(other.m_recordSize), m_name(std::exchange(other.m_name, 0)),
      m_capacity(std::exchange(other.m_capacity, 0))
{
}

// Swapping hands this object's old buffer to other, whose destructor deletes it.
UniformBufferBase& UniformBufferBase::operator=(UniformBufferBase&& other) noexcept
{
    std::swap(m_recordSize, other.m_recordSize);
    std::swap(m_name, other.m_name);
    std::swap(m_capacity, other.m_capacity);
    return *this;
}

UniformBufferBase::~UniformBufferBase()
{
    if (m_name != 0 && detail::HaveContext())
        glDeleteBuffers(1, &m_name);
}

void UniformBufferBase::ResizeRecords(uint32_t count)
{
    // Asking for the current capacity again keeps the storage and its records untouched.
    if (m_name == 0 || m_capacity == count || !detail::HaveContext())
        return;
    glBindBuffer(GL_UNIFORM_BUFFER, m_name);
    // With no storage yet there are no records to keep, so the current name is simply given
    // storage.
    if (m_capacity == 0) {
        glBufferData(GL_UNIFORM_BUFFER, StorageBytes(m_recordSize, count), nullptr, GL_STATIC_DRAW);
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
        m_capacity = count;
        return;
    }
    // A second buffer is needed because glBufferData on the current one would discard its records
    // before they could be copied.
    const GLuint name = Generate();
    if (name == 0) {
        // The old storage stays as it was rather than losing the records.
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
        return;
    }
    glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    glBufferData(GL_COPY_WRITE_BUFFER, StorageBytes(m_recordSize, count), nullptr, GL_STATIC_DRAW);
    // Example: shrinking 10 to 4 copies 4 records; growing 4 to 10 copies 4 and leaves the other 6
    // undefined.
    const std::size_t kept = std::min(m_capacity, count);
    if (kept > 0)
        glCopyBufferSubData(GL_UNIFORM_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0,
                            static_cast<GLsizeiptr>(kept * m_recordSize));
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    // The old buffer is deleted only after the copy has read from it.
    glDeleteBuffers(1, &m_name);
    m_name = name;
    m_capacity = count;
}

void UniformBufferBase::WriteRecords(const void* records, std::size_t count, uint32_t position)
{
    if (m_name == 0 || !detail::HaveContext())
        return;
    // Compared in 64 bits: position + count cannot wrap around, so the last
    // position is refused instead of writing far past the buffer's end.
    if (static_cast<uint64_t>(position) + count > m_capacity) {
        ulog::Fail("Can not set data to uniform buffer at position " + std::to_string(position) +
                       ". Out of current memory block range.",
                   "kbr::UniformBuffer::SetData");
        return;
    }
    // This check comes after the range check, so an empty write at an out-of-range position is
    // still logged.
    if (count == 0)
        return;
    glBindBuffer(GL_UNIFORM_BUFFER, m_name);
    // The byte offset is the record position times the record size: position 2 with 16-byte
    // records starts at byte 32.
    glBufferSubData(GL_UNIFORM_BUFFER, static_cast<GLintptr>(position * m_recordSize),
                    static_cast<GLsizeiptr>(count * m_recordSize), records);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

void UniformBufferBase::ReallocateRecords(const void* records, std::size_t count)
{
    if (m_name == 0 || !detail::HaveContext())
        return;
    // The capacity is held in 32 bits, so a larger count would be truncated.
    if (count > 0xFFFFFFFFu) {
        ulog::Fail("Can not set data to uniform buffer at position 0. Out of current memory block range.",
                   "kbr::UniformBuffer::SetData");
        return;
    }
    m_capacity = static_cast<uint32_t>(count);
    glBindBuffer(GL_UNIFORM_BUFFER, m_name);
    glBufferData(GL_UNIFORM_BUFFER, StorageBytes(m_recordSize, count), nullptr, GL_STATIC_DRAW);
    // The capacity is set first so that WriteRecords' range check passes for position 0.
    if (count > 0)
        WriteRecords(records, count, 0);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

} // namespace kbr
