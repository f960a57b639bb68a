// The two tiers of a test run. The quick tier (`make test`) covers every behaviour and
// samples the exhaustive runs: a kill at every system call, a power failure at every point,
// a failure of every call, the long random sequences and the stress runs. The full tier
// (KOVA_TEST_TIER=full, as CI runs it) runs them whole.
#pragma once

#include <cstdlib>
#include <string_view>

namespace kovatest {

inline bool fullTier() {
    const char* tier = std::getenv("KOVA_TEST_TIER");
    return tier != nullptr && std::string_view(tier) == "full";
}

// Whether point `at` (1 to total) of an exhaustive run is tried in this tier: all of them
// in the full tier; in the quick tier the first, the last and every stride-th one, so that
// the edges and a spread of the middle still run.
inline bool sampled(long at, long total, long stride) {
    return fullTier() || at <= 1 || at >= total || at % stride == 0;
}

// A count for the full tier, cut to `quick` in the quick tier.
inline int tierCount(int full, int quick) {
    return fullTier() ? full : quick;
}

} // namespace kovatest
