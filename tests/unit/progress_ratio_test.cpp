// The per-mille ratio of two 32-bit sizes: rounding, and each of its paths,
// with the values worked out by hand from the three scaling passes, the
// halving on an overflowing rounding sum, and the truncating signed
// division.
#include <gtest/gtest.h>

#include <stdint.h>

#include "progress/progress.h"

namespace {

struct RatioCase {
    int32_t part, whole, permille;
    const char *path = "";  // the path through the helper, where a case is there for one
};

template <size_t N>
void expect_ratios(const RatioCase (&cases)[N]) {
    for (const auto &c : cases)
        EXPECT_EQ(ratio_permille(c.part, c.whole), c.permille) << c.part << " of " << c.whole << ": " << c.path;
}

TEST(RatioPermille, RoundsHalfUpAndNeverOverflows) {
    const RatioCase cases[] = {
        {0, 0, 0},          {5, 0, 0},          {1, 3, 333},       {2, 3, 667},
        {1, 2, 500},        {1, 2000, 1},       {1, 2001, 0},      {9995, 10000, 1000},
        {150, 100, 1500},   {INT32_MAX, INT32_MAX, 1000},          {26624, 26625, 1000},
        {100000000, 200000000, 500},            {0, 26625, 0},
    };
    expect_ratios(cases);
}

// Sizes from damaged or hostile headers reach the listing unchanged, so the
// helper must give a defined value for every pair, negative ones included,
// and never trap in its division.
TEST(RatioPermillePaths, EveryScalingPathGivesItsWorkedValue) {
    const RatioCase cases[] = {
        {300000000, 600000000, 500, "part above 214748364 from the start: whole / 1000"},
        {30000000, 60000000, 500, "part scaled once, then whole divided twice"},
        {214748364, 214748364, 1000, "part exactly at the limit is scaled; the sum overflows and both halve"},
        {214748365, 214748365, 1000, "one above the limit: whole / 1000"},
        {2000000000, 2000000000, 1000, "large and equal: 2001000000 / 2000000, truncated"},
        {INT32_MAX, 1, 0, "whole divided down to 0"},
        {-5, 10, -499, "negative part: scaled, -4995 / 10 truncated toward zero"},
        {5, -10, 0, "negative whole: the unsigned half overflows the sum, both halve"},
        {INT32_MIN, 1, 0, "INT32_MIN times ten wraps to 0"},
        {1000, -1, 0, "whole -1 with an overflowing sum: halved to a positive whole"},
        {0, -1, -2147483647, "whole -1 kept: 0x7FFFFFFF / -1"},
        {-1, -1, -2147482647, "whole -1 kept: (0x7FFFFFFF - 1000) / -1"},
        {INT32_MIN, -1, -2147483647, "part wraps to 0, whole -1 kept"},
        {INT32_MIN, INT32_MIN, 0, "part wraps to 0: 0x40000000 / INT32_MIN"},
    };
    expect_ratios(cases);
}

}  // namespace
