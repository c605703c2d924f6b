/*
 * Checks seed_key and the pattern tables of SeedSet, the object that seed_set_of builds from a
 * list of motifs. A set carries its own shifts, masks and lowercase rule, and seed_key takes the
 * set as an argument, so several sets can be used side by side without a preparing step between
 * them.
 */
#include "seeds/seed_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/codes.h"
#include "sequence/codes.h"

namespace {

struct KeyCase {
    const char* motif;
    const char* window;
    bool usable;
    uint32_t key;
};

TEST(SeedKey, KeysOfWindows) {
    const KeyCase cases[] = {
        // '@' keeps only the class bit: a transition leaves the key unchanged
        {"#@", "AC", true, 1}, {"#@", "AT", true, 1}, {"#@", "AA", true, 0}, {"#@", "AG", true, 0},
        {"#@", "GC", true, 5}, {"#@", "TT", true, 7}, {"#@", "RY", true, 1}, {"#@", "UU", true, 7},
        // lowercase letters are usable and keyed like uppercase without -l
        {"#@", "gc", true, 5},
        // every position must be usable, jokers included
        {"#-#", "AGT", true, 3}, {"#-#", "ANT", false, 0}, {"#-#", "AKT", false, 0}, {"#-#", "NGT", false, 0},
        // an all-joker seed keys every usable window 0
        {"---", "ACG", true, 0}, {"---", "ACN", false, 0},
        // first pattern position gives the most significant bits
        {"###-#@-##@##", "ACGTACGTACGT", true, 0b000110001110011011},
    };
    for (const KeyCase& c : cases) {
        const SeedSet seeds = seed_set_of({c.motif});
        std::vector<uint8_t> w = codes(c.window);
        uint32_t key = 12345;
        // The arguments after the set are the seed's index in it, the codes, their count and the
        // window start; the key comes back through the last one.
        bool ok = seed_key(seeds, 0, w.data(), static_cast<int64_t>(w.size()), 0, key);
        EXPECT_EQ(ok, c.usable) << c.motif << " " << c.window;
        // Unusable windows have no key to compare; the 0 in their table rows is only a filler.
        if (ok && c.usable) {
            EXPECT_EQ(key, c.key) << c.motif << " " << c.window;
        }
    }
}

TEST(SeedKey, WindowMustLieInsideTheSequence) {
    const SeedSet seeds = seed_set_of({"#-#"});
    std::vector<uint8_t> s = codes("ACGTA");
    uint32_t key;
    // Span 3 in 5 letters allows starts 0 to 2. The last check passes length 2, shorter than the
    // span, so even start 0 fails.
    EXPECT_TRUE(seed_key(seeds, 0, s.data(), 5, 2, key));
    EXPECT_FALSE(seed_key(seeds, 0, s.data(), 5, 3, key));
    EXPECT_FALSE(seed_key(seeds, 0, s.data(), 5, -1, key));
    EXPECT_FALSE(seed_key(seeds, 0, s.data(), 2, 0, key));
}

TEST(SeedKey, MaskedLowercaseIsUnusableEverywhere) {
    // The second argument makes lowercase letters unusable. It belongs to the set, so the same
    // "AcA" fails with one and passes with the other.
    const SeedSet masked = seed_set_of({"#-#"}, true), seeds = seed_set_of({"#-#"});
    std::vector<uint8_t> joker_lower = codes("AcA"), match_lower = codes("aCA"), upper = codes("ACA");
    uint32_t key;
    EXPECT_FALSE(seed_key(masked, 0, joker_lower.data(), 3, 0, key));
    EXPECT_FALSE(seed_key(masked, 0, match_lower.data(), 3, 0, key));
    EXPECT_TRUE(seed_key(masked, 0, upper.data(), 3, 0, key));
    EXPECT_TRUE(seed_key(seeds, 0, joker_lower.data(), 3, 0, key));
}

TEST(SeedKey, EachSetKeysByItsOwnPatterns) {
    // Both sets exist before the first key is read, so pattern data shared between them would
    // spoil one of the two results.
    const SeedSet full = seed_set_of({"##"}), classes = seed_set_of({"@@"});
    std::vector<uint8_t> w = codes("GT");
    uint32_t key;
    ASSERT_TRUE(seed_key(full, 0, w.data(), 2, 0, key));
    EXPECT_EQ(key, 11u);
    ASSERT_TRUE(seed_key(classes, 0, w.data(), 2, 0, key));
    EXPECT_EQ(key, 1u);
}

TEST(SeedSet, ShapesAndSpansOfThePatterns) {
    const SeedSet seeds = seed_set_of({"#@", "#-@#", "---"});
    ASSERT_EQ(seeds.count(), 3);
    EXPECT_EQ(seeds[1].motif, "#-@#");
    EXPECT_EQ(seeds[1].weight, 5);
    EXPECT_EQ(seeds[1].span, 4);
    // Per position, shift is the number of key bits taken and mask the code bits kept: "ACGT"
    // gives A = 0, C skipped, G & 1 = 0, T = 3, hence key 3.
    EXPECT_EQ(seeds[1].shift, (std::vector<uint8_t>{2, 0, 1, 2}));
    EXPECT_EQ(seeds[1].mask, (std::vector<uint8_t>{3, 0, 1, 3}));
    EXPECT_EQ(seeds[2].weight, 0);
    EXPECT_EQ(seeds.min_span, 2);
    EXPECT_EQ(seeds.max_span, 4);
    EXPECT_TRUE(seeds.rolling);
    // wider than the rolling history: keys are read window by window
    EXPECT_FALSE(seed_set_of({"#" + std::string(kRollingHistory, '-')}).rolling);
    // A character other than '#' and '@' adds no weight: 2 + 1 + 0 + 0 + 2 = 5.
    EXPECT_EQ(pattern_weight("#@-x#"), 5);
}

}  // namespace
