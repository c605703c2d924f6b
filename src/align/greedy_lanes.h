// The greedy X-drop estimate with its diagonals held side by side in vector lanes.
#pragma once

#include <cstdint>

#include "align/lane_set.h"

struct GreedyRequest {
    const uint8_t* codes1;
    int pos1, len1;
    const uint8_t* codes2;
    int pos2, len2;
    int size2;          // positions of codes2 the runs may start at (leftward; INT_MAX when unbounded)
    bool leftward;      // read both sequences away from the anchor, toward lower positions
    int xdrop;          // a run ends when its score falls below -xdrop
    int delta;          // the runs take the diagonals -delta .. delta
    int gap_open;       // o, charged once on a change of diagonal (negative)
    int gap_extend;     // e, per diagonal moved (negative)
    const int* matrix;  // 32 x 32 substitution costs in one block, code1 * 32 + code2
};

struct GreedyEnds {
    int best, end1, end2;
};

// Runs the greedy estimate of `r` from `ends` in vector lanes when the processor,
// the diagonal count (at most 16), the run length, the scores (16-bit lanes) and
// the letter codes allow it; then updates `ends` as the scalar estimate does and
// returns true.
bool greedy_lanes(const GreedyRequest& r, GreedyEnds& ends, LaneSet set = LaneSet::widest);
