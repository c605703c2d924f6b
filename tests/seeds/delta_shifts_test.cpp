/*
 * Checks the order of diagonal shifts: 0 first, then -d before +d as d grows; deltas 0 and -1 give
 * only 0.
 */
#include "seeds/delta_shifts.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DeltaShifts, NearerDiagonalsFirstLowerOneFirst) {
    const struct {
        int delta;
        std::vector<int> table;
    } cases[] = {{-1, {0}}, {0, {0}}, {2, {0, -1, 1, -2, 2}}, {3, {0, -1, 1, -2, 2, -3, 3}}};
    for (const auto& c : cases) EXPECT_EQ(delta_shifts(c.delta), c.table) << "delta " << c.delta;
}

}  // namespace
