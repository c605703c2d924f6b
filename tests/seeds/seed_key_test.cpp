/*
 * Checks seed_key, which packs the letters a motif selects from a window into an integer, and the
 * offset table built by initialise_deltashift. Both work on global state: use_single_seed writes
 * one motif into settings and calls prepare_seeds, and later keys follow whatever was prepared
 * last. Tests that alter seed_invalid or gv_delta_shift restore or release them before they end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../support/codes.h"
#include "base/settings.h"
#include "seeds/seeds.h"
#include "sequence/codes.h"

namespace {

// Fills the per-seed fields by hand for a table of one motif; prepare_seeds comes last, once
// weight and spans match it.
void use_single_seed(const std::string& motif) {
    set_default_settings();
    settings.seed_count = 1;
    settings.gp_motif[0] = motif;
    int w = 0;
    // Weight counts key bits: '#' keeps both bits of a letter code, '@' one, a joker none.
    for (char c : motif) w += c == '#' ? 2 : c == '@' ? 1 : 0;
    settings.seed_weight[0] = w;
    settings.seed_span[0] = static_cast<int>(motif.size());
    settings.min_span = settings.max_span = settings.seed_span[0];
    prepare_seeds();
}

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
        use_single_seed(c.motif);
        std::vector<uint8_t> w = codes(c.window);
        // No expected key is 12345, so a seed_key that returns true without writing the key is
        // caught.
        uint32_t key = 12345;
        bool ok = seed_key(0, w.data(), static_cast<int64_t>(w.size()), 0, key);
        EXPECT_EQ(ok, c.usable) << c.motif << " " << c.window;
        if (ok && c.usable) {
            EXPECT_EQ(key, c.key) << c.motif << " " << c.window;
        }
    }
}

TEST(SeedKey, WindowMustLieInsideTheSequence) {
    use_single_seed("#-#");
    std::vector<uint8_t> s = codes("ACGTA");
    uint32_t key;
    // With span 3 and length 5 the last valid start is 5 - 3 = 2; start 3 would need index 5.
    EXPECT_TRUE(seed_key(0, s.data(), 5, 2, key));
    EXPECT_FALSE(seed_key(0, s.data(), 5, 3, key));
    EXPECT_FALSE(seed_key(0, s.data(), 5, -1, key));
    EXPECT_FALSE(seed_key(0, s.data(), 2, 0, key));
}

TEST(SeedKey, MaskedLowercaseIsUnusableEverywhere) {
    use_single_seed("#-#");
    std::vector<uint8_t> joker_lower = codes("AcA"), match_lower = codes("aCA"), upper = codes("ACA");
    uint32_t key;
    // Codes 16 to 31 are the lowercase letters, each 16 above its uppercase code. Marking them
    // masks lowercase under the joker too.
    for (int c = 16; c < 32; ++c) seed_invalid[c] = 1;
    EXPECT_FALSE(seed_key(0, joker_lower.data(), 3, 0, key));
    EXPECT_FALSE(seed_key(0, match_lower.data(), 3, 0, key));
    EXPECT_TRUE(seed_key(0, upper.data(), 3, 0, key));
    for (int c = 16; c < 32; ++c) seed_invalid[c] = seed_invalid[c - 16];
    EXPECT_TRUE(seed_key(0, joker_lower.data(), 3, 0, key));
}

TEST(SeedKey, PreparingAgainFollowsANewSeedTable) {
    use_single_seed("##");
    std::vector<uint8_t> w = codes("GT");
    uint32_t key;
    ASSERT_TRUE(seed_key(0, w.data(), 2, 0, key));
    EXPECT_EQ(key, 11u);
    // Same codes, other motif: G is 2 and T is 3, so "##" gives 2 * 4 + 3 = 11, while "@@" keeps
    // the low bits 0 and 1 and gives 1.
    use_single_seed("@@");
    ASSERT_TRUE(seed_key(0, w.data(), 2, 0, key));
    EXPECT_EQ(key, 1u);
}

TEST(DeltaShift, NearerDiagonalsFirstLowerOneFirst) {
    const struct {
        int delta;
        std::vector<int> table;
    } cases[] = {{0, {0}}, {2, {0, -1, 1, -2, 2}}, {3, {0, -1, 1, -2, 2, -3, 3}}};
    for (const auto& c : cases) {
        set_default_settings();
        // initialise_deltashift leaves an existing table alone, so the old one must be freed and
        // the pointer cleared before each delta.
        std::free(gv_delta_shift);
        gv_delta_shift = nullptr;
        settings.delta = c.delta;
        initialise_deltashift();
        std::vector<int> got(gv_delta_shift, gv_delta_shift + c.table.size());
        EXPECT_EQ(got, c.table) << "delta " << c.delta;
    }
    // a second call keeps the table it has
    int* before = gv_delta_shift;
    // The loop leaves the table for delta 3, with 2 * 3 + 1 = 7 entries, so index 6 is readable.
    settings.delta = 1;
    initialise_deltashift();
    EXPECT_EQ(gv_delta_shift, before);
    EXPECT_EQ(gv_delta_shift[6], 3);
    std::free(gv_delta_shift);
    gv_delta_shift = nullptr;
}

}  // namespace
