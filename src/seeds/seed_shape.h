// One seed's shape: for every window offset how many key bits it shifts in and
// which bits of code_2bit it keeps. The meaning of the pattern letters is
// written here and nowhere else.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sequence/codes.h"

// Key bits one pattern letter contributes: '#' both bits of the letter, '@'
// only its class bit (a transition leaves the key unchanged), anything else none
// (a joker, which still needs a usable letter).
constexpr int pattern_letter_bits(char c) { return c == '#' ? 2 : c == '@' ? 1 : 0; }

// Bits of a pattern's keys, counted wide enough for any string.
int64_t pattern_weight(std::string_view pattern);

struct SeedShape {
    std::string motif;  // the pattern
    int span = 0;
    int weight = 0;
    std::vector<uint8_t> shift;         // per window offset: 2, 1 or 0
    std::vector<uint8_t> mask;          // per window offset: 3, 1 or 0
    std::array<uint8_t, 32> invalid{};  // 1 for the codes no window may hold (seed_invalid_codes)

    bool operator==(const SeedShape&) const = default;
};

SeedShape seed_shape_of(const std::string& pattern, bool mask_lowercase = false);

// A shape's tables as plain pointers, for loops that also write ints (which the
// compiler must otherwise assume may change the shape's fields).
struct ShapeTables {
    int span;
    const uint8_t* shift;
    const uint8_t* mask;
    const uint8_t* invalid;
    explicit ShapeTables(const SeedShape& sh)
        : span(sh.span), shift(sh.shift.data()), mask(sh.mask.data()), invalid(sh.invalid.data()) {}
};

// Key of the window starting at w; every offset, jokers included, must hold a
// usable letter. The first pattern position gives the most significant bits.
inline bool shape_key(const ShapeTables& t, const uint8_t* w, uint32_t& key) {
    uint32_t k = 0;
    uint8_t bad = 0;
    for (int i = 0; i < t.span; ++i) {
        uint8_t c = w[i];
        bad |= t.invalid[c];
        k = (k << t.shift[i]) | (code_2bit[c] & t.mask[i]);
    }
    key = k;
    return bad == 0;
}
inline bool shape_key(const SeedShape& sh, const uint8_t* w, uint32_t& key) {
    return shape_key(ShapeTables(sh), w, key);
}
