// The order in which the scan tries the diagonals near a hit's own.
#pragma once

#include <vector>

// 0, -1, +1, -2, +2, ..., -delta, +delta (a negative delta counts as 0): nearer
// diagonals first, the lower of two first.
std::vector<int> delta_shifts(int delta);
