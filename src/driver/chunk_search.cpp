#include "driver/chunk_search.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "base/compute_slots.h"
#include "base/settings.h"
#include "base/strand_counters.h"
#include "cli/usage.h"
#include "driver/batch_search.h"
#include "driver/part_run.h"
#include "driver/result_spill.h"
#include "driver/strand.h"
#include "hits/feature.h"
#include "hits/scan.h"
#include "records/records.h"
#include "records/sorting.h"
#include "seeds/seed_set.h"
#include "sequence/seqfile.h"
#include "stats/scoring.h"

namespace {

void start_strand(feature* f, int reverse, int chunk, int threshold, const StrandTurn* turn = nullptr) {
    f->ma_head = f->ma_tail = nullptr;
    f->pos2.store(0, std::memory_order_relaxed);
    f->chunk2 = 0;
    f->diag_offset = 0;
    f->dots_printed = 0;
    f->min_score.store(threshold, std::memory_order_relaxed);
    const RunRecord& run = *f->run;
    const uint8_t* base = reverse ? run.data_rev.data() : run.file1->data.data();
    f->seq1 = base + run.file1->chunkstart[chunk];
    f->size1 = run.file1->chunksize[chunk];
    f->reverse = reverse;
    f->chunk1 = chunk;
    try {
        if (turn) {
            f->searched_ahead = std::make_unique<AheadSearch>(threshold);
            f->thread = start_compute_thread(strand_thread_in_turn, f, *turn);
        } else {
            f->thread = start_compute_thread(strand_thread, f);
        }
    } catch (const std::system_error&) {
        thread_error();
    }
}

int64_t longest_second_sequence(const RunRecord& run) {
    int64_t longest2 = 0;
    for (int len : run.file2->chunksize) longest2 = std::max<int64_t>(longest2, len);
    return longest2;
}

// Diagonals and their ring tables are ints: a query chunk and the longest sequence
// it is compared with must add up (with the scan's margins) to less than 2^31.
bool lengths_comparable(const RunRecord& run, int m) {
    // Added up in 64 bits, since the sum of two int lengths may itself pass the limit being
    // tested.
    return diagonal_reach(run.settings, static_cast<int64_t>(run.file1->chunksize[m]) + longest_second_sequence(run)) <
           INT32_MAX;
}

void check_comparable_lengths(const RunRecord& run, int m) {
    const SeqFile* file1 = run.file1;
    if (!lengths_comparable(run, m))
        fatal_error(strprintf(
            "* Error : query sequence \"%s\" (%d bp) is too long to be compared with sequences of "
            "up to %lld bp: their lengths must add up to less than 2147483647 bases\n",
            file1->chunkname[m].c_str(), file1->chunksize[m], static_cast<long long>(longest_second_sequence(run))));
}

// The conditions of check_chunk() without its error. Keep the two in step: search_side_by_side()
// leaves out the chunks from the first one refused here and relies on check_chunk() to report it.
bool chunk_searchable(const RunRecord& run, int m) {
    return run.file1->chunksize[m] >= run.seeds.min_span && lengths_comparable(run, m);
}

void start_chunk(feature* fwd, feature* rev, int m, int threshold, const StrandTurn* turns = nullptr) {
    fwd->ma_head = fwd->ma_tail = nullptr;
    rev->ma_head = rev->ma_tail = nullptr;
    const int strand_mode = fwd->run->settings.strand_mode;
    if (strand_mode != 1) start_strand(fwd, 0, m, threshold, turns ? &turns[0] : nullptr);
    if (strand_mode != 0) start_strand(rev, 1, m, threshold, turns ? &turns[1] : nullptr);
}

void join_chunk(feature* fwd, feature* rev) {
    // A strand the mode left out has no thread, so it is not joinable and is skipped.
    if (fwd->thread.joinable()) join_without_slot(fwd->thread);
    if (rev->thread.joinable()) join_without_slot(rev->thread);
}

// The tables one chunk's search holds while it runs: the diagonal ring of each
// strand and, per seed, its key tables and position list.
int64_t table_bytes(const RunRecord& run, int64_t L1) {
    const Settings& settings = run.settings;
    int64_t per_strand = diagonal_ring_bytes(settings, L1);
    for (const SeedShape& seed : run.seeds.seeds) {
        // A seed of weight 12 has 4096 keys; with a chunk of 50000 bases it counts 4 * (4 * 4096 +
        // 50000) = 265536 bytes per strand.
        const int64_t keys = int64_t{1} << seed.weight;
        per_strand += 4 * (4 * keys + L1);
    }
    return per_strand * (settings.strand_mode == 2 ? 2 : 1);
}

}  // namespace

int64_t chunk_table_bytes(const RunRecord& run, int m) { return table_bytes(run, run.file1->chunksize[m]); }

int chunk_threshold(const RunRecord& run, int m) {
    // A fixed threshold overrides the E-value; the calibration sets one to search its random
    // sequences.
    if (run.fixed_threshold) return *run.fixed_threshold;
    const Settings& settings = run.settings;
    const SeqFile* file1 = run.file1;
    // Without a selected chunk the whole first file counts as the search space, so all chunks of a
    // run get the same threshold.
    double n =
        settings.selected_chunk > 0 ? static_cast<double>(file1->chunksize[m]) : static_cast<double>(file1->total);
    return score_threshold(settings.evalue_K(), settings.evalue_lambda(), n, static_cast<double>(run.file2->total),
                           settings.evalue);
}

void check_chunk(const RunRecord& run, int m) {
    if (run.file1->chunksize[m] < run.seeds.min_span)
        cmdline_error(run.settings,
                      "selected query chunk \"" + run.settings.file_name[0] +
                          "\" is too small to be indexed, please change the seed with the -p ##-# parameter");
    check_comparable_lengths(run, m);
}

// Call it only after join_chunk(), as the strand threads fill these lists. The features are left
// empty, so a later reset of their list heads loses no records.
void merge_chunk_strands(feature* fwd, feature* rev, MA*& head, MA*& tail) {
    head = tail = nullptr;
    merge_strand_lists(fwd->run->sort_keys, fwd, rev, head, tail);
    // the merged list owns the records now
    fwd->ma_head = fwd->ma_tail = nullptr;
    rev->ma_head = rev->ma_tail = nullptr;
}

void fold_chunk_list(const RunRecord& run, ResultList& result, MA* head, MA* tail) {
    if (run.sort_keys.group > 4) reorder_blocks(run.sort_keys, head, tail, 1u << 30);
    if (result.spill)
        result.spill->fold(result, head, tail);
    else
        MergeSort_MALists(run.sort_keys, result, head, tail);
}

void search_chunk(const RunRecord& run, ResultList& result, feature* fwd, feature* rev, int m) {
    check_chunk(run, m);
    start_chunk(fwd, rev, m, chunk_threshold(run, m));
    join_chunk(fwd, rev);
    check_search_stop();  // a strand that stopped left its search unfinished
    MA* head;
    MA* tail;
    merge_chunk_strands(fwd, rev, head, tail);
    fold_chunk_list(run, result, head, tail);
}

void release_list(MA* head) {
    for (MA* ma = head; ma;) {
        // The successor is read first, since the record is gone after the release.
        MA* next = ma->next;
        release_MA(ma);
        ma = next;
    }
}

namespace {

bool class_as_in_turn(int64_t run_count, int64_t base, int64_t own, int max_output) {
    return own == 0 || run_count + own <= max_output || base == run_count || base >= max_output;
}

}  // namespace

bool found_as_in_turn(const StrandCounters& run_f, const StrandCounters& run_r, const StrandCounters& chunk_f,
                      const StrandCounters& chunk_r, int threshold, int max_output, const int* base_f,
                      const int* base_r) {
    for (int i = 0; i < 32; ++i) {
        const int64_t raised = (int64_t{1} << i) - 1;
        if (threshold >= raised) continue;
        const int64_t bf = base_f ? base_f[i] : 0;
        const int64_t br = base_r ? base_r[i] : 0;
        if (!class_as_in_turn(run_f.MAcount[i], bf, chunk_f.MAcount[i] - bf, max_output)) return false;
        if (!class_as_in_turn(run_r.MAcount[i], br, chunk_r.MAcount[i] - br, max_output)) return false;
    }
    return true;
}

int chunks_at_once(const RunRecord& run, const std::vector<int>& chunks) {
    int k = std::min<int>(run.processor_count(), static_cast<int>(chunks.size()));
    int64_t largest = 0;
    for (int m : chunks) largest = std::max(largest, chunk_table_bytes(run, m));
    while (k > 1 && (k - 1) * largest > run.side_by_side_bytes) --k;
    return std::max(k, 1);
}

namespace {

// What the side-by-side search runs: one chunk on a slot's strand records, or a
// batch of consecutive chunks.
struct Unit {
    std::vector<int> chunks;
    int64_t extent = 0;  // the index positions it spans
    int64_t bytes = 0;   // its tables
    bool alone = false;  // searched with no other beside it
    // Set for a unit of one chunk; a unit of several chunks has a batch instead.
    ChunkSlot* slot = nullptr;
    std::unique_ptr<Batch> batch;
};

// The least length of a query sequence searched alone while its scans split:
// shorter ones hold small tables and end soon.
constexpr int64_t kAloneLength = int64_t{1} << 20;

// The chunks cut into units in order: a chunk joins the batch before it while
// the batch stays within `budget` positions; a chunk that cannot be searched
// ends the list (it is checked when its turn comes).
std::vector<Unit> cut_units(const RunRecord& run, const std::vector<int>& chunks, int64_t budget, size_t& searchable) {
    std::vector<Unit> units;
    const int64_t gap = batch_gap(run.settings);
    const int64_t longest2 = longest_second_sequence(run);
    searchable = 0;
    // a part that scans a range of the second file searches one query sequence
    const SecondRange range = run.second_range;
    if (range.first > 0 || (range.end >= 0 && range.end < run.file2->chunk_count)) budget = 0;
    for (int m : chunks) {
        if (!chunk_searchable(run, m)) break;
        ++searchable;
        const int64_t L = run.file1->chunksize[m];
        // a chunk as long as a batch is searched alone, and so is the one before it
        const bool joins = !units.empty() && units.back().extent < budget && units.back().extent + gap + L <= budget &&
                           diagonal_reach(run.settings, units.back().extent + gap + L + longest2) < INT32_MAX;
        if (joins) {
            units.back().chunks.push_back(m);
            units.back().extent += gap + L;
            continue;
        }
        units.emplace_back();
        units.back().chunks.push_back(m);
        units.back().extent = L;
    }
    // a long query sequence whose scans split keeps the processors busy by
    // itself: searched beside others, each would hold a seed index of its own
    const bool split = scans_split(run);
    for (Unit& u : units) {
        u.bytes = table_bytes(run, u.extent);
        u.alone = split && u.chunks.size() == 1 && u.extent >= kAloneLength;
    }
    return units;
}

}  // namespace

bool batches_form(const RunRecord& run, const std::vector<int>& chunks) {
    if (chunks.size() < 2) return false;
    size_t searchable = 0;
    const std::vector<Unit> units = cut_units(run, chunks, batch_bases(run, chunks, run.processor_count()), searchable);
    return units.size() < searchable;
}

void search_side_by_side(const RunRecord& run, const std::vector<int>& chunks, int k,
                         const std::function<void(ChunkSlot&)>& commit, const StrandCounters* committed_f,
                         const StrandCounters* committed_r) {
    size_t searchable = 0;
    // the batches' threads may hold the batons until the units end
    std::unique_ptr<CountsBaton[]> batons;
    std::vector<Unit> units = cut_units(run, chunks, batch_bases(run, chunks, run.processor_count()), searchable);
    // each chunk takes its turn with the -O counts of those before it (single hits
    // depend on the threshold: -c 1 searches them at the counts committed)
    const bool ahead = committed_f && committed_r && run.settings.hit_criterion != 1;
    if (ahead) batons.reset(new CountsBaton[2 * (searchable + 1)]);
    if (ahead) {
        batons[0].pass(committed_f->MAcount);
        batons[1].pass(committed_r->MAcount);
    }
    size_t position = 0;  // of the next unit's first chunk among the searchable ones
    std::vector<ChunkSlot> slots(static_cast<size_t>(k));
    // the slots' records are given back however the search ends (an error thrown
    // to a harness or a library caller included), their threads joined first
    struct SlotRecords {
        std::vector<ChunkSlot>& slots;
        ~SlotRecords() {
            for (ChunkSlot& s : slots) {
                if (s.fwd && s.rev) join_chunk(s.fwd, s.rev);
                release_feature(s.fwd);
                release_feature(s.rev);
            }
        }
    } slot_records{slots};
    std::vector<ChunkSlot*> free_slots;
    for (ChunkSlot& s : slots) {
        s.fwd = InitFeature(run);
        s.rev = InitFeature(run);
        s.fwd->messages = s.rev->messages = &s.messages;
        free_slots.push_back(&s);
    }
    int64_t largest = 0;
    for (const Unit& u : units) largest = std::max(largest, u.bytes);
    std::deque<Unit*> running;
    int64_t running_bytes = 0;
    auto commit_oldest = [&] {
        Unit& u = *running.front();
        running.pop_front();
        running_bytes -= u.bytes;
        if (u.batch) {
            u.batch->join();
            check_search_stop();
            for (int i = 0; i < u.batch->size(); ++i) {
                commit(u.batch->slot(i));
                u.batch->release(i);
            }
            u.batch.reset();
        } else {
            join_chunk(u.slot->fwd, u.slot->rev);
            check_search_stop();
            commit(*u.slot);
            free_slots.push_back(u.slot);
        }
    };
    for (Unit& u : units) {
        // units run side by side within the processors and the table budget
        while (!running.empty() && (u.alone || running.back()->alone || static_cast<int>(running.size()) >= k ||
                                    running_bytes + u.bytes > largest + run.side_by_side_bytes))
            commit_oldest();
        if (u.chunks.size() == 1) {
            if (free_slots.empty()) commit_oldest();
            ChunkSlot* s = free_slots.back();
            free_slots.pop_back();
            static_cast<StrandCounters&>(*s->fwd) = StrandCounters();
            static_cast<StrandCounters&>(*s->rev) = StrandCounters();
            for (int i = 0; i < 32; ++i) {
                s->base_f[i] = s->fwd->MAcount[i] = committed_f ? committed_f->MAcount[i] : 0;
                s->base_r[i] = s->rev->MAcount[i] = committed_r ? committed_r->MAcount[i] : 0;
            }
            s->chunk = u.chunks[0];
            s->threshold = chunk_threshold(run, s->chunk);
            s->said_f.clear();
            s->said_r.clear();
            if (ahead) {
                CountsBaton* at = &batons[2 * position];
                const StrandTurn turns[2] = {{at, at + 2, s->base_f, &s->said_f},
                                             {at + 1, at + 3, s->base_r, &s->said_r}};
                start_chunk(s->fwd, s->rev, s->chunk, s->threshold, turns);
            } else {
                start_chunk(s->fwd, s->rev, s->chunk, s->threshold);
            }
            u.slot = s;
        } else {
            std::vector<int> thresholds;
            for (int m : u.chunks) thresholds.push_back(chunk_threshold(run, m));
            u.batch = std::make_unique<Batch>(run, u.chunks, thresholds);
            if (ahead) u.batch->take_turns(&batons[2 * position]);
            u.batch->start();
        }
        position += u.chunks.size();
        running.push_back(&u);
        running_bytes += u.bytes;
    }
    while (!running.empty()) commit_oldest();
    // the chunk that cannot be searched stops the run here, after the ones before it
    if (searchable < chunks.size()) check_chunk(run, chunks[searchable]);
}

void replay_slot_messages(ChunkSlot& s) {
    std::vector<CaptureInsert> said = std::move(s.said_f);
    for (CaptureInsert& x : s.said_r) said.push_back(std::move(x));
    s.said_f.clear();
    s.said_r.clear();
    replay_with_inserts(s.messages, said);
}

void fold_slot(ResultList& result, ChunkSlot& s, feature* fwd, feature* rev) {
    // the counts it started from are the run's already
    for (int i = 0; i < 32; ++i) {
        s.fwd->MAcount[i] -= s.base_f[i];
        s.rev->MAcount[i] -= s.base_r[i];
        s.base_f[i] = s.base_r[i] = 0;
    }
    add_counts(*fwd, *s.fwd);
    add_counts(*rev, *s.rev);
    MA* head;
    MA* tail;
    merge_chunk_strands(s.fwd, s.rev, head, tail);
    fold_chunk_list(*s.fwd->run, result, head, tail);
}
