#include "hits/live_diags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

namespace {

// Hits written as the scan writes them (a position at a time, each diagonal
// looked up before it is written), sparse and then dense enough to fill the
// buckets, some ends far ahead (a single-hit extension): every entry still in
// reach (its end at or after the position less rho) is found with its last end,
// whatever the table's size, and a diagonal found has its last end.
TEST(LiveDiags, EveryEntryInReachIsKeptWithItsLastEnd) {
    constexpr int rho = 50;
    for (bool tightest : {false, true}) {
        LiveDiags table;
        table.allocate(rho, tightest);
        std::map<int, int> written;  // diagonal -> last end
        std::mt19937 rng(11);
        size_t largest = 0;
        for (int p = 0; p < 30000; ++p) {
            const bool dense = (p / 3000) % 2 == 1;
            const int hits = dense ? 60 : 2;
            for (int h = 0; h < hits; ++h) {
                // a dense stretch keeps to a few hundred diagonals: repeats
                const int d = dense ? 100000 + static_cast<int>(rng() % 400) : static_cast<int>(rng() % 5000000);
                const int end = rng() % 50 == 0 ? p + 200 + static_cast<int>(rng() % 300) : p + 12;
                const size_t at = table.find(d);
                const auto w = written.find(d);
                if (at != LiveDiags::kNone) {
                    ASSERT_NE(w, written.end()) << d;
                    ASSERT_EQ(table.pos(at), w->second) << d << " at " << p;
                } else if (w != written.end()) {
                    ASSERT_LT(w->second, p - rho) << "lost in reach: " << d << " at " << p;
                }
                table.put(at, d, end, nullptr, p);
                written[d] = end;
            }
            if (p % 101 == 0) {
                for (const auto& [d, end] : written) {
                    if (end < p - rho) continue;  // no hit can tell it from none any more
                    const size_t at = table.find(d);
                    ASSERT_NE(at, LiveDiags::kNone) << "lost in reach: " << d << " at " << p;
                    ASSERT_EQ(table.pos(at), end);
                }
            }
            const size_t places = table.buckets() * LiveDiags::kLanes;
            if (places > largest) largest = places;
        }
        // the dense stretches (400 diagonals in reach) make the tightest table
        // grow; the other keeps its first size, 16 384 places
        EXPECT_GT(largest, tightest ? 400u : 16000u) << tightest;
        EXPECT_LT(largest, tightest ? 2048u : 20000u) << tightest;
    }
}

}  // namespace
