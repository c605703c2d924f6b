// Searching the query chunks: one at a time on the run's strand records, or
// several side by side on records of their own, each handed back in sequence order.
#pragma once

#include <functional>
#include <vector>

#include "base/messages.h"
#include "records/run_record.h"
#include "records/sorting.h"

struct feature;
struct MA;
struct StrandCounters;

// The score threshold of query chunk m (from the whole first file's length, or the
// chunk's with -S), unless the run fixes one.
int chunk_threshold(const RunRecord& run, int m);

// The seed index and diagonal tables that the search of query chunk m holds.
int64_t chunk_table_bytes(const RunRecord& run, int m);

// The errors that stop the run at a query chunk that cannot be searched.
void check_chunk(const RunRecord& run, int m);

// Searches chunk m on fwd and rev (records of the run), whose counters and -O
// counts go on adding up, and folds its alignments into the result list.
void search_chunk(const RunRecord& run, ResultList& result, feature* fwd, feature* rev, int m);

// The chunk's two strand lists merged into one (the records leave fwd and rev).
void merge_chunk_strands(feature* fwd, feature* rev, MA*& head, MA*& tail);

// Folds one chunk's merged list into the result list.
void fold_chunk_list(const RunRecord& run, ResultList& result, MA* head, MA* tail);

void release_list(MA* head);

// Whether a chunk searched with -O counts of its own found what the run, counted
// after the chunks before it (run_f, run_r), finds in turn. The chunk's counts
// (chunk_f, chunk_r) started from base_f and base_r (none: zero), the counts of the
// chunks committed when it started, a part of the run's. A class of candidate
// scores above its threshold that the chunk met decides the same in both when the
// chunk's own count never takes the run's past -O, when the chunk started from the
// run's count, or when it started past -O already (a candidate of the class raises
// the threshold at once in both); else the threshold could be raised elsewhere.
bool found_as_in_turn(const StrandCounters& run_f, const StrandCounters& run_r, const StrandCounters& chunk_f,
                      const StrandCounters& chunk_r, int threshold, int max_output, const int* base_f = nullptr,
                      const int* base_r = nullptr);

// A query chunk searched on its own pair of strand records, beside others; its
// messages wait in `messages` until the chunks before it are done.
struct ChunkSlot {
    feature* fwd = nullptr;
    feature* rev = nullptr;
    MessageCapture messages;
    int chunk = -1;
    int threshold = 0;
    // the -O counts its strands started from (driver/search.cpp): the run's when
    // it started, so that the limit met by the chunks before it is met in it too
    int base_f[32] = {};
    int base_r[32] = {};
    // searched ahead (driver/strand.h): the messages of its strands' raises, each
    // with its place among the captured ones
    std::vector<CaptureInsert> said_f, said_r;
};

// Writes a committed slot's messages, its strands' raises among them.
void replay_slot_messages(ChunkSlot& s);

// Adds a finished slot's counters to fwd and rev and folds its alignments into
// the result list.
void fold_slot(ResultList& result, ChunkSlot& s, feature* fwd, feature* rev);

// How many of the chunks are searched at once: one per processor (the two strands
// of a chunk and its chaining share it), within a table budget.
int chunks_at_once(const RunRecord& run, const std::vector<int>& chunks);

// Whether consecutive chunks of these are short enough to be searched in batches.
bool batches_form(const RunRecord& run, const std::vector<int>& chunks);

// Searches the chunks (ascending) k searches at a time, short consecutive chunks
// in batches, each chunk on fresh counters; `commit` receives each finished chunk
// in order, and leaves the slot's lists empty. A chunk that cannot be searched
// stops the run after the chunks before it are committed.
// Given `committed_f` and `committed_r` (the run's strands, which only the
// commits change), each chunk is searched ahead of the -O counts of the chunks
// before it and takes its turn with them (driver/strand.h), so that it finds
// what it finds in the sequential run; with -c 1, whose single hits depend on the
// threshold, a chunk searched on its own starts from their counts instead, and
// a batch's from none.
void search_side_by_side(const RunRecord& run, const std::vector<int>& chunks, int k,
                         const std::function<void(ChunkSlot&)>& commit, const StrandCounters* committed_f = nullptr,
                         const StrandCounters* committed_r = nullptr);
