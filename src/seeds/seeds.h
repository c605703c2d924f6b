// Spaced seeds: the key of a window and the diagonal shift table.
#pragma once

#include <cstdint>

// Key of the window of seed s starting at position p of codes[0 .. len); false
// when the window leaves the sequence or holds a letter not usable in seeds.
bool seed_key(int s, const uint8_t* codes, int64_t len, int64_t p, uint32_t& key);

// 0, -1, +1, -2, +2, ..., -delta, +delta.
extern int* gv_delta_shift;
void initialise_deltashift();
