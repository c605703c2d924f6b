#include "records/tuple_pool.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "records/records.h"

namespace {

// Every tuple handed out is named by a number of its own that leads back to it,
// through reuse in the same thread and across threads.
TEST(TuplePool, NumbersNameTheirTuplesThroughReuse) {
    EXPECT_EQ(tuple_number(nullptr), kNoTuple);
    EXPECT_EQ(tuple_at(kNoTuple), nullptr);

    // more than a slab, so that a second range is taken
    const size_t n = (size_t{1} << kTupleSlabShift) + 100;
    std::vector<tuple*> made;
    std::set<uint32_t> numbers;
    for (size_t i = 0; i < n; ++i) {
        tuple* t = CreateTuple(static_cast<int>(i), 1, 2);
        made.push_back(t);
        ASSERT_NE(t->number, kNoTuple);
        ASSERT_EQ(tuple_at(t->number), t);
        numbers.insert(t->number);
    }
    EXPECT_EQ(numbers.size(), n);

    // released and made again: the same tuples, still named by their numbers
    for (tuple* t : made) release_tuple(t);
    std::set<tuple*> again;
    for (size_t i = 0; i < n; ++i) {
        tuple* t = CreateTuple(0, 0, 0);
        ASSERT_EQ(tuple_at(t->number), t);
        again.insert(t);
    }
    EXPECT_EQ(again, std::set<tuple*>(made.begin(), made.end()));

    // a thread that ends leaves its released tuples and its unused range to the
    // threads to come: a later thread gets them back, not a new slab each
    std::vector<tuple*> left;
    std::thread([&] {
        for (int i = 0; i < 10; ++i) left.push_back(CreateTuple(i, 0, 1));
        for (tuple* t : left) release_tuple(t);
    }).join();
    std::vector<tuple*> reused;
    std::thread([&] {
        for (int i = 0; i < 10; ++i) {
            tuple* t = CreateTuple(i, 0, 1);
            EXPECT_EQ(tuple_at(t->number), t);
            reused.push_back(t);
        }
        for (tuple* t : reused) release_tuple(t);
    }).join();
    EXPECT_EQ(std::set<tuple*>(reused.begin(), reused.end()), std::set<tuple*>(left.begin(), left.end()));
    for (tuple* t : again) release_tuple(t);
}

}  // namespace
