// The run's seeds: every seed's shape and what the scan's rolling keys need,
// built once from the patterns in table order and read-only afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "seeds/seed_shape.h"

// Seeds a table may hold.
constexpr int kMaxSeeds = 32;

// How the rolling keys (seeds/window_keys.h) read one seed's key out of the
// packed history of the last kRollingHistory letters.
struct RollingPlan {
    uint64_t bad_mask = 0;  // history bits of the window's letters
    int shift = 0;          // history bits after the window's last letter
    int nbytes = 0;         // history bytes the window covers, from its end
    size_t table = 0;       // offset of the seed's nbytes tables of 256 entries

    bool operator==(const RollingPlan&) const = default;
};

// Letters the 64-bit history of the rolling keys holds.
constexpr int kRollingHistory = 32;

struct SeedSet {
    std::vector<SeedShape> seeds;  // in table order
    int min_span = 0;
    int max_span = 0;
    // rolling keys: usable when every seed fits the history (width = max_span)
    bool rolling = false;
    std::vector<RollingPlan> plans;  // per seed, when rolling
    std::vector<uint32_t> tables;    // the plans' byte tables

    int count() const { return static_cast<int>(seeds.size()); }
    const SeedShape& operator[](int s) const { return seeds[static_cast<size_t>(s)]; }
    bool operator==(const SeedSet&) const = default;
};

// The one place a list of patterns (normalised: jokers are '-') becomes seeds,
// for the defaults and for -p alike; with -l (mask_lowercase) no window may hold
// a lowercase letter.
SeedSet seed_set_of(const std::vector<std::string>& patterns, bool mask_lowercase = false);

// Key of the window of seed s starting at position p of codes[0 .. len); false
// when the window leaves the sequence or holds a letter not usable in seeds
// (the shapes' table of invalid codes).
bool seed_key(const SeedSet& seeds, int s, const uint8_t* codes, int64_t len, int64_t p, uint32_t& key);
