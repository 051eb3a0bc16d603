// Non-interleaved float channels, as hosts hand audio over, and their
// comparison bit for bit.
#pragma once

#include <cstring>
#include <vector>

namespace cadenz::test {

using Channels = std::vector<std::vector<float>>;

// Every bit alike (== would call -0 and +0 equal).
inline bool SameBits(const Channels& a, const Channels& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t c = 0; c < a.size(); ++c)
        if (a[c].size() != b[c].size() ||
            std::memcmp(a[c].data(), b[c].data(), a[c].size() * sizeof(float)) != 0)
            return false;
    return true;
}

}  // namespace cadenz::test
