// The alignments of the result list beyond their share of the memory plan,
// written to a temporary file as runs in the list's order and folded back
// together at the end, as the list would have been folded in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "records/records.h"
#include "records/sorting.h"

class ResultSpill {
public:
    // Runs go to an unnamed file in `directory` once the list holds more than
    // `share` bytes of alignments (0: never).
    ResultSpill(const SortKeys& keys, int64_t share, std::string directory);
    ~ResultSpill();
    ResultSpill(const ResultSpill&) = delete;
    ResultSpill& operator=(const ResultSpill&) = delete;

    // Folds a chunk's list into `result` (fold_chunk_list's last step) and writes
    // the list out as a run when it passes the share. A chunk the fold in parts
    // would not give the same list for brings every run back first and ends the
    // spilling for the rest of the run.
    void fold(ResultList& result, MA* head, MA* tail);

    // The whole list back in `result`: the runs and what it holds, folded in turn.
    void read_back(ResultList& result);

    int runs() const { return static_cast<int>(runs_.size()); }

private:
    struct Run {
        int64_t offset = 0;  // of its first record in the file
        int64_t records = 0;
    };
    void write_run(ResultList& result);
    ResultList read_run(const Run& r);
    [[noreturn]] void file_error(const char* what) const;

    const SortKeys& keys_;
    int64_t share_;
    std::string directory_;
    FILE* file_ = nullptr;
    std::vector<Run> runs_;
    int64_t held_ = 0;  // bytes of the alignments the list holds
    MA last_{};         // a copy of the last record folded (its fields: its tuples are not kept)
    bool has_last_ = false;
    bool stopped_ = false;
};

// TREVO_RESULT_SPILL_BYTES when set (a test's way to force runs on small inputs),
// else the plan's share.
int64_t result_spill_share(int64_t planned);
