// The split of a search into parts: which query sequences each part searches and,
// when there are fewer of them than parts, which second-file sequences.
#pragma once

#include <vector>

// The sequences of part `index` (1 to count), ascending: the longest sequence
// first goes to the part with the fewest bases so far (the lowest-numbered on a
// tie), so the parts are balanced by length, a sequence is never cut, and the
// split depends on the lengths alone. A part may be empty.
std::vector<int> part_share(const std::vector<int>& lengths, int index, int count);

// What one part searches: the query sequences `chunks` (ascending), each against
// the second-file sequences [first2, end2).
struct PartShare {
    std::vector<int> chunks;
    int first2 = 0;
    int end2 = 0;
    bool operator==(const PartShare&) const = default;
};

// The share of part `index` of `count` in a run that searches the query sequences
// `searched` (ascending; lengths1 holds every first-file length, lengths2 every
// second-file length). With at least as many searched sequences as parts, part_share
// divides them and each is searched against the whole second file. With fewer, each
// query sequence gets parts in proportion to its length (one at least, no more than
// there are second-file sequences) and its parts divide the second file's sequences
// into consecutive ranges balanced by length, one range per part, in part order; the
// parts beyond the query x second-file sequence pairs are empty.
PartShare split_share(const std::vector<int>& lengths1, const std::vector<int>& searched,
                      const std::vector<int>& lengths2, int index, int count);

// How many of `count` parts split_share leaves non-empty.
int filled_parts(const std::vector<int>& searched, const std::vector<int>& lengths2, int count);
