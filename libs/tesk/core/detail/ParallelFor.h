#pragma once

#include <cstdint>
#include <exception>

namespace tesk::detail {

// Runs body(i) for i in [0, count) as an OpenMP loop with a static schedule.
// An exception must never leave an OpenMP region (the runtime would
// terminate the process), so the first one thrown by any iteration is kept,
// the remaining iterations are skipped, and it is rethrown on the calling
// thread after the loop.
template <typename Body>
void ParallelFor(int64_t count, Body&& body)
{
    std::exception_ptr failure;
    bool failed = false;
#pragma omp parallel for schedule(static)
    for (int64_t i = 0; i < count; ++i)
    {
        bool skip;
#pragma omp atomic read
        skip = failed;
        if (skip)
            continue;
        try
        {
            body(i);
        }
        catch (...)
        {
#pragma omp critical(tesk_parallel_for_failure)
            {
                if (!failure)
                    failure = std::current_exception();
            }
#pragma omp atomic write
            failed = true;
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tesk::detail
