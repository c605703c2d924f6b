// One part of a split run (--part I/N).
#pragma once

#include <vector>

struct feature;

// Searches the chunks of this part's share (among `chunks`) and writes the part
// file to the output stream: a header naming the run, then each chunk's merged
// alignment list, counters and messages in order, then the end line. The part's
// own totals add up in fwd and rev, for its report.
void search_part(const std::vector<int>& chunks, feature* fwd, feature* rev);
