#pragma once

#include <cstddef>

namespace utils::detail {

// The image decoders allocate from sizes they read in the file (a PNG chunk's
// declared length, a zlib stream's growth), not from what the file holds. While
// one of these is alive, the decoders' allocations on this thread larger than
// the limit fail, and the decoder reports the file as broken.
class DecoderAllocationLimit
{
public:
    explicit DecoderAllocationLimit(size_t bytes);
    ~DecoderAllocationLimit();
    DecoderAllocationLimit(const DecoderAllocationLimit&) = delete;
    DecoderAllocationLimit& operator=(const DecoderAllocationLimit&) = delete;

private:
    size_t m_previous;
};

// The decoders' allocator: zeroed memory, null beyond the thread's limit.
void* DecoderMalloc(size_t bytes);
void* DecoderRealloc(void* pointer, size_t bytes);

} // namespace utils::detail
