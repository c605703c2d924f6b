#include "hits/diag_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "records/records.h"

namespace {

TEST(DiagRing, RemainderIsTheDivisionsOnEveryKindOfNumber) {
    std::mt19937 rng(7);
    // ring sizes from the smallest (no query) to the largest diagonals allow
    for (uint32_t divisor : {2u, 3u, 16390u, 65536u, 1000003u, 2809422u + 16390u, 1u << 30, 2147483647u, 2147483649u}) {
        const Remainder r(divisor);
        std::vector<uint32_t> cases = {0, 1, divisor - 1, divisor, divisor + 1, UINT32_MAX, UINT32_MAX - 1};
        for (uint32_t k = 2; k < 5; ++k) cases.push_back(divisor * k - 1);  // wraps for large divisors: still a number
        for (int i = 0; i < 20000; ++i) cases.push_back(static_cast<uint32_t>(rng()));
        for (uint32_t a : cases) ASSERT_EQ(r(a), a % divisor) << a << " mod " << divisor;
    }
}

TEST(DiagRing, SlotsKeepPositionAndTupleAndWrapAtTheSize) {
    DiagRing ring;
    ring.allocate(1000);  // slots 0 .. 1001
    ASSERT_EQ(ring.size, 1002u);
    for (size_t s = 0; s < ring.size; ++s) {
        ASSERT_EQ(ring.pos(s), -1);
        ASSERT_EQ(ring.holder(s), nullptr);
    }
    EXPECT_EQ(ring.slot(1002), 0u);
    EXPECT_EQ(ring.slot(1001 + 1002 * 5), 1001u);
    // a step from a slot to a neighbour's wraps round both ends
    for (int d : {0, 1, 7, 500, 1001, 1002, 1009, 2003, 2004, 123456}) {
        for (int k = -8; k <= 8; ++k) {
            if (d + k < 0) continue;
            ASSERT_EQ(ring.near(ring.slot(d), k), ring.slot(d + k)) << d << " + " << k;
        }
    }
    EXPECT_TRUE(ring.in_one_run(1002 - 16, 16));
    EXPECT_FALSE(ring.in_one_run(1002 - 15, 16));

    tuple* t = CreateTuple(50, 7, 12);
    ring.set(ring.slot(7), 50, t);
    ring.set_alone(ring.slot(8), 60);
    EXPECT_EQ(ring.pos(7), 50);
    EXPECT_EQ(ring.holder(7), t);
    EXPECT_EQ(ring.pos(8), 60);
    EXPECT_EQ(ring.holder(8), nullptr);
    // a diagonal one ring further lands on the same slot
    EXPECT_EQ(ring.slot(7 + 1002), ring.slot(7));
    ring.clear();
    EXPECT_EQ(ring.pos(7), -1);
    EXPECT_EQ(ring.holder(7), nullptr);
    ring.release();
    release_tuple(t);
}

}  // namespace
