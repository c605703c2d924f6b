#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../support/codes.h"
#include "sequence/codes.h"
#include "sequence/composition.h"

namespace {

TEST(Entropy, KnownStretches) {
    struct Case {
        const char* seq;
        int64_t start, length;
        int k;
        double bits;
    } cases[] = {
        {"AAAAAA", 0, 6, 3, 0.0},
        // ACG, CGT, GTA, TAC counted 3, 3, 2, 2 times
        {"ACGTACGTACGT", 0, 12, 3, 1.9709505944546687},
        {"ACGTACGTACGT", 0, 2, 3, 0.0},      // no window
        {"ACGTACGTACGT", 0, 3, 3, 0.0},      // one window
        {"nnACGTacgu", 2, 8, 1, 2.0},        // four letters once each twice, case and U folded
        {"NRA", 0, 3, 1, 0.0},               // N and R count as A
        {"ACGTACGTACGT", 4, 4, 2, 1.584962500721156},  // ACG T: AC, CG, GT
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> d = codes(c.seq);
        EXPECT_NEAR(Entropy(d.data(), c.start, c.length, c.k), c.bits, 1e-12) << c.seq << " k=" << c.k;
    }
}

TEST(Entropy, LargeKMatchesDefinition) {
    // k beyond the stack path: 10 distinct windows of 10 in a 19-letter stretch
    std::vector<uint8_t> d = codes("ACGTTGCAAGCTTCGAAGG");
    EXPECT_NEAR(Entropy(d.data(), 0, 19, 10), std::log2(10.0), 1e-12);
}

}  // namespace
