// A batch's query records have no buffers of their own: the thread working on
// one lends it the stock's, the region buffers among them, and they go back to
// the stock for the next record, grown as they were.
#include "hits/work_stock.h"

#include <gtest/gtest.h>

#include <vector>

#include "../support/codes.h"
#include "align/region_path.h"
#include "hits/feature.h"
#include "records/run_record.h"

namespace {

TEST(WorkStock, LendsItsRegionBuffersFromRecordToRecord) {
    RunRecord run;
    WorkStock stock;
    run.stock = &stock;
    feature* first = InitQueryRecord(run);
    feature* second = InitQueryRecord(run);
    const std::vector<uint8_t> c1 = codes("ACGTTGCAACGTAGGA"), c2 = codes("ACGTGCAACGTTAGGA");
    const RegionNames names{"work_stock_test", "work_stock_test"};

    stock.lend_buffers(first);
    region_path(run.settings, first->region_scratch, RegionKind::middle, c1.data(), 0, 16, c2.data(), 0, 16, names);
    const uint8_t* steps = first->region_scratch.steps.data();
    ASSERT_NE(steps, nullptr);
    stock.take_buffers(first);
    EXPECT_EQ(first->region_scratch.steps.data(), nullptr);  // given back with the others

    stock.lend_buffers(second);
    EXPECT_EQ(second->region_scratch.steps.data(), steps);
    stock.take_buffers(second);
    release_feature(first);
    release_feature(second);
}

}  // namespace
