// The banded link programme computed a layer at a time in vector lanes.
#pragma once

#include "align/banded_programme.h"
#include "align/lane_set.h"

// Runs the link programme of `r` (no best tracking, two different arrays, result
// at index corner + |len1 - len2|) in vector lanes when the processor, the band
// (corner at most 7, or 15 in 16-bit lanes; at most 16 indices from the corner
// outward) and the letter codes allow it; then stores max(M, G) of the end cell, or -threshold when the
// band emptied, in `result` and returns true. The 16-bit lanes take the links
// whose scores fit them, the 32-bit lanes the others (and all of them with
// LaneSet::avx2).
bool link_lanes(const BandRequest& r, int& result, LaneSet set = LaneSet::widest);

// The link programmes of the n requests (none pairing a position with itself) run
// side by side, a few at a time in independent instruction streams, in the lanes
// link_lanes would choose for each. Where done[i] comes back true, results[i]
// holds what link_lanes gives for rs[i]; the others are the ones link_lanes
// refuses, left to the caller.
void link_lanes_interleaved(const BandRequest* const* rs, int n, int* results, bool* done,
                            LaneSet set = LaneSet::widest);
