// The merge of a split run (--merge PART...): the whole run's result from its parts.
#pragma once

#include <vector>

#include "records/run_record.h"
#include "records/sorting.h"

struct feature;

// Reads and checks the part files of settings.merge_files against this run (its
// inputs, settings and split), then folds each chunk's list into the result list
// in chunk order, replaying its messages and adding its counters to fwd and rev.
// A chunk whose part could not have found what the whole run finds in turn (the
// -O limit) is searched again here, in turn. A part file that does not belong
// ends the run with a message.
void merge_parts(const RunRecord& run, ResultList& result, const std::vector<int>& chunks, feature* fwd, feature* rev);
