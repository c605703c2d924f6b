// The banded X-drop programme behind the banded extensions and the link score.
#pragma once

#include <cstdint>

struct BandRequest {
    const uint8_t* codes1;
    int pos1, len1;
    const uint8_t* codes2;
    int pos2, len2;
    bool leftward;      // read both sequences away from the anchor, toward lower positions
    int width;          // W: ints per work row
    int threshold;      // band-edge cells whose two last M scores are below -threshold are dropped
    int result_index;   // index of the last layer whose score is returned
    int corner;         // c = delta + 1: the index of the anchor diagonal in a row
    int gap_open;       // o, cost of a gap's first position (negative)
    int gap_extend;     // e, cost of each further position (negative)
    const int* matrix;  // 32 x 32 substitution costs in one block, code1 * 32 + code2
};

// Runs the programme in the four rows at `rows` (M A, M B, G A, G B; 4 * width
// ints). With `best` non-null, every M score above *best raises it and moves
// *end1/*end2 to the cell (inclusive starts leftward, exclusive ends rightward).
// Returns max(M, G) at result_index after the last layer, or -threshold when the
// band emptied.
int banded_programme(const BandRequest& r, int* rows, int* best, int* end1, int* end2);

// The same programme computed by the scalar code alone, for the tests that check
// the vector lanes against it.
int banded_programme_reference(const BandRequest& r, int* rows, int* best, int* end1, int* end2);
