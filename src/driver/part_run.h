// One part of a split run (--part I/N).
#pragma once

#include <vector>

#include "parts/partition.h"
#include "records/run_record.h"

struct feature;

// This part's share of `chunks`: its query sequences, and the second-file
// sequences its scans cover (the run's second_range while it searches).
PartShare part_share(const RunRecord& run, const std::vector<int>& chunks);

// Searches this part's share of `chunks` (the query sequences, against the
// second-file sequences of its range) and writes the part file to the output
// stream: a header naming the run and the share, then each chunk's merged alignment
// list, counters and messages in order, then the end line. The part's own totals
// add up in fwd and rev, for its report. When the split leaves parts empty, says
// so once on standard error.
void search_part(const RunRecord& run, const std::vector<int>& chunks, feature* fwd, feature* rev);
