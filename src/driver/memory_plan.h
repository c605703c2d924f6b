// The memory plan: the budget a run works within (--memory, or a share of what
// the process may use) and how the run spends it, decided before the first
// search: how many searches run side by side, how far a scan is split, or a
// refusal at the start when even one query sequence's search does not fit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/run_record.h"

// What a run holds, in bytes, whatever the plan.
struct MemoryNeeds {
    int64_t resident = 0;        // the loaded files and the reverse codes of the first
    int64_t per_search = 0;      // a search's own records beyond its tables (work buffers)
    int64_t largest_tables = 0;  // the seed index and diagonal tables of the largest search
};

struct MemoryPlan {
    int64_t needed = 0;        // the least the run can be searched in: one search at a time, unsplit
    int64_t side_by_side = 0;  // what the searches beside the largest one may hold
    int64_t split_rings = 0;   // the extra diagonal rings a round of a split scan may hold
    int64_t result_list = 0;   // the alignments kept for the final sort (0: no bound)
};

// The budget given, or the default share of the process's limits; 0 when
// neither is known (no limit).
int64_t memory_budget(const Settings& settings);

// The plan for `budget` bytes (0: no limit): the spare beyond what one search
// needs goes half to a split scan's extra rings (at most 256 MiB) and the rest to
// the searches side by side (at most 1 GiB), so that a roomy budget plans as an
// unbounded one. The alignments kept for the final sort get what is left, at
// least 16 MiB; beyond it they go to temporary files.
MemoryPlan plan_memory(int64_t budget, const MemoryNeeds& needs);

// What the run's searches of `chunks` hold (the searchable ones).
MemoryNeeds memory_needs(const RunRecord& run, const std::vector<int>& chunks);

// Plans the run within its budget and sets the shares on the run record; stops
// the run with a message giving the memory it needs when one query sequence's
// search does not fit.
void plan_run_memory(RunRecord& run, const std::vector<int>& chunks);
