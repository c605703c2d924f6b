/*
 * Turns a byte budget into the shares a run may spend, or ends the run when even its largest
 * single search cannot fit. plan_run_memory drives the rest: it gets the budget, measures the
 * needs from the loaded files and the chunk list, splits the spare, then stores the shares on the
 * run record. The sequence files must already be loaded, and the shares must be set before
 * run_trevo builds its ResultSpill from them.
 */
#include "driver/memory_plan.h"

#include <algorithm>
#include <cstdio>

#include "align/work_buffer.h"
#include "base/memory_limits.h"
#include "base/messages.h"
#include "base/settings.h"
#include "driver/chunk_search.h"
#include "sequence/seqfile.h"

namespace {

// The shares an unbounded budget plans: they keep the memory of a roomy run
// within a few times one search's.
constexpr int64_t kMostSideBySide = int64_t{1} << 30;
constexpr int64_t kMostSplitRings = int64_t{256} << 20;
// The least the alignments kept for the final sort hold before they are written out.
constexpr int64_t kLeastResultList = int64_t{16} << 20;

int64_t file_bytes(const SeqFile& f) {
    // Capacity, not size, so that memory reserved but not filled counts too.
    int64_t bytes = static_cast<int64_t>(f.data.capacity());
    for (const std::string& name : f.chunkname) bytes += static_cast<int64_t>(name.capacity() + sizeof(name));
    return bytes + static_cast<int64_t>(f.chunksize.size()) * 16;
}

}  // namespace

int64_t memory_budget(const Settings& settings) {
    if (settings.memory_budget > 0) return settings.memory_budget;
    return default_memory_budget(current_memory_limits());
}

MemoryPlan plan_memory(int64_t budget, const MemoryNeeds& needs) {
    MemoryPlan plan;
    plan.needed = needs.resident + needs.per_search + needs.largest_tables;
    // result_list stays 0 here, which ResultSpill takes as never writing the list out.
    if (budget <= 0) {
        plan.side_by_side = kMostSideBySide;
        plan.split_rings = kMostSplitRings;
        return plan;
    }
    // With 2048 MiB spare, the rings get 256, the side-by-side searches 1024 and the result list
    // the remaining 768. With 100 MiB spare the split is 50 and 50, and the list still gets its 16
    // MiB floor, so the shares can add up to more than the spare.
    const int64_t spare = std::max<int64_t>(0, budget - plan.needed);
    plan.split_rings = std::min(kMostSplitRings, spare / 2);
    plan.side_by_side = std::min(kMostSideBySide, spare - plan.split_rings);
    plan.result_list = std::max(kLeastResultList, spare - plan.split_rings - plan.side_by_side);
    return plan;
}

MemoryNeeds memory_needs(const RunRecord& run, const std::vector<int>& chunks) {
    MemoryNeeds needs;
    needs.resident = file_bytes(*run.file1) + static_cast<int64_t>(run.data_rev.capacity());
    // Both pointers may name one loaded file, which must count once.
    if (run.file2 != run.file1) needs.resident += file_bytes(*run.file2);
    const int strands = run.settings.strand_mode == 2 ? 2 : 1;
    needs.per_search = strands * static_cast<int64_t>(sizeof(int)) * (kWorkBufferInts + 1);
    // The maximum, not the sum: the least plan runs one search at a time.
    for (int m : chunks) needs.largest_tables = std::max(needs.largest_tables, chunk_table_bytes(run, m));
    return needs;
}

void plan_run_memory(RunRecord& run, const std::vector<int>& chunks) {
    const int64_t budget = memory_budget(run.settings);
    const MemoryNeeds needs = memory_needs(run, chunks);
    const MemoryPlan plan = plan_memory(budget, needs);
    if (budget > 0 && plan.needed > budget) {
        const SeqFile& file1 = *run.file1;
        int largest = chunks.empty() ? 0 : chunks[0];
        for (int m : chunks)
            if (chunk_table_bytes(run, m) > chunk_table_bytes(run, largest)) largest = m;
        // Rounded up, so the suggested value is never below the need: 1.5 MiB gives 2.
        const int64_t mb = (plan.needed + (int64_t{1} << 20) - 1) >> 20;
        fatal_error(strprintf(
            "* Error : the search of query sequence \"%s\" (%d bp) needs about %s of memory (%s for its seed "
            "index and diagonal tables, %s for the loaded files and work buffers), more than the budget of %s%s: "
            "give --memory %lldM or more, or cut the sequence into pieces\n",
            file1.chunkname[static_cast<size_t>(largest)].c_str(), file1.chunksize[static_cast<size_t>(largest)],
            memory_size_text(plan.needed).c_str(), memory_size_text(needs.largest_tables).c_str(),
            memory_size_text(needs.resident + needs.per_search).c_str(), memory_size_text(budget).c_str(),
            run.settings.memory_budget > 0 ? " (--memory)" : " (a share of the memory the process may use)",
            static_cast<long long>(mb)));
    }
    run.side_by_side_bytes = plan.side_by_side;
    run.split_ring_bytes = plan.split_rings;
    run.result_list_bytes = plan.result_list;
}
