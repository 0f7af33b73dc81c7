// Progress values: whole numbers rounded to the nearest integer, an exact
// half to the even neighbour, whatever the floating-point rounding mode.
#pragma once

#include <cstdint>

namespace telbrix {

// value rounded to the nearest integer, an exact half to the even one
// (0.5 -> 0, 1.5 -> 2, 2.5 -> 2). value must lie within the range of int.
int RoundHalfEven(double value);

// Whole percent of done in total (done * 100 / total, rounded as above),
// kept within 0 to 100. A total of 0 or less (a size that is not known)
// counts as smaller than any amount done: 100 once something is done, else 0.
std::uint16_t WholePercent(std::int64_t done, std::int64_t total);

} // namespace telbrix
