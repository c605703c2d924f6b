#include "seeds/seed_set.h"

#include <algorithm>
#include <utility>

int64_t pattern_weight(std::string_view pattern) {
    int64_t w = 0;
    for (char c : pattern) w += pattern_letter_bits(c);
    return w;
}

SeedShape seed_shape_of(const std::string& pattern, bool mask_lowercase) {
    SeedShape sh;
    sh.motif = pattern;
    sh.invalid = seed_invalid_codes(mask_lowercase);
    sh.span = static_cast<int>(pattern.size());
    sh.shift.assign(pattern.size(), 0);
    sh.mask.assign(pattern.size(), 0);
    for (size_t i = 0; i < pattern.size(); ++i) {
        const int bits = pattern_letter_bits(pattern[i]);
        sh.shift[i] = static_cast<uint8_t>(bits);
        sh.mask[i] = static_cast<uint8_t>((1 << bits) - 1);
        sh.weight += bits;
    }
    return sh;
}

namespace {

// With the window's last letter in the low bits, the letter at window offset i
// holds bits 2 * (span - 1 - i) of the history; the table of byte j gives, for
// each value of that byte, the key bits of the letters it holds at the place
// the seed puts them in the key.
void plan_seed(const SeedShape& sh, int width, RollingPlan& pl, std::vector<uint32_t>& tables) {
    const int span = sh.span;
    pl.bad_mask = ((1ULL << span) - 1) << (width - span);
    pl.shift = 2 * (width - span);
    pl.nbytes = (2 * span + 7) / 8;
    pl.table = tables.size();
    tables.resize(tables.size() + static_cast<size_t>(pl.nbytes) * 256, 0);
    int after = 0;  // key bits contributed by the letters right of i
    for (int i = span - 1; i >= 0; --i) {
        const int bits = sh.shift[static_cast<size_t>(i)];
        if (bits == 0) continue;
        const int at = 2 * (span - 1 - i);
        uint32_t* t = tables.data() + pl.table + static_cast<size_t>(at / 8) * 256;
        for (int v = 0; v < 256; ++v) {
            const uint64_t part = (static_cast<unsigned>(v) >> (at % 8)) & sh.mask[static_cast<size_t>(i)];
            // keys are 32-bit: bits beyond are dropped, as when building them
            if (after < 64) t[v] |= static_cast<uint32_t>(part << after);
        }
        after += bits;
    }
}

}  // namespace

SeedSet seed_set_of(const std::vector<std::string>& patterns, bool mask_lowercase) {
    SeedSet set;
    for (const std::string& p : patterns) set.seeds.push_back(seed_shape_of(p, mask_lowercase));
    if (!set.seeds.empty()) {
        set.min_span = set.max_span = set.seeds[0].span;
        for (const SeedShape& sh : set.seeds) {
            set.min_span = std::min(set.min_span, sh.span);
            set.max_span = std::max(set.max_span, sh.span);
        }
    }
    set.rolling = set.max_span >= 1 && set.max_span <= kRollingHistory;
    if (set.rolling) {
        set.plans.resize(set.seeds.size());
        for (size_t s = 0; s < set.seeds.size(); ++s) plan_seed(set.seeds[s], set.max_span, set.plans[s], set.tables);
    }
    return set;
}

bool seed_key(const SeedSet& seeds, int s, const uint8_t* codes, int64_t len, int64_t p, uint32_t& key) {
    const SeedShape& sh = seeds[s];
    if (p < 0 || p + sh.span > len) return false;
    return shape_key(sh, codes + p, key);
}
