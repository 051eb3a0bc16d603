// Eight sums of fourth powers at once, the score cycle's kernel: shared by
// the effect and the command-line tool's threaded analysis.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace cadenz {

inline double FourthPower(double v)
{
    return (v * v) * (v * v);
}

// Two sums per SSE2 register: each lane keeps its own sum in its own order,
// the chains just overlap in time.
class CFourthPowerSums8 {
public:
    // Adds line[j][k]^4 to sum j, for k from `from` to `to` in order.
    void Add(const double* const* line, int32_t from, int32_t to)
    {
        for (int32_t k = from; k < to; ++k) {
#pragma GCC unroll 4
            for (int h = 0; h < 4; ++h) {
                __m128d v = _mm_loadh_pd(_mm_load_sd(line[2 * h] + k), line[2 * h + 1] + k);
                v = _mm_mul_pd(v, v);
                m_acc[h] = _mm_add_pd(m_acc[h], _mm_mul_pd(v, v));
            }
        }
    }
    void Store(double* sums) const
    {
        for (int h = 0; h < 4; ++h) {
            _mm_store_sd(sums + 2 * h, m_acc[h]);
            _mm_storeh_pd(sums + 2 * h + 1, m_acc[h]);
        }
    }

private:
    __m128d m_acc[4] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
};

}  // namespace cadenz
