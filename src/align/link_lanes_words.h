// The link programme in 16-bit lanes (AVX-512BW): both arms of the band in one register.
#pragma once

#include <cstdint>

#include "align/banded_programme.h"

// The longest stretch the lanes copy with their padding.
constexpr int kMaxLinkStretch = 480;

// Runs the link programme of `r` (corner at most 15, at most 16 indices from the
// corner outward; sbase/lbase the shorter and the longer stretch, their codes
// below 8, each followed by 16 codes 0) in 16-bit lanes when the processor has
// them and every live score provably fits. Stores the result and returns true,
// or returns false (the end cell holds a score the 16-bit lanes cannot give
// exactly: the caller takes the 32-bit lanes).
bool link_lanes_words(const BandRequest& r, const uint8_t* sbase, const uint8_t* lbase, int S, int Lg, bool short_is_1,
                      int& result);

// The link programmes of the n requests (each as link_lanes takes them, none
// pairing a position with itself) run side by side, a few at a time in independent
// instruction streams. Where done[i] comes back true, results[i] holds what
// link_lanes_words gives for rs[i]; the others are left to the caller.
void link_lanes_words_interleaved(const BandRequest* const* rs, int n, int* results, bool* done);
