// The split of a search into parts: which query sequences each part searches.
#pragma once

#include <vector>

// The sequences of part `index` (1 to count), ascending: the longest sequence
// first goes to the part with the fewest bases so far (the lowest-numbered on a
// tie), so the parts are balanced by length, a sequence is never cut, and the
// split depends on the lengths alone. A part may be empty.
std::vector<int> part_share(const std::vector<int>& lengths, int index, int count);
