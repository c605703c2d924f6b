// The per-position form of a seed that key computations walk: for every window
// offset, how many key bits it shifts in (2 for '#', 1 for '@', 0 for a joker)
// and which bits of code_2bit it keeps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sequence/codes.h"

struct seed_shape {
    std::string motif;  // pattern the tables were built from
    int span = 0;
    int weight = 0;
    std::vector<uint8_t> shift;  // per window offset
    std::vector<uint8_t> mask;   // per window offset: 3, 1 or 0
};

// Shape of seed s, built from the seed table if not yet prepared.
const seed_shape& shape_of_seed(int s);

// Same as prepare_seeds() but only when the prepared shape of seed s no longer
// matches the seed table (cheap enough for once-per-index use, guarded by a lock).
void refresh_seed_shape_if_stale(int s);

// Key of the window starting at w; every offset, jokers included, must hold a
// usable letter. The first pattern position gives the most significant bits.
inline bool shape_key(const seed_shape& sh, const uint8_t* w, uint32_t& key) {
    uint32_t k = 0;
    uint8_t bad = 0;
    const uint8_t* shift = sh.shift.data();
    const uint8_t* mask = sh.mask.data();
    for (int i = 0; i < sh.span; ++i) {
        uint8_t c = w[i];
        bad |= seed_invalid[c];
        k = (k << shift[i]) | (code_2bit[c] & mask[i]);
    }
    key = k;
    return bad == 0;
}
