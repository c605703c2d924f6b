/*
 * Compares the keys WindowKeys produces while moving along a sequence with those seed_key computes
 * from scratch for the same window. A cursor is started once per sequence, advanced one position
 * at a time, and then asked for the key of each seed in the set.
 */
#include "seeds/window_keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "../support/codes.h"
#include "seeds/seed_set.h"
#include "sequence/codes.h"

namespace {

TEST(WindowKeys, RollingKeysMatchSeedKey) {
    const std::vector<std::vector<std::string>> tables = {
        {"###-#@-##@##", "###--#-#--#-###"},
        {"#@"},
        {"##-#-@", "###"},
        {"@@@@", "#--#--#", "@#@#@#@#@#@#@#@#"},
        {"################"},
        {"#################"},                 // 34 bits: keys keep the low 32
        {"#@-#@-#@-#@-#@-#@-#@-#@-#@-#@-##"},  // as wide as the rolling history
        {"#" + std::string(38, '-') + "#"},    // wider: computed window by window
    };
    // The fixed generator seed gives the same text on every run, so a reported position can be
    // reproduced.
    std::mt19937 rng(11);
    std::string text(600, 'A');
    for (char& c : text) c = "ACGT"[rng() & 3];
    for (size_t i = 7; i < text.size(); i += 37) text[i] = 'N';
    for (size_t i = 3; i < text.size(); i += 53) text[i] = static_cast<char>(std::tolower(text[i]));
    text[100] = 'R';
    text[200] = 'Y';
    text[300] = 'U';
    // The variable hides the helper function of the same name within its own initialiser, hence
    // the leading "::".
    const std::vector<uint8_t> codes = ::codes(text);
    const int64_t len = static_cast<int64_t>(codes.size());
    for (bool mask : {false, true}) {
        for (const auto& motifs : tables) {
            const SeedSet seeds = seed_set_of(motifs, mask);
            const WindowKeys keys(seeds);
            WindowKeys::Cursor cur = keys.start(codes.data(), len);
            // p runs to the last letter, past the last start at which a window fits, so both sides
            // must also agree on refusing windows that overrun the end.
            for (int64_t p = 0; p < len; ++p) {
                keys.advance(cur, p);
                for (int s = 0; s < seeds.count(); ++s) {
                    uint32_t want = 0, got = 0;
                    const bool ok_want = seed_key(seeds, s, codes.data(), len, p, want);
                    const bool ok_got = keys.key(cur, s, got);
                    ASSERT_EQ(ok_want, ok_got) << motifs[s] << " p=" << p << " mask=" << mask;
                    if (ok_want) {
                        ASSERT_EQ(want, got) << motifs[s] << " p=" << p << " mask=" << mask;
                    }
                }
            }
        }
    }
}

}  // namespace
