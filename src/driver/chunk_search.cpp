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
#include "base/work_pool.h"
#include "cli/usage.h"
#include "driver/batch_search.h"
#include "driver/part_run.h"
#include "driver/run_sort_keys.h"
#include "driver/strand.h"
#include "hits/feature.h"
#include "hits/scan.h"
#include "records/records.h"
#include "records/sorting.h"
#include "sequence/seqfile.h"
#include "stats/scoring.h"

namespace {

void start_strand(feature* f, int reverse, int chunk, int threshold) {
    f->ma_head = f->ma_tail = nullptr;
    f->pos2.store(0, std::memory_order_relaxed);
    f->chunk2 = 0;
    f->diag_offset = 0;
    f->dots_printed = 0;
    f->min_score.store(threshold, std::memory_order_relaxed);
    const uint8_t* base = reverse ? data_rev.data() : file1->data.data();
    f->seq1 = base + file1->chunkstart[chunk];
    f->size1 = file1->chunksize[chunk];
    f->reverse = reverse;
    f->chunk1 = chunk;
    try {
        f->thread = start_compute_thread(strand_thread, f);
    } catch (const std::system_error&) {
        thread_error();
    }
}

int64_t longest_second_sequence() {
    int64_t longest2 = 0;
    for (int len : file2->chunksize) longest2 = std::max<int64_t>(longest2, len);
    return longest2;
}

// Diagonals and their ring tables are ints: a query chunk and the longest sequence
// it is compared with must add up (with the scan's margins) to less than 2^31.
bool lengths_comparable(int m) {
    return diagonal_reach(static_cast<int64_t>(file1->chunksize[m]) + longest_second_sequence()) < INT32_MAX;
}

void check_comparable_lengths(int m) {
    if (!lengths_comparable(m))
        fatal_error(strprintf(
            "* Error : query sequence \"%s\" (%d bp) is too long to be compared with sequences of "
            "up to %lld bp: their lengths must add up to less than 2147483647 bases\n",
            file1->chunkname[m].c_str(), file1->chunksize[m], static_cast<long long>(longest_second_sequence())));
}

bool chunk_searchable(int m) { return file1->chunksize[m] >= settings.min_span && lengths_comparable(m); }

void start_chunk(feature* fwd, feature* rev, int m, int threshold) {
    fwd->ma_head = fwd->ma_tail = nullptr;
    rev->ma_head = rev->ma_tail = nullptr;
    if (settings.strand_mode != 1) start_strand(fwd, 0, m, threshold);
    if (settings.strand_mode != 0) start_strand(rev, 1, m, threshold);
}

void join_chunk(feature* fwd, feature* rev) {
    if (fwd->thread.joinable()) join_without_slot(fwd->thread);
    if (rev->thread.joinable()) join_without_slot(rev->thread);
}

// The tables one chunk's search holds while it runs: the diagonal ring of each
// strand and, per seed, its key tables and position list.
int64_t table_bytes(int64_t L1) {
    int64_t per_strand = diagonal_ring_slots(L1) * static_cast<int64_t>(sizeof(int) + sizeof(tuple*));
    for (int s = 0; s < settings.seed_count; ++s) {
        const int64_t keys = int64_t{1} << settings.seed_weight[s];
        per_strand += 4 * (4 * keys + L1);
    }
    return per_strand * (settings.strand_mode == 2 ? 2 : 1);
}

int64_t chunk_table_bytes(int m) { return table_bytes(file1->chunksize[m]); }

// Tables beyond those of the largest chunk that chunks searched side by side may hold.
constexpr int64_t kSideBySideBytes = int64_t{1} << 30;

// Set while the calibration searches random sequences at a threshold of its own.
bool g_threshold_fixed = false;
int g_fixed_threshold = 0;
}  // namespace

FixedThreshold::FixedThreshold(int threshold) : had_(g_threshold_fixed), previous_(g_fixed_threshold) {
    g_threshold_fixed = true;
    g_fixed_threshold = threshold;
}

FixedThreshold::~FixedThreshold() {
    g_threshold_fixed = had_;
    g_fixed_threshold = previous_;
}

int chunk_threshold(int m) {
    if (g_threshold_fixed) return g_fixed_threshold;
    double n =
        settings.selected_chunk > 0 ? static_cast<double>(file1->chunksize[m]) : static_cast<double>(file1->total);
    return score_threshold(settings.evalue_K(), settings.evalue_lambda(), n, static_cast<double>(file2->total),
                           settings.evalue);
}

void check_chunk(int m) {
    if (file1->chunksize[m] < settings.min_span)
        cmdline_error("selected query chunk \"" + settings.file_name[0] +
                      "\" is too small to be indexed, please change the seed with the -p ##-# parameter");
    check_comparable_lengths(m);
}

void merge_chunk_strands(feature* fwd, feature* rev, MA*& head, MA*& tail) {
    head = tail = nullptr;
    merge_strand_lists(fwd, rev, head, tail, run_sort_keys());
    // the merged list owns the records now
    fwd->ma_head = fwd->ma_tail = nullptr;
    rev->ma_head = rev->ma_tail = nullptr;
}

void fold_chunk_list(MA* head, MA* tail) {
    const SortKeys& keys = run_sort_keys();
    if (keys.group > 4) reorder_blocks(head, tail, 1u << 30, keys);
    MergeSort_MALists(head, tail, keys);
}

void search_chunk(feature* fwd, feature* rev, int m) {
    check_chunk(m);
    start_chunk(fwd, rev, m, chunk_threshold(m));
    join_chunk(fwd, rev);
    MA* head;
    MA* tail;
    merge_chunk_strands(fwd, rev, head, tail);
    fold_chunk_list(head, tail);
}

void release_list(MA* head) {
    for (MA* ma = head; ma;) {
        MA* next = ma->next;
        release_MA(ma);
        ma = next;
    }
}

bool found_as_in_turn(const StrandCounters& run_f, const StrandCounters& run_r, const StrandCounters& chunk_f,
                      const StrandCounters& chunk_r, int threshold) {
    for (int i = 0; i < 32; ++i) {
        const int64_t raised = (int64_t{1} << i) - 1;
        if (threshold >= raised) continue;
        // a class the chunk never met raises nothing, however full it is
        if (chunk_f.MAcount[i] > 0 && int64_t{run_f.MAcount[i]} + chunk_f.MAcount[i] > settings.max_output)
            return false;
        if (chunk_r.MAcount[i] > 0 && int64_t{run_r.MAcount[i]} + chunk_r.MAcount[i] > settings.max_output)
            return false;
    }
    return true;
}

int chunks_at_once(const std::vector<int>& chunks) {
    int k = std::min<int>(usable_threads(), static_cast<int>(chunks.size()));
    int64_t largest = 0;
    for (int m : chunks) largest = std::max(largest, chunk_table_bytes(m));
    while (k > 1 && (k - 1) * largest > kSideBySideBytes) --k;
    return std::max(k, 1);
}

namespace {

// What the side-by-side search runs: one chunk on a slot's strand records, or a
// batch of consecutive chunks.
struct Unit {
    std::vector<int> chunks;
    int64_t extent = 0;  // the index positions it spans
    int64_t bytes = 0;   // its tables
    ChunkSlot* slot = nullptr;
    std::unique_ptr<Batch> batch;
};

// The chunks cut into units in order: a chunk joins the batch before it while
// the batch stays within `budget` positions; a chunk that cannot be searched
// ends the list (it is checked when its turn comes).
std::vector<Unit> cut_units(const std::vector<int>& chunks, int64_t budget, size_t& searchable) {
    std::vector<Unit> units;
    const int64_t gap = batch_gap();
    const int64_t longest2 = longest_second_sequence();
    searchable = 0;
    // a part that scans a range of the second file searches one query sequence
    const SecondRange range = scanned_second_range();
    if (range.first > 0 || (range.end >= 0 && range.end < file2->chunk_count)) budget = 0;
    for (int m : chunks) {
        if (!chunk_searchable(m)) break;
        ++searchable;
        const int64_t L = file1->chunksize[m];
        // a chunk as long as a batch is searched alone, and so is the one before it
        const bool joins = !units.empty() && units.back().extent < budget && units.back().extent + gap + L <= budget &&
                           diagonal_reach(units.back().extent + gap + L + longest2) < INT32_MAX;
        if (joins) {
            units.back().chunks.push_back(m);
            units.back().extent += gap + L;
            continue;
        }
        units.emplace_back();
        units.back().chunks.push_back(m);
        units.back().extent = L;
    }
    for (Unit& u : units) u.bytes = table_bytes(u.extent);
    return units;
}

}  // namespace

bool batches_form(const std::vector<int>& chunks) {
    if (chunks.size() < 2) return false;
    size_t searchable = 0;
    const std::vector<Unit> units = cut_units(chunks, batch_bases(chunks, usable_threads()), searchable);
    return units.size() < searchable;
}

void search_side_by_side(const std::vector<int>& chunks, int k, const std::function<void(ChunkSlot&)>& commit) {
    size_t searchable = 0;
    std::vector<Unit> units = cut_units(chunks, batch_bases(chunks, usable_threads()), searchable);
    std::vector<ChunkSlot> slots(static_cast<size_t>(k));
    std::vector<ChunkSlot*> free_slots;
    for (ChunkSlot& s : slots) {
        s.fwd = InitFeature();
        s.rev = InitFeature();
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
            for (int i = 0; i < u.batch->size(); ++i) {
                commit(u.batch->slot(i));
                u.batch->release(i);
            }
            u.batch.reset();
        } else {
            join_chunk(u.slot->fwd, u.slot->rev);
            commit(*u.slot);
            free_slots.push_back(u.slot);
        }
    };
    for (Unit& u : units) {
        // units run side by side within the processors and the table budget
        while (!running.empty() &&
               (static_cast<int>(running.size()) >= k || running_bytes + u.bytes > largest + kSideBySideBytes))
            commit_oldest();
        if (u.chunks.size() == 1) {
            if (free_slots.empty()) commit_oldest();
            ChunkSlot* s = free_slots.back();
            free_slots.pop_back();
            static_cast<StrandCounters&>(*s->fwd) = StrandCounters();
            static_cast<StrandCounters&>(*s->rev) = StrandCounters();
            s->chunk = u.chunks[0];
            s->threshold = chunk_threshold(s->chunk);
            start_chunk(s->fwd, s->rev, s->chunk, s->threshold);
            u.slot = s;
        } else {
            std::vector<int> thresholds;
            for (int m : u.chunks) thresholds.push_back(chunk_threshold(m));
            u.batch = std::make_unique<Batch>(u.chunks, thresholds);
            u.batch->start();
        }
        running.push_back(&u);
        running_bytes += u.bytes;
    }
    while (!running.empty()) commit_oldest();
    // the chunk that cannot be searched stops the run here, after the ones before it
    if (searchable < chunks.size()) check_chunk(chunks[searchable]);
    for (ChunkSlot& s : slots) {
        release_feature(s.fwd);
        release_feature(s.rev);
    }
}

void fold_slot(ChunkSlot& s, feature* fwd, feature* rev) {
    add_counts(*fwd, *s.fwd);
    add_counts(*rev, *s.rev);
    MA* head;
    MA* tail;
    merge_chunk_strands(s.fwd, s.rev, head, tail);
    fold_chunk_list(head, tail);
}
