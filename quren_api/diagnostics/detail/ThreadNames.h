#pragma once

// Full thread names (the kernel keeps only 15 bytes), kept where a crash
// handler can read them without allocating or locking.

#include <cstddef>
#include <string>

namespace tav::detail {

// Remembers the name of the thread with the given pthread handle.
void RememberThreadName(unsigned long handle, const std::string& name);

// Async-signal-safe: copies the remembered name of the thread into out,
// zero-terminated and cut to size; empty when the thread was never named.
void CopyThreadName(unsigned long handle, char* out, std::size_t size);

} // namespace tav::detail
