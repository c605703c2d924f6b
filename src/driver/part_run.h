// One part of a split run (--part I/N).
#pragma once

#include <vector>

struct feature;

// Searches this part's share of `chunks` (the query sequences, against the
// second-file sequences of its range) and writes the part file to the output
// stream: a header naming the run and the share, then each chunk's merged alignment
// list, counters and messages in order, then the end line. The part's own totals
// add up in fwd and rev, for its report. When the split leaves parts empty, says
// so once on standard error.
void search_part(const std::vector<int>& chunks, feature* fwd, feature* rev);

// The second-file sequences [first, end) that the strand scans cover: all of them
// (end < 0) unless this run is a part that divides them.
struct SecondRange {
    int first = 0;
    int end = -1;
};
SecondRange scanned_second_range();
