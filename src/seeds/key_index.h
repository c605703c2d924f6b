// Per-seed index of a query chunk: for every key the ascending window ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "seeds/seed_shape.h"

// Positions of key k of seed `sh`: listcompress[first[k]] .. listcompress[first[k+1]-1].
// The caller releases both tables with std::free. Returns the number of keys
// removed as over-represented (the count classes that -t, `trim`, removes).
int64_t CreateKeyList(const uint8_t* codes, int L, const SeedShape& sh, double trim, int*& first, int*& listcompress,
                      size_t* first_bytes = nullptr, size_t* list_bytes = nullptr);

// One sequence of a batch index: its codes, length and first position there.
struct KeyPiece {
    const uint8_t* codes;
    int L;
    int start;
};

// One index over several sequences laid at their start positions (positions
// there are start + window end): each sequence keeps exactly the windows, the
// order and the removals (its own -t count classes) it has indexed alone, and
// removed[i] gets the number of keys removed from piece i. `extent` is past the
// last position. With edge >= 0, the windows ending within `edge` of their
// piece's end are listed complemented (~position), so that a scan tells them
// apart without finding their piece.
void CreateBatchKeyList(const std::vector<KeyPiece>& pieces, int extent, const SeedShape& sh, double trim, int*& first,
                        int*& listcompress, int64_t* removed, int edge = -1);
