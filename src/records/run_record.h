// The run record: what one search reads, fixed before it starts. The settings,
// the two loaded files, the reverse codes of the first and the tables derived
// from their composition; every stage takes it by reference instead of reading
// process globals, so that two searches (a run and its calibration, or two
// library callers in two threads) share nothing they write.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/progress.h"
#include "base/settings.h"
#include "records/sort_keys.h"
#include "seeds/seed_set.h"
#include "sequence/seqfile.h"

// The second-file sequences [first, end) the scans cover: all of them (end < 0)
// unless the run is a part that divides them.
struct SecondRange {
    int first = 0;
    int end = -1;
};

class Processors;
class WorkStock;

struct RunRecord {
    RunRecord() = default;
    ~RunRecord();
    RunRecord(const RunRecord&) = delete;
    RunRecord& operator=(const RunRecord&) = delete;

    // What the user set and what the search derived from it at its start
    // (base/settings.h), read-only once the search runs.
    Settings settings;
    // The loaded files: with one input file both point to the same one.
    const SeqFile* file1 = nullptr;
    const SeqFile* file2 = nullptr;
    // Reverse complement of every chunk of the first file, at the same offsets
    // (empty when only the forward strand is searched).
    std::vector<uint8_t> data_rev;
    // 2 x 4 background frequencies (row 0 first file, row 1 second file), their
    // 4 x 4 pair frequencies and the 64 x 64 chance probabilities of trinucleotide
    // pairs (direct tables, released with the record).
    double** background_freq = nullptr;
    double** pair_freq = nullptr;
    double** trinuc_pair_prob = nullptr;
    // The shapes of settings.seed_patterns.
    SeedSet seeds;
    // The order of settings.sort_code over these files (set with them).
    SortKeys sort_keys;
    // What changes while the search runs is reached only through the record's
    // pointers (the stages hold the record read-only): the progress, the work
    // stock and the processors below.
    // Its dots and stage texts (a quiet one unless the driver gives it the
    // command line's).
    std::unique_ptr<Progress> progress = std::make_unique<Progress>(std::vector<int>{}, 2, 0, true);
    // The score every chunk must beat, when fixed instead of derived from -E (the
    // calibration's searches of random sequences).
    std::optional<int> fixed_threshold;
    // What the scans cover of the second file.
    SecondRange second_range;
    // When set, the query positions a batch of short sequences spans at most,
    // instead of the share the search derives from the processors and seeds.
    int64_t batch_budget = 0;
    // The memory plan's shares (driver/memory_plan.h): the tables that searches
    // side by side may hold beyond the largest one's, and the extra diagonal
    // rings a round of a split scan may hold (0: the scan is not split).
    int64_t side_by_side_bytes = int64_t{1} << 30;
    int64_t split_ring_bytes = int64_t{256} << 20;
    // The alignments the result list may hold before they go to temporary files
    // (driver/result_spill.h; 0: never).
    int64_t result_list_bytes = 0;
    // Where its threads borrow work records and buffers (hits/work_stock.h),
    // set by whoever runs the search.
    WorkStock* stock = nullptr;
    // The processors it may use, settled once by whoever runs the search (its
    // threads compute on them); none: one processor.
    Processors* processors = nullptr;
    int processor_count() const;

    // Takes the loaded files (one file is searched against itself) and binds
    // the sort keys to them.
    void own_files(std::unique_ptr<SeqFile> first, std::unique_ptr<SeqFile> second);
    // Takes the first file, the second being one the caller keeps alive.
    void own_first(std::unique_ptr<SeqFile> first, const SeqFile& second);

private:
    std::unique_ptr<SeqFile> owned_[2];
};
