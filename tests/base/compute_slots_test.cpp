#include "base/compute_slots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/work_pool.h"

namespace {

// Counts the threads inside compute(), and the most seen at once.
struct Occupancy {
    std::atomic<int> now{0};
    std::atomic<int> most{0};
    void compute() {
        const int n = ++now;
        for (int seen = most.load(); n > seen && !most.compare_exchange_weak(seen, n);) {
        }
        volatile long sink = 0;
        for (long i = 0; i < 200000; ++i) sink = sink + i;
        --now;
    }
};

// Strand-like threads that each start a sub-thread and join it, several times, as
// the scan does: with N slots no more than N ever compute, and N = 1 ends.
TEST(ComputeSlots, NoMoreThanNThreadsComputeAndJoinsNeverDeadlock) {
    for (int n : {1, 2, 3}) {
        Processors processors(n);
        ProcessorsBound bound(&processors);
        Occupancy occ;
        auto strand = [&occ] {
            for (int round = 0; round < 4; ++round) {
                occ.compute();
                std::thread sub = start_compute_thread([&occ] { occ.compute(); });
                occ.compute();
                join_without_slot(sub);
            }
        };
        std::vector<std::thread> strands;
        for (int i = 0; i < 4; ++i) strands.push_back(start_compute_thread(strand));
        occ.compute();
        for (std::thread& t : strands) join_without_slot(t);
        EXPECT_TRUE(holds_compute_slot());
        EXPECT_LE(occ.most.load(), n) << n << " slots";
        EXPECT_GE(occ.most.load(), 1);
    }
    EXPECT_FALSE(holds_compute_slot());
}

// The pool's workers compute only in a slot, and its caller gives its slot back
// while it waits for the parts the workers run.
TEST(ComputeSlots, PoolWorkersShareTheSlotsWithTheirCaller) {
    for (int n : {1, 2}) {
        Processors processors(n);
        ProcessorsBound bound(&processors);
        WorkPool pool(3, &processors);
        Occupancy occ;
        std::atomic<int> ran{0};
        pool.run(64, [&](int) {
            occ.compute();
            ++ran;
        });
        EXPECT_EQ(ran.load(), 64);
        EXPECT_LE(occ.most.load(), n) << n << " slots";
    }
}

// Two searches at once, each on processors of its own: each keeps within its
// count, and neither waits for the other's slots.
TEST(ComputeSlots, SearchesSideBySideKeepWithinTheirOwnProcessors) {
    Occupancy occ[2];
    std::atomic<int> pooled[2] = {0, 0};
    auto search = [&](int k, int n) {
        Processors processors(n);
        ProcessorsBound bound(&processors);
        EXPECT_EQ(work_pool() == nullptr, n == 1);
        std::thread strand = start_compute_thread([&] {
            if (WorkPool* pool = work_pool())
                pool->run(32, [&](int) {
                    occ[k].compute();
                    ++pooled[k];
                });
            else
                occ[k].compute();
        });
        occ[k].compute();
        join_without_slot(strand);
    };
    std::thread one(search, 0, 1), two(search, 1, 2);
    one.join();
    two.join();
    EXPECT_EQ(occ[0].most.load(), 1);
    EXPECT_LE(occ[1].most.load(), 2);
    EXPECT_EQ(pooled[1].load(), 32);
}

TEST(ComputeSlots, UncountedOutsideASearch) {
    EXPECT_FALSE(holds_compute_slot());
    EXPECT_EQ(work_pool(), nullptr);
    {
        SlotReleased released;  // nothing to give back
    }
    std::thread t = start_compute_thread([] { EXPECT_FALSE(holds_compute_slot()); });
    join_without_slot(t);
}

}  // namespace
