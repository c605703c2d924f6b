// Seed keys of the scanned sequence's windows, computed by rolling a packed
// history of the last letters instead of re-reading every window: one shift per
// position, then a few masked fields per seed. Gives exactly the keys and the
// usability of seed_key; falls back to it when a seed is wider than the history.
#pragma once

#include <cstdint>
#include <string>

#include "driver/settings.h"
#include "seeds/seeds.h"
#include "sequence/codes.h"

class WindowKeys {
public:
    // Reads the seed table; call once per scan, before start().
    void prepare() {
        count_ = settings.seed_count;
        width_ = 0;
        for (int s = 0; s < count_; ++s)
            if (settings.seed_span[s] > width_) width_ = settings.seed_span[s];
        rolling_ = width_ >= 1 && width_ <= kHistory;
        for (int s = 0; s < count_ && rolling_; ++s) plan_seed(s);
    }

    // Loads the letters that precede the first window's last one.
    void start(const uint8_t* codes, int64_t len) {
        codes_ = codes;
        len_ = len;
        hist_ = 0;
        bad_ = 0;
        if (!rolling_) return;
        for (int64_t q = 0; q + 1 < width_; ++q) push(q);
    }

    // Brings the history to the windows that start at p (call for p = 0, 1, ...).
    void advance(int64_t p) {
        if (rolling_) push(p + width_ - 1);
        p_ = p;
    }

    // Key of the window of seed s starting at the current p; false when unusable.
    bool key(int s, uint32_t& k) const {
        if (!rolling_) return seed_key(s, codes_, len_, p_, k);
        const Plan& pl = plan_[s];
        if (bad_ & pl.bad_mask) return false;
        uint64_t acc = 0;
        for (int i = 0; i < pl.nfields; ++i) {
            const Field& fd = pl.fields[i];
            acc |= ((hist_ >> fd.from) & fd.mask) << fd.to;
        }
        k = static_cast<uint32_t>(acc);
        return true;
    }

private:
    static constexpr int kHistory = 32;  // letters held in the 64-bit history

    struct Field {
        uint8_t from;   // bit offset in the history
        uint8_t to;     // bit offset in the key
        uint64_t mask;  // field width
    };
    struct Plan {
        uint64_t bad_mask;  // history bits of the window's letters
        int nfields;
        Field fields[kHistory];  // one per run, at most one per letter
    };

    void push(int64_t q) {
        uint64_t two = 0, bad = 1;
        if (q < len_) {
            const uint8_t c = codes_[q];
            two = code_2bit[c];
            bad = seed_invalid[c] ? 1 : 0;
        }
        hist_ = (hist_ << 2) | two;
        bad_ = (bad_ << 1) | bad;
    }

    // The letter at window offset i sits at history bits 2 * (width - 1 - i);
    // runs of '#' become one field, each '@' a one-bit field (the class bit).
    void plan_seed(int s) {
        const std::string& motif = settings.gp_motif[s];
        const int span = settings.seed_span[s];
        Plan& pl = plan_[s];
        pl.bad_mask = ((span >= 64 ? ~0ULL : ((1ULL << span) - 1))) << (width_ - span);
        pl.nfields = 0;
        int after = 0;  // key bits contributed by the positions right of i
        for (int i = span - 1; i >= 0; --i) {
            const char ch = i < static_cast<int>(motif.size()) ? motif[i] : '-';
            if (ch == '#') {
                int a = i;
                while (a - 1 >= 0 && a - 1 < static_cast<int>(motif.size()) && motif[a - 1] == '#') --a;
                const int run = i - a + 1;
                if (pl.nfields == kHistory || after + 2 * run > 64) {
                    rolling_ = false;
                    return;
                }
                pl.fields[pl.nfields++] = {static_cast<uint8_t>(2 * (width_ - 1 - i)), static_cast<uint8_t>(after),
                                           run >= 32 ? ~0ULL : ((1ULL << (2 * run)) - 1)};
                after += 2 * run;
                i = a;
            } else if (ch == '@') {
                if (pl.nfields == kHistory || after + 1 > 64) {
                    rolling_ = false;
                    return;
                }
                pl.fields[pl.nfields++] = {static_cast<uint8_t>(2 * (width_ - 1 - i)), static_cast<uint8_t>(after), 1};
                after += 1;
            }
        }
    }

    int count_ = 0;
    int width_ = 0;
    bool rolling_ = false;
    const uint8_t* codes_ = nullptr;
    int64_t len_ = 0;
    int64_t p_ = 0;
    uint64_t hist_ = 0;
    uint64_t bad_ = 0;
    Plan plan_[kMaxSeeds];
};
