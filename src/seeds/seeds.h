// Spaced seeds: the key of a window and the diagonal shift table.
#pragma once

#include <cstdint>

// Builds the per-seed position tables that seed_key walks, from the seed table
// in settings. Call it once the seed table is final (after the command line) and
// again whenever the seed table changes; seed_key prepares them on first use if
// this was never called. Not to be called while strand threads run.
void prepare_seeds();

// Key of the window of seed s starting at position p of codes[0 .. len); false
// when the window leaves the sequence or holds a letter not usable in seeds
// (seed_invalid, read on every call so that -l takes effect at once).
bool seed_key(int s, const uint8_t* codes, int64_t len, int64_t p, uint32_t& key);

// 0, -1, +1, -2, +2, ..., -delta, +delta (2 * settings.delta + 1 ints, malloc'd).
extern int* gv_delta_shift;
// Builds gv_delta_shift from settings.delta; does nothing once the table exists.
void initialise_deltashift();
// Releases gv_delta_shift (its size follows delta, which the options change).
void release_deltashift();
