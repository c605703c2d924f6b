// The banded link programme computed a layer at a time in vector lanes.
#pragma once

#include "align/banded_programme.h"

// Runs the link programme of `r` (no best tracking, two different arrays, result
// at index corner + |len1 - len2|) in vector lanes when the processor, the band
// (corner at most 7, at most 16 indices from the corner outward) and the letter
// codes allow it; then stores max(M, G) of the end cell, or -threshold when the
// band emptied, in `result` and returns true.
bool link_lanes(const BandRequest& r, int& result);
