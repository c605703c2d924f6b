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

// Sharing a thread's released records among the threads of a round walks a
// bounded number a part, whatever the thread released before; the records
// beyond the share are not lost: the next threads that run out get them back.
TEST(TuplePool, AShareIsBoundedAndLeavesTheRestToTheThreadsThatRunOut) {
    constexpr size_t kReleased = 300000;
    std::vector<RecordCache> parts;
    std::set<tuple*> tuples;
    std::set<TupleList*> nodes;
    std::thread([&] {
        std::vector<tuple*> ts;
        std::vector<TupleList*> ns;
        for (size_t i = 0; i < kReleased; ++i) {
            ts.push_back(CreateTuple(static_cast<int>(i), 0, 1));
            ns.push_back(CreateTupleList());
        }
        for (tuple* t : ts) release_tuple(t);
        for (TupleList* n : ns) release_chain(n);
        tuples.insert(ts.begin(), ts.end());
        nodes.insert(ns.begin(), ns.end());
        parts = share_record_cache(take_record_cache(), 3);
    }).join();
    ASSERT_EQ(parts.size(), 3u);
    size_t shared = 0, shared_nodes = 0;
    std::vector<size_t> sizes;
    for (const RecordCache& c : parts) {
        size_t n = 0, m = 0;
        for (const tuple* t = c.tuples; t; t = t->next, ++n) {
            EXPECT_EQ(tuples.erase(const_cast<tuple*>(t)), 1u);
            if (!t->next) {
                EXPECT_EQ(t, c.last_tuple);
            }
        }
        for (const TupleList* l = c.nodes; l; l = l->next, ++m) {
            EXPECT_EQ(nodes.erase(const_cast<TupleList*>(l)), 1u);
            if (!l->next) {
                EXPECT_EQ(l, c.last_node);
            }
        }
        sizes.push_back(n);
        shared += n;
        shared_nodes += m;
    }
    // a thread keeps a bounded number of released tuples itself (the rest go back
    // to the pool at once), its released nodes all: either way a part gets at most
    // its bound, and the parts the same share
    for (size_t n : sizes) {
        EXPECT_LE(n, 65536u) << "each part at most its bound";
        EXPECT_EQ(n, sizes[0]);
    }
    EXPECT_EQ(shared_nodes, 3u * 65536u) << "the node share at its bound";
    EXPECT_EQ(tuples.size(), kReleased - shared);
    EXPECT_EQ(nodes.size(), kReleased - shared_nodes);
    auto slabs = [] {
        size_t n = 0;
        for (tuple* slab : tuple_slabs) n += slab != nullptr;
        return n;
    };
    const size_t slabs_before = slabs();
    // a new thread with nothing of its own takes the rest before any new slab or allocation
    std::set<TupleList*> got_nodes;
    std::thread([&] {
        std::vector<tuple*> ts;
        std::vector<TupleList*> ns;
        for (size_t i = 0; i < kReleased - shared; ++i) ts.push_back(CreateTuple(0, 0, 1));
        for (size_t i = 0; i < kReleased - shared_nodes; ++i) ns.push_back(CreateTupleList());
        got_nodes.insert(ns.begin(), ns.end());
        for (tuple* t : ts) release_tuple(t);
        for (TupleList* n : ns) release_chain(n);
    }).join();
    EXPECT_EQ(slabs(), slabs_before) << "the tuples beyond the share reused, no new slab";
    EXPECT_EQ(got_nodes, nodes);
    for (const RecordCache& c : parts) adopt_record_cache(c);
}

}  // namespace
