// Progress values: rounding an exact half to the even neighbour.
#include "common/percent.h"

#include <gtest/gtest.h>

namespace telbrix {
namespace {

TEST(Percent, RoundsHalfToEvenAndKeepsWithinZeroToHundred) {
    struct RoundCase {
        double value;
        int expected;
    };
    const RoundCase rounds[] = {
        {0.5, 0},  {1.5, 2},   {2.5, 2},   {3.5, 4},   {2.4999, 2}, {2.5001, 3},
        {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {95.0, 95}, {60.5, 60},  {61.5, 62},
    };
    for (const RoundCase& c : rounds)
        EXPECT_EQ(RoundHalfEven(c.value), c.expected) << c.value;

    struct PercentCase {
        std::int64_t done, total;
        std::uint16_t expected;
    };
    const PercentCase percents[] = {
        {1, 200, 0},        // 0.5
        {3, 200, 2},        // 1.5
        {5, 200, 2},        // 2.5
        {10000, 11048, 91}, // 90.51...
        {0, 100, 0},
        {100, 100, 100},
        {250, 100, 100}, // more done than the total says
        {-5, 100, 0},
        {0, 0, 0},
        {1, 0, 100},
        {1, -7, 100},                                       // the total is not known
        {std::int64_t{3} << 32, std::int64_t{4} << 32, 75}, // sets over 4 GiB
    };
    for (const PercentCase& c : percents)
        EXPECT_EQ(WholePercent(c.done, c.total), c.expected) << c.done << "/" << c.total;
}

} // namespace
} // namespace telbrix
