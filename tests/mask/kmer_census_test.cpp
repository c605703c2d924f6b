// The k-mer census: both strands counted as one, letters other than ACGT cut
// k-mers, shares counted apart add up to the whole, and the threshold follows
// the chance count of the inputs' size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/codes.h"
#include "../support/random_dna.h"
#include "mask/kmer_census.h"

namespace {

uint64_t bits(const std::string& kmer) {
    uint64_t v = 0;
    for (char c : kmer) v = v << 2 | static_cast<uint64_t>(std::string("ACGT").find(c));
    return v;
}

TEST(KmerCensus, CountsBothStrandsAsOneAndSkipsUnknownLetters) {
    KmerCensus census(5);
    // ACGTT, its reverse complement AACGT and ACGTT in lowercase; the N cuts CCNCC
    const std::vector<uint8_t> t = codes("ACGTTNAACGTNacgttNCCNCCNC");
    census.count(t.data(), static_cast<int64_t>(t.size()));
    EXPECT_EQ(census.count_of(bits("ACGTT")), 3);
    EXPECT_EQ(census.count_of(bits("AACGT")), 3);
    EXPECT_EQ(census.count_of(bits("CCACC")), 0);
    EXPECT_EQ(census.counted(), 3);
}

TEST(KmerCensus, SharesCountedApartMatchOneCount) {
    const std::vector<uint8_t> s = codes(random_dna(20000, 3) + random_dna(300, 4) + random_dna(300, 4));
    KmerCensus whole(8), shared(8);
    whole.count(s.data(), static_cast<int64_t>(s.size()));
    for (int part = 0; part < 3; ++part) shared.count(s.data(), static_cast<int64_t>(s.size()), part, 3);
    EXPECT_EQ(shared.counted(), whole.counted());
    for (size_t j = 0; j + 8 <= s.size(); j += 97) {
        uint64_t v = 0;
        for (size_t i = j; i < j + 8; ++i) v = v << 2 | code_2bit[s[i]];
        EXPECT_EQ(shared.count_of(v), whole.count_of(v));
    }
    // the repeated 300 letters mark their frequent k-mers (a floor of 2 over a
    // few chance ones)
    whole.set_thresholds(0.5, 2, 0.5);
    std::vector<uint8_t> m(s.size(), 0);
    EXPECT_GE(whole.mark_frequent(s.data(), static_cast<int64_t>(s.size()), m.data(), 2), 2 * 293);
    EXPECT_EQ(m[20000], 2);
    EXPECT_EQ(m[20300], 2);
}

TEST(KmerCensus, CountsSaturate) {
    KmerCensus census(4);
    const std::vector<uint8_t> s = codes(std::string(100, 'A'));
    census.count(s.data(), static_cast<int64_t>(s.size()));
    EXPECT_EQ(census.count_of(bits("AAAA")), KmerCensus::kMaxCount);
    EXPECT_EQ(census.count_of(bits("TTTT")), KmerCensus::kMaxCount);
}

TEST(KmerCensus, KAndThresholdsFollowTheInputsSizeAndComposition) {
    EXPECT_EQ(census_k(10000), 13);
    EXPECT_EQ(census_k(40000000), 13);
    EXPECT_EQ(census_k(200000000), 14);
    EXPECT_EQ(census_k(int64_t{1} << 40), 14);
    // the Poisson tail: the floor for a small mean, then above the mean
    EXPECT_EQ(chance_count(0.01, 5, 1e-3), 5);
    EXPECT_EQ(chance_count(1.0, 1, 0.5), 2);  // P(X >= 1) = 0.63, P(X >= 2) = 0.26
    EXPECT_GT(chance_count(20.0, 5, 1e-3), 30);

    // AT-rich letters: k-mers of A and T are expected so often that no count
    // tells, those of C and G so rarely that the floor does
    const std::vector<uint8_t> s = codes(random_dna(2000000, 8, "AATTAATTCG", 10));
    KmerCensus census(12);
    census.count(s.data(), static_cast<int64_t>(s.size()));
    census.set_thresholds(0.2, 5, 1e-3);
    EXPECT_EQ(census.threshold(0), KmerCensus::kMaxCount + 1);
    EXPECT_EQ(census.threshold(12), 5);
    for (int gc = 1; gc <= 12; ++gc) EXPECT_LE(census.threshold(gc), census.threshold(gc - 1));
    // random letters of that composition: frequent k-mers are chance ones, rare,
    // and rarer once the counts rise (a count past kMaxCount stays "never")
    const double rate = census.chance_rate();
    EXPECT_LT(rate, 0.01);
    census.raise_thresholds();
    EXPECT_EQ(census.threshold(12), 6);
    EXPECT_EQ(census.threshold(0), KmerCensus::kMaxCount + 1);
    EXPECT_LT(census.chance_rate(), rate);
}

}  // namespace
