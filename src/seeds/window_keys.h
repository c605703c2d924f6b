// Seed keys of the scanned sequence's windows, computed by rolling a packed
// history of the last letters instead of re-reading every window: one shift per
// position, then one table lookup per four letters of each seed's window. Gives
// exactly the keys and the usability of seed_key; falls back to it when a seed is
// wider than the history.
#pragma once

#include <cstdint>

#include "seeds/seed_set.h"
#include "sequence/codes.h"

class WindowKeys {
public:
    // The rolling state of one walk over one sequence, kept by the caller.
    struct Cursor {
        const uint8_t* codes = nullptr;
        int64_t len = 0;
        int64_t p = 0;
        uint64_t hist = 0;  // 2-bit letter values, newest in the low bits
        uint64_t bad = 0;   // one bit per letter, set when unusable
    };

    WindowKeys() = default;
    // Reads the seeds' plans and letters usable in seeds, which must outlive this.
    explicit WindowKeys(const SeedSet& seeds)
        : seeds_(&seeds),
          plan_(seeds.plans.data()),
          tables_(seeds.tables.data()),
          width_(seeds.max_span),
          rolling_(seeds.rolling) {
        const std::array<uint8_t, 32> invalid =
            seeds.seeds.empty() ? seed_invalid_codes(false) : seeds.seeds[0].invalid;
        for (int c = 0; c < 32; ++c) letter_[c] = static_cast<uint8_t>(code_2bit[c] | (invalid[c] ? 4 : 0));
    }

    // A cursor over codes[0 .. len) holding the letters that precede the last one
    // of the window starting at `from`.
    Cursor start(const uint8_t* codes, int64_t len, int64_t from = 0) const {
        Cursor c;
        c.codes = codes;
        c.len = len;
        if (rolling_)
            for (int64_t q = from; q + 1 < from + width_; ++q) push(c, q);
        return c;
    }

    // Brings the cursor to the windows that start at p (call for p = from, from + 1, ...).
    void advance(Cursor& c, int64_t p) const {
        if (rolling_) push(c, p + width_ - 1);
        c.p = p;
    }

    // Key of the window of seed s starting at the cursor's p; false when unusable.
    bool key(const Cursor& c, int s, uint32_t& k) const {
        if (!rolling_) return seed_key(*seeds_, s, c.codes, c.len, c.p, k);
        const RollingPlan& pl = plan_[s];
        if (c.bad & pl.bad_mask) return false;
        uint64_t h = c.hist >> pl.shift;
        const uint32_t* t = tables_ + pl.table;
        uint32_t acc = 0;
        for (int j = 0; j < pl.nbytes; ++j, t += 256, h >>= 8) acc |= t[h & 255];
        k = acc;
        return true;
    }

private:
    void push(Cursor& c, int64_t q) const {
        uint64_t v = 4;  // past the end: unusable
        if (q < c.len) v = letter_[c.codes[q]];
        c.hist = (c.hist << 2) | (v & 3);
        c.bad = (c.bad << 1) | (v >> 2);
    }

    const SeedSet* seeds_ = nullptr;
    const RollingPlan* plan_ = nullptr;
    const uint32_t* tables_ = nullptr;
    int width_ = 0;
    bool rolling_ = false;
    uint8_t letter_[32] = {};  // code_2bit, plus 4 when the letter is not usable in seeds
};
