// The plan within a budget: a roomy one plans as no limit, a small one leaves
// no room for searches side by side or a split scan's extra rings (and the
// alignments kept for the final sort the least share), and the
// least a run needs is one search's tables beside the loaded files.
#include "driver/memory_plan.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr int64_t kMB = int64_t{1} << 20;

TEST(MemoryPlan, SharesTheSpareBeyondOneSearch) {
    MemoryNeeds needs;
    needs.resident = 40 * kMB;
    needs.per_search = 32 * kMB;
    needs.largest_tables = 100 * kMB;
    const struct {
        int64_t budget;
        int64_t side_by_side, split_rings, result_list;
    } rows[] = {
        {0, int64_t{1} << 30, 256 * kMB, 0},  // no limit known: the alignments stay in memory
        {64 * (int64_t{1} << 30), int64_t{1} << 30, 256 * kMB,
         64 * (int64_t{1} << 30) - 172 * kMB - (int64_t{1} << 30) - 256 * kMB},  // roomy: as no limit, the rest
        {372 * kMB, 100 * kMB, 100 * kMB, 16 * kMB},  // 200 MB spare, halved; the alignments' least share
        {172 * kMB, 0, 0, 16 * kMB},                  // exactly one search: one at a time, unsplit
        {100 * kMB, 0, 0, 16 * kMB},                  // too small: refused by the run
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.budget);
        const MemoryPlan plan = plan_memory(r.budget, needs);
        EXPECT_EQ(plan.needed, 172 * kMB);
        EXPECT_EQ(plan.side_by_side, r.side_by_side);
        EXPECT_EQ(plan.split_rings, r.split_rings);
        EXPECT_EQ(plan.result_list, r.result_list);
    }
}

}  // namespace
