/*
 * Checks the random sequence generator for repeatability by seed, base composition, chunk layout
 * and counters; each generated file is owned by a unique_ptr.
 */
#include <gtest/gtest.h>

#include <memory>

#include "sequence/random_sequence.h"

namespace {

TEST(RandomSequence, SameSeedSameBasesAndTheAskedComposition) {
    const double gc70[4] = {0.15, 0.35, 0.35, 0.15};
    std::unique_ptr<SeqFile> a(random_seqfile(gc70, 3, 100000, 42));
    std::unique_ptr<SeqFile> b(random_seqfile(gc70, 3, 100000, 42));
    std::unique_ptr<SeqFile> c(random_seqfile(gc70, 3, 100000, 43));
    EXPECT_EQ(a->data, b->data);
    EXPECT_NE(a->data, c->data);
    ASSERT_EQ(a->chunk_count, 3);
    EXPECT_EQ(a->total, 300000);
    EXPECT_EQ(a->chunkstart[2], 200000);
    EXPECT_EQ(a->chunkname[0], "random_1");
    // Over 300000 draws a share of 0.35 has a standard deviation near 0.0009, so 0.004 leaves more
    // than four deviations.
    for (int b4 = 0; b4 < 4; ++b4) EXPECT_NEAR(a->base_count[b4] / 300000.0, gc70[b4], 0.004) << b4;
    uint64_t trinucs = 0;
    for (uint64_t t : a->trinuc_count) trinucs += t;
    // No trinucleotide spans two chunks, so each chunk gives 99998 of them, 299994 in all.
    EXPECT_EQ(trinucs, 3u * (100000 - 2));
}

TEST(RandomSequence, AZeroFrequencyNeverAppears) {
    const double no_t[4] = {1, 1, 1, 0};
    std::unique_ptr<SeqFile> f(random_seqfile(no_t, 1, 50000, 1));
    EXPECT_EQ(f->base_count[3], 0u);
    for (uint8_t code : f->data) EXPECT_LT(code, 3);
}

}  // namespace
