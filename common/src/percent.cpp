// Progress values.
#include "common/percent.h"

#include <cmath>

namespace telbrix {

int RoundHalfEven(double value) {
    const double lower = std::floor(value);
    const double fraction = value - lower;
    double rounded = lower;
    // A tie goes to the even neighbour: 2.5 gives 2, 3.5 gives 4.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0.0)) rounded = lower + 1.0;
    return static_cast<int>(rounded);
}

std::uint16_t WholePercent(std::int64_t done, std::int64_t total) {
    // Avoids dividing by zero when there is no total.
    if (total <= 0) return done > 0 ? 100 : 0;
    const double exact = static_cast<double>(done) * 100.0 / static_cast<double>(total);
    if (exact >= 100.0) return 100;
    if (exact <= 0.0) return 0;
    // Rounding can reach 100 early: 996 of 1000 is 99.6 and gives 100.
    return static_cast<std::uint16_t>(RoundHalfEven(exact));
}

} // namespace telbrix
