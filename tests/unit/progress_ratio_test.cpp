// The per-mille ratio of two 32-bit sizes, with its overflow path.
#include <gtest/gtest.h>

#include "progress/progress.h"

namespace {

TEST(RatioPermille, RoundsHalfUpAndNeverOverflows) {
    const struct {
        int32_t part, whole, permille;
    } cases[] = {
        {0, 0, 0},          {5, 0, 0},          {1, 3, 333},       {2, 3, 667},
        {1, 2, 500},        {1, 2000, 1},       {1, 2001, 0},      {9995, 10000, 1000},
        {150, 100, 1500},   {INT32_MAX, INT32_MAX, 1000},          {26624, 26625, 1000},
        {100000000, 200000000, 500},            {0, 26625, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(ratio_permille(c.part, c.whole), c.permille) << c.part << " of " << c.whole;
}

}  // namespace
