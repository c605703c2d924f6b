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

// Runs the link programmes of the n requests (each as banded_programme takes it
// with no best tracking, rightward) and stores their results in out: the same as
// n calls of banded_programme, the vector lanes running several at a time.
void banded_links(const BandRequest* rs, int n, int* rows, int* out);

// How the link programmes run: `interleaved` the requests asked together side by
// side, `one_at_a_time` each in the vector lanes alone, `scalar` all of them in
// the scalar programme (the reference). For the tests that compare them; one
// setting for the whole process.
enum class LinkEngine { interleaved, one_at_a_time, scalar };
void set_link_engine(LinkEngine engine);
LinkEngine link_engine();
