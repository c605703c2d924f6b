// Seed keys of the scanned sequence's windows, computed by rolling a packed
// history of the last letters instead of re-reading every window: one shift per
// position, then one table lookup per four letters of each seed's window. Gives
// exactly the keys and the usability of seed_key; falls back to it when a seed is
// wider than the history.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/settings.h"
#include "seeds/seeds.h"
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

    // Reads the seed table; call once per scan, before start().
    void prepare() {
        count_ = settings.seed_count;
        width_ = 0;
        for (int s = 0; s < count_; ++s)
            if (settings.seed_span[s] > width_) width_ = settings.seed_span[s];
        rolling_ = width_ >= 1 && width_ <= kHistory;
        tables_.clear();
        if (rolling_)
            for (int s = 0; s < count_; ++s) plan_seed(s);
        for (int c = 0; c < 32; ++c) letter_[c] = static_cast<uint8_t>(code_2bit[c] | (seed_invalid[c] ? 4 : 0));
    }

    // A cursor over codes[0 .. len) holding the letters that precede the first
    // window's last one.
    Cursor start(const uint8_t* codes, int64_t len) const {
        Cursor c;
        c.codes = codes;
        c.len = len;
        if (rolling_)
            for (int64_t q = 0; q + 1 < width_; ++q) push(c, q);
        return c;
    }

    // Brings the cursor to the windows that start at p (call for p = 0, 1, ...).
    void advance(Cursor& c, int64_t p) const {
        if (rolling_) push(c, p + width_ - 1);
        c.p = p;
    }

    // Key of the window of seed s starting at the cursor's p; false when unusable.
    bool key(const Cursor& c, int s, uint32_t& k) const {
        if (!rolling_) return seed_key(s, c.codes, c.len, c.p, k);
        const Plan& pl = plan_[s];
        if (c.bad & pl.bad_mask) return false;
        uint64_t h = c.hist >> pl.shift;
        const uint32_t* t = tables_.data() + pl.table;
        uint32_t acc = 0;
        for (int j = 0; j < pl.nbytes; ++j, t += 256, h >>= 8) acc |= t[h & 255];
        k = acc;
        return true;
    }

private:
    static constexpr int kHistory = 32;  // letters held in the 64-bit history

    struct Plan {
        uint64_t bad_mask;  // history bits of the window's letters
        int shift;          // history bits after the window's last letter
        int nbytes;         // history bytes the window covers, from its end
        size_t table;       // offset of the seed's nbytes tables of 256 entries
    };

    void push(Cursor& c, int64_t q) const {
        uint64_t v = 4;  // past the end: unusable
        if (q < c.len) v = letter_[c.codes[q]];
        c.hist = (c.hist << 2) | (v & 3);
        c.bad = (c.bad << 1) | (v >> 2);
    }

    // With the window's last letter in the low bits, the letter at window offset
    // i holds bits 2 * (span - 1 - i); the table of byte j gives, for each value
    // of that byte, the key bits of the letters it holds ('#' both bits, '@' the
    // class bit, jokers nothing), at the place the seed puts them in the key.
    void plan_seed(int s) {
        const std::string& motif = settings.gp_motif[s];
        const int span = settings.seed_span[s];
        Plan& pl = plan_[s];
        pl.bad_mask = ((1ULL << span) - 1) << (width_ - span);
        pl.shift = 2 * (width_ - span);
        pl.nbytes = (2 * span + 7) / 8;
        pl.table = tables_.size();
        tables_.resize(tables_.size() + static_cast<size_t>(pl.nbytes) * 256, 0);
        int after = 0;  // key bits contributed by the letters right of i
        for (int i = span - 1; i >= 0; --i) {
            const char ch = i < static_cast<int>(motif.size()) ? motif[i] : '-';
            const int bits = ch == '#' ? 2 : ch == '@' ? 1 : 0;
            if (bits == 0) continue;
            const int at = 2 * (span - 1 - i);
            uint32_t* t = tables_.data() + pl.table + static_cast<size_t>(at / 8) * 256;
            for (int v = 0; v < 256; ++v) {
                const uint64_t two = (static_cast<unsigned>(v) >> (at % 8)) & 3;
                const uint64_t part = bits == 2 ? two : (two & 1);
                // keys are 32-bit: bits beyond are dropped, as when building them
                if (after < 64) t[v] |= static_cast<uint32_t>(part << after);
            }
            after += bits;
        }
    }

    int count_ = 0;
    int width_ = 0;
    bool rolling_ = false;
    uint8_t letter_[32] = {};  // code_2bit, plus 4 when the letter is not usable in seeds
    Plan plan_[kMaxSeeds] = {};
    std::vector<uint32_t> tables_;
};
