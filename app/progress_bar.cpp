/*
 * Maps a running byte count to the x coordinate of the fill's right edge, leaving the caller's
 * rounding mode as it was.
 */
#include "app/progress_bar.h"

#include <cfenv>
#include <cmath>
#include <limits>

namespace presetup {

std::optional<int32_t> ProgressX(int32_t progressTotal, int32_t trailerPos) {
    const int64_t scale = int64_t{trailerPos} - kProgressScaleOffset;
    if (scale <= 0) return std::nullopt;
    const double share = static_cast<double>(progressTotal) / static_cast<double>(scale) * 140.0;
    // nearbyint rounds in the current mode, which is to-nearest-even unless someone changed it.
    const int previous = std::fegetround();
    if (previous != FE_TONEAREST) std::fesetround(FE_TONEAREST);
    // With trailerPos 1185000 and progressTotal 500000 the share is 70, so the edge is 93.
    double x = 23.0 + std::nearbyint(share);
    if (previous != FE_TONEAREST) std::fesetround(previous);
    constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    // Held to the range before the cast, because converting an out-of-range double is undefined.
    if (x < lo) x = lo;
    if (x > hi) x = hi;
    return static_cast<int32_t>(x);
}

}  // namespace presetup
