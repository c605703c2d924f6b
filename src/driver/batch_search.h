// A batch of consecutive query chunks searched at the cost of one scan of the
// second file per strand, each chunk getting what its own search gives.
#pragma once

#include <memory>
#include <thread>
#include <vector>

#include "hits/scan.h"
#include "records/run_record.h"

struct feature;
struct ChunkSlot;
class CountsBaton;

// The longest stretch of index positions (sequences and the gaps between them)
// one batch holds; a chunk at least this long is searched on its own. From
// TREVO_BATCH_BASES when set (0: no batches), else from the chunks' lengths and
// the processors.
int64_t batch_bases(const RunRecord& run, const std::vector<int>& chunks, int threads);

// TREVO_BATCH_BASES into `bases` when set; a value that is not a length ends the
// run, checked at its start whether or not its query forms batches.
bool batch_bases_setting(int64_t& bases);

class Batch {
public:
    // The chunks (ascending, each searchable) with their thresholds.
    Batch(const RunRecord& run, const std::vector<int>& chunks, const std::vector<int>& thresholds);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Its chunks searched ahead of the -O counts, each taking its turn with the
    // counts of batons[2 * i + r] and handing them on through batons[2 * (i + 1) + r]
    // (chunk i, strand r); before start().
    void take_turns(CountsBaton* batons);
    void start();  // the strand threads
    void join();

    int size() const { return static_cast<int>(chunks_.size()); }
    // Chunk i's result as a slot of its own (records with its alignments,
    // counters and -O counts, its messages), for commit; then release(i).
    ChunkSlot& slot(int i);
    void release(int i);

private:
    struct Strand {
        std::vector<BatchQuery> queries;
        feature* times = nullptr;
        std::thread thread;
    };
    void run_strand(Strand& s, int reverse);

    const RunRecord& run_;
    std::vector<int> chunks_;
    std::unique_ptr<ChunkSlot[]> slots_;
    Strand strands_[2];
    feature* spare_[2] = {nullptr, nullptr};  // the records of a chunk that made no chain
    CountsBaton* batons_ = nullptr;
};
