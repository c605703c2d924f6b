// The tandem repeat model: arrays of every period it looks for are found past
// their first unit, random letters and a run of N stay unmarked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/codes.h"
#include "../support/random_dna.h"
#include "mask/tandem_model.h"

namespace {

int64_t marked(const std::vector<uint8_t>& m, size_t from, size_t to) {
    int64_t n = 0;
    for (size_t i = from; i < to; ++i) n += m[i];
    return n;
}

// Each letter of `s` changed with probability `rate` (to the next letter).
std::string diverged(std::string s, double rate, uint32_t seed) {
    for (char& c : s) {
        seed = seed * 1664525u + 1013904223u;
        if ((seed >> 8) < rate * 16777216.0) c = c == 'A' ? 'C' : c == 'C' ? 'G' : c == 'G' ? 'T' : 'A';
    }
    return s;
}

TEST(TandemModel, FindsArraysOfEveryPeriodPastTheirFirstUnit) {
    struct Case {
        size_t period;
        double divergence;
    };
    for (const Case c : {Case{1, 0.0}, Case{2, 0.05}, Case{7, 0.08}, Case{31, 0.08}, Case{90, 0.05}}) {
        const std::string unit = xorshift_dna(c.period, 99u + static_cast<uint32_t>(c.period));
        std::string array;
        while (array.size() < 600) array += unit;
        array = diverged(array.substr(0, 600), c.divergence, 7);
        const std::string flank = random_dna(3000, 11), flank2 = random_dna(3000, 12);
        const std::vector<uint8_t> s = codes(flank + array + flank2);
        std::vector<uint8_t> m(s.size(), 0);
        mark_tandem_repeats(s.data(), static_cast<int64_t>(s.size()), TandemModel{}, m.data());
        const size_t a = flank.size() + c.period, b = flank.size() + array.size();
        EXPECT_GE(marked(m, a, b), static_cast<int64_t>(0.9 * static_cast<double>(b - a))) << "period " << c.period;
        EXPECT_LE(marked(m, 0, flank.size()) + marked(m, b, s.size()), 40) << "period " << c.period;
    }
}

TEST(TandemModel, RandomLettersAndUnknownLettersStayUnmarked) {
    const std::string random = random_dna(200000, 5);
    std::vector<uint8_t> s = codes(random + std::string(500, 'N') + random_dna(1000, 6));
    std::vector<uint8_t> m(s.size(), 0);
    mark_tandem_repeats(s.data(), static_cast<int64_t>(s.size()), TandemModel{}, m.data());
    // chance short runs only (a fraction of a percent)
    EXPECT_LT(marked(m, 0, random.size()), 200000 / 100);
    EXPECT_EQ(marked(m, random.size(), random.size() + 500), 0);
    // lowercase letters are read as their uppercase ones
    std::vector<uint8_t> lower = codes("acgtacgtacgtacgtacgtacgtacgtacgtacgtacgtacgtacgtacgtacgtacgtacgt");
    std::vector<uint8_t> ml(lower.size(), 0);
    mark_tandem_repeats(lower.data(), static_cast<int64_t>(lower.size()), TandemModel{}, ml.data());
    EXPECT_GE(marked(ml, 8, lower.size()), static_cast<int64_t>(lower.size()) - 16);
}

}  // namespace
