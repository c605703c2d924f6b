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
    // the repeated 300 letters mark their frequent k-mers, nothing else reaches 2
    std::vector<uint8_t> m(s.size(), 0);
    EXPECT_GE(whole.mark_frequent(s.data(), static_cast<int64_t>(s.size()), 2, m.data(), 2), 2 * 293);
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

TEST(KmerCensus, KAndThresholdFollowTheInputsSize) {
    EXPECT_EQ(census_k(10000), 12);
    EXPECT_EQ(census_k(40000000), 13);
    EXPECT_EQ(census_k(200000000), 14);
    EXPECT_EQ(census_k(int64_t{1} << 40), 14);
    // few k-mers: the floor; more k-mers per class: a higher count, capped
    EXPECT_EQ(census_threshold(10000, 12, 5, 1e-4), 5);
    const int t13 = census_threshold(40000000, 13, 5, 1e-4), t14 = census_threshold(120000000, 12, 5, 1e-4);
    EXPECT_GE(t13, 5);
    EXPECT_GT(t14, t13);
    EXPECT_EQ(census_threshold(int64_t{1} << 40, 12, 5, 1e-4), KmerCensus::kMaxCount);
}

}  // namespace
