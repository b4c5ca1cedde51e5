/*
 * Checks kbr::UniformBuffer against the GL buffer object behind it. Each test sizes or fills a
 * buffer, then reads the GL side back through the copy-read binding and compares it with what was
 * written. A refused write must leave the buffer untouched and log exactly one error from
 * kbr::UniformBuffer::SetData, which the fixture's log recorder counts. Every test first makes the
 * shared window's context current, since buffer names come from it. The last test removes the
 * context to check the nameless case.
 */
#include <kbr/UniformBuffer.h>
#include <kbr/Queries.h>
#include <kbr/tests/support/GlTest.h>
#include <kbr/tests/support/LogRecorder.h>

#include <glbinding/gl/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <glm/mat4x4.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace gl;
using utils::LogEntry;

namespace {

// A 28-byte record, as the surface material is: not a multiple of 16.
struct Material
{
    float values[7];
};
// The buffer size is expected to be rounded up to a multiple of 16, so 28 bytes is the case where
// storage must be larger than the records themselves.
static_assert(sizeof(Material) == 28);

// Origin that refused SetData calls log under; tests match it together with the message.
const char* const SET_DATA = "kbr::UniformBuffer::SetData";

// Exact message expected for a refused write at position; a vector write that does not fit is
// reported at position 0.
std::string OutOfRange(uint32_t position)
{
    return "Can not set data to uniform buffer at position " + std::to_string(position) +
           ". Out of current memory block range.";
}

GLint BufferSize(GLuint name)
{
    GLint size = -1;
    // Queried through GL_COPY_READ_BUFFER so no other binding point is disturbed; that binding is
    // left at 0 afterwards.
    glBindBuffer(GL_COPY_READ_BUFFER, name);
    glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return size;
}

template <typename T>
std::vector<T> ReadBack(GLuint name, size_t count)
{
    // Reads count records from offset 0. count times sizeof(T) must not exceed the buffer size,
    // e.g. 16 mat4 are 1024 bytes.
    std::vector<T> records(count);
    glBindBuffer(GL_COPY_READ_BUFFER, name);
    glGetBufferSubData(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(T)), records.data());
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return records;
}

glm::mat4 Numbered(float n)
{
    // A matrix with n on its diagonal, so each record can be told apart by its number.
    return glm::mat4(n);
}

class UniformBufferTest : public ::testing::Test
{
protected:
    // Makes the shared window's context current before the buffer under test asks GL for a name.
    void SetUp() override { kbr_test::GetWindow(); }
    orvo_test::LogRecorder log;
};

TEST_F(UniformBufferTest, SetDataWritesInsideTheCapacityAndRefusesBeyondIt)
{
    kbr::UniformBuffer<glm::mat4> buffer;
    // Construction alone gets a name but no storage: capacity stays 0 until Resize.
    ASSERT_NE(buffer.GetID(), 0u);
    EXPECT_EQ(buffer.GetCapacity(), 0u);
    buffer.Resize(16);
    EXPECT_EQ(buffer.GetCapacity(), 16u);
    // A mat4 is 64 bytes, so 16 records need 1024 bytes.
    EXPECT_EQ(BufferSize(buffer.GetID()), 16 * 64);

    // 15 is the last valid position for a capacity of 16.
    buffer.SetData(Numbered(15), 15);
    EXPECT_EQ(ReadBack<glm::mat4>(buffer.GetID(), 16)[15], Numbered(15));
    EXPECT_EQ(log.Count(), 0u);

    struct Case
    {
        uint32_t position;
    };
    // 16 is the first position past the end; 0xFFFFFFFF would wrap to 0 if the
    // bound were computed as position + 1 in 32 bits.
    for (const Case c : {Case{16}, Case{17}, Case{0xFFFFFFFFu}}) {
        log.Clear();
        buffer.SetData(Numbered(99), c.position);
        EXPECT_EQ(log.Count(LogEntry::Error, OutOfRange(c.position), SET_DATA), 1u) << log.Dump();
        // A refused write logs its error but must not leave a GL error behind.
        EXPECT_EQ(kbr::GetError(), "") << c.position;
    }
    // None of the refused writes may have reached the GL buffer.
    const auto records = ReadBack<glm::mat4>(buffer.GetID(), 16);
    EXPECT_EQ(records[15], Numbered(15));
    for (const glm::mat4& record : records)
        EXPECT_NE(record, Numbered(99));
}

TEST_F(UniformBufferTest, VectorWriteIsRefusedAsAWholeWhenItDoesNotFit)
{
    kbr::UniformBuffer<glm::mat4> buffer;
    buffer.Resize(16);
    std::vector<glm::mat4> sixteen(16), seventeen(17, Numbered(7));
    for (size_t i = 0; i < 16; ++i)
        sixteen[i] = Numbered(static_cast<float>(i + 1));
    buffer.SetData(sixteen);
    EXPECT_EQ(ReadBack<glm::mat4>(buffer.GetID(), 16), sixteen);

    buffer.SetData(seventeen);
    // Seventeen records into room for sixteen are rejected before anything is written, reported at
    // position 0, and the earlier contents stay.
    EXPECT_EQ(log.Count(LogEntry::Error, OutOfRange(0), SET_DATA), 1u) << log.Dump();
    EXPECT_EQ(ReadBack<glm::mat4>(buffer.GetID(), 16), sixteen);
}

TEST_F(UniformBufferTest, ResizeKeepsTheFirstRecords)
{
    kbr::UniformBuffer<glm::mat4> buffer;
    buffer.Resize(16);
    std::vector<glm::mat4> records(16);
    for (size_t i = 0; i < 16; ++i)
        records[i] = Numbered(static_cast<float>(i + 1));
    buffer.SetData(records);

    // Shrinking keeps the first 8 records and drops the rest, so position 8 is then out of range.
    buffer.Resize(8);
    EXPECT_EQ(buffer.GetCapacity(), 8u);
    EXPECT_EQ(BufferSize(buffer.GetID()), 8 * 64);
    EXPECT_EQ(ReadBack<glm::mat4>(buffer.GetID(), 8), std::vector<glm::mat4>(records.begin(), records.begin() + 8));
    buffer.SetData(Numbered(1), 8);
    EXPECT_EQ(log.Count(LogEntry::Error, OutOfRange(8), SET_DATA), 1u);

    // Growing again keeps the 8 surviving records; the 4 new slots are not checked.
    buffer.Resize(12);
    EXPECT_EQ(ReadBack<glm::mat4>(buffer.GetID(), 8), std::vector<glm::mat4>(records.begin(), records.begin() + 8));
    EXPECT_EQ(kbr::GetError(), "");
}

TEST_F(UniformBufferTest, StorageIsRoundedUpSoAStd140BlockOfARecordIsBacked)
{
    kbr::UniformBuffer<Material> one;
    one.Resize(1);
    // 28 bytes rounded up to 32.
    EXPECT_EQ(BufferSize(one.GetID()), 32);

    // The re-allocation to a vector sizes the buffer to the vector.
    kbr::UniformBuffer<Material> many;
    std::vector<Material> materials(3);
    for (size_t i = 0; i < materials.size(); ++i)
        for (int v = 0; v < 7; ++v)
            materials[i].values[v] = static_cast<float>(10 * i + static_cast<size_t>(v));
    // Reallocate sets the capacity to the vector's length and uploads it: 3 times 28 is 84 bytes,
    // stored as 96.
    many.Reallocate(materials);
    EXPECT_EQ(many.GetCapacity(), 3u);
    EXPECT_EQ(BufferSize(many.GetID()), 96); // 84 bytes rounded up
    const auto back = ReadBack<Material>(many.GetID(), 3);
    // Compared with memcmp, as Material has no operator==.
    EXPECT_EQ(std::memcmp(back.data(), materials.data(), 3 * sizeof(Material)), 0);

    // Reallocating to an empty vector drops the capacity to 0 without a GL error or a log entry.
    many.Reallocate({});
    EXPECT_EQ(many.GetCapacity(), 0u);
    EXPECT_EQ(kbr::GetError(), "");
    EXPECT_EQ(log.Count(), 0u) << log.Dump();
}

TEST_F(UniformBufferTest, WithoutContextTheBufferHasNoNameAndDoesNothing)
{
    auto window = kbr_test::GetWindow();
    // With no current context, the constructor cannot get a buffer name.
    glfwMakeContextCurrent(nullptr);
    {
        kbr::UniformBuffer<glm::mat4> buffer;
        EXPECT_EQ(buffer.GetID(), 0u);
        EXPECT_EQ(log.Count(LogEntry::Error, "Could not generate OpenGL uniform buffer.", "kbr::UniformBuffer::ctor"),
                  1u)
            << log.Dump();
        log.Clear();
        // Each of these calls on a nameless buffer returns quietly: no log entry, and the capacity
        // stays 0.
        buffer.Resize(16);
        buffer.SetData(Numbered(1), 20);
        buffer.SetData(std::vector<glm::mat4>(3));
        buffer.Reallocate(std::vector<glm::mat4>(3));
        EXPECT_EQ(buffer.GetCapacity(), 0u);
        EXPECT_EQ(log.Count(), 0u) << log.Dump();
    }
    // The shared context is restored so later tests find it current.
    glfwMakeContextCurrent(window->GetWindowPtr());
    EXPECT_EQ(kbr::GetError(), "");
}

} // namespace
