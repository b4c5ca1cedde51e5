#pragma once

#include <glm/glm.hpp>

namespace glm_ext {

// A square transform kept together with its inverse, so that readers of a
// camera or projection never invert on their own. The two matrices lie one
// after the other in glm's column-major layout, the matrix first (128 bytes for
// N = 4): uniform buffers take this record as it lies in memory.
template <int N>
struct TransMat
{
    using Mat = glm::mat<N, N, float, glm::defaultp>;

    Mat matrix = Mat(1.0f);
    Mat inverse = Mat(1.0f);

    TransMat() = default;

    // The inverse is computed at once; a singular matrix gives glm's
    // non-finite inverse, which callers avoid by construction.
    explicit TransMat(const Mat& m)
        : matrix(m), inverse(glm::inverse(m))
    {
    }

    // For callers that already hold both, as after a product of known inverses.
    TransMat(const Mat& m, const Mat& inv)
        : matrix(m), inverse(inv)
    {
    }
};

static_assert(sizeof(TransMat<4>) == 128, "TransMat<4> is a uniform-buffer record of 128 bytes");

} // namespace glm_ext
