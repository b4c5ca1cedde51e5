#pragma once

#include <kbr/kbr_export.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace kbr {

// The GL work of UniformBuffer<T>, on records of a fixed byte size. Kept out of
// the template so that no GL header reaches the users' sources.
class KBR_EXPORT UniformBufferBase
{
public:
    UniformBufferBase(const UniformBufferBase&) = delete;
    UniformBufferBase& operator=(const UniformBufferBase&) = delete;

    // The GL buffer name for glBindBufferBase; 0 when none could be made, and
    // then every other operation does nothing.
    uint32_t GetID() const { return m_name; }
    // The capacity in records.
    uint32_t GetCapacity() const { return m_capacity; }

protected:
    explicit UniformBufferBase(std::size_t recordSize);
    UniformBufferBase(UniformBufferBase&& other) noexcept;
    UniformBufferBase& operator=(UniformBufferBase&& other) noexcept;
    ~UniformBufferBase();

    void ResizeRecords(uint32_t count);
    void WriteRecords(const void* records, std::size_t count, uint32_t position);
    void ReallocateRecords(const void* records, std::size_t count);

private:
    std::size_t m_recordSize;
    uint32_t m_name = 0;
    uint32_t m_capacity = 0;
};

// A GL uniform buffer of records of T, whose bytes are copied as they lie in
// memory (so T must be trivially copyable and laid out as the shader's std140
// block). Storage is the records' bytes rounded up to 16, so a block that reads
// a whole record is backed in full. Owns its buffer and deletes it when
// destroyed; movable, not copyable. Used on the thread whose context is current;
// made without a current context it has name 0 and logs the failure.
template <typename T>
class UniformBuffer : public UniformBufferBase
{
    static_assert(std::is_trivially_copyable<T>::value, "uniform buffer records are copied as bytes");

public:
    UniformBuffer() : UniformBufferBase(sizeof(T)) {}
    UniformBuffer(UniformBuffer&&) noexcept = default;
    UniformBuffer& operator=(UniformBuffer&&) noexcept = default;
    ~UniformBuffer() = default;

    // Room for count records; the first min(old, count) records are kept.
    void Resize(uint32_t count) { ResizeRecords(count); }
    // Writes one record at a record position below the capacity; beyond it the
    // write is refused with a logged error.
    void SetData(const T& record, uint32_t position) { WriteRecords(&record, 1, position); }
    // Writes the records from position 0; refused as a whole when they do not fit.
    void SetData(const std::vector<T>& records) { WriteRecords(records.data(), records.size(), 0); }
    // New storage for exactly records.size() records, filled from them (the
    // capacity becomes their count).
    void Reallocate(const std::vector<T>& records) { ReallocateRecords(records.data(), records.size()); }
};

} // namespace kbr
