#include "driver/chunk_search.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/messages.h"
#include "base/settings.h"
#include "base/strand_counters.h"
#include "base/work_pool.h"
#include "cli/usage.h"
#include "driver/strand.h"
#include "hits/feature.h"
#include "records/records.h"
#include "records/sorting.h"
#include "sequence/seqfile.h"

namespace {

feature* g_forward = nullptr;
feature* g_reverse = nullptr;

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
        f->thread = std::thread(strand_thread, f);
    } catch (const std::system_error&) {
        std::fputs("ERROR :  cant create thread\n", stderr);
        std::fputs("please use mono-threaded trevo\n", stderr);
        end_process(1);
    }
}

// Diagonals and their ring tables are ints: a query chunk and the longest sequence
// it is compared with must add up (with the scan's margins) to less than 2^31.
void check_comparable_lengths(int m) {
    int64_t longest2 = 0;
    for (int len : file2->chunksize) longest2 = std::max<int64_t>(longest2, len);
    int64_t need = static_cast<int64_t>(file1->chunksize[m]) + longest2 + 16388 + settings.rho + settings.delta;
    if (need >= INT32_MAX)
        fatal_error(
            strprintf("* Error : query sequence \"%s\" (%d bp) is too long to be compared with sequences of "
                      "up to %lld bp: their lengths must add up to less than 2147483647 bases\n",
                      file1->chunkname[m].c_str(), file1->chunksize[m], static_cast<long long>(longest2)));
}

// The errors that stop the run at a query chunk that cannot be searched.
void check_chunk(int m) {
    if (file1->chunksize[m] < settings.min_span)
        cmdline_error("selected query chunk \"" + settings.file_name[0] +
                      "\" is too small to be indexed, please change the seed with the -p ##-# parameter");
    check_comparable_lengths(m);
}

bool chunk_searchable(int m) {
    int64_t longest2 = 0;
    for (int len : file2->chunksize) longest2 = std::max<int64_t>(longest2, len);
    return file1->chunksize[m] >= settings.min_span &&
           static_cast<int64_t>(file1->chunksize[m]) + longest2 + 16388 + settings.rho + settings.delta < INT32_MAX;
}

void start_chunk(feature* fwd, feature* rev, int m, int threshold) {
    fwd->ma_head = fwd->ma_tail = nullptr;
    rev->ma_head = rev->ma_tail = nullptr;
    if (settings.strand_mode != 1) start_strand(fwd, 0, m, threshold);
    if (settings.strand_mode != 0) start_strand(rev, 1, m, threshold);
}

void join_chunk(feature* fwd, feature* rev) {
    if (fwd->thread.joinable()) fwd->thread.join();
    if (rev->thread.joinable()) rev->thread.join();
}

// Merges the chunk's two strand lists and folds them into the result list.
void fold_chunk(feature* fwd, feature* rev) {
    MA* head = nullptr;
    MA* tail = nullptr;
    merge_strand_lists(fwd, rev, head, tail);
    // the merged list owns the records now
    fwd->ma_head = fwd->ma_tail = nullptr;
    rev->ma_head = rev->ma_tail = nullptr;
    if (settings.sort_group > 4) reorder_blocks(head, tail, 1u << 30);
    MergeSort_MALists(head, tail);
}

void search_chunk(int m, const std::function<int(int)>& threshold) {
    check_chunk(m);
    start_chunk(g_forward, g_reverse, m, threshold(m));
    join_chunk(g_forward, g_reverse);
    fold_chunk(g_forward, g_reverse);
}

// A query chunk searched on its own pair of strand records, beside others; its
// messages wait in `messages` until the chunks before it are done.
struct ChunkSlot {
    feature* fwd = nullptr;
    feature* rev = nullptr;
    MessageCapture messages;
    int chunk = -1;
    int threshold = 0;
};

// The tables one chunk's search holds while it runs: the diagonal ring of each
// strand and, per seed, its key tables and position list.
int64_t chunk_table_bytes(int m) {
    const int64_t L1 = file1->chunksize[m];
    int64_t ring = 1;
    while (ring <= L1 + 16388 + settings.rho + settings.delta) ring <<= 1;
    int64_t per_strand = ring * static_cast<int64_t>(sizeof(int) + sizeof(tuple*));
    for (int s = 0; s < settings.seed_count; ++s) {
        const int64_t keys = int64_t{1} << settings.seed_weight[s];
        per_strand += 4 * (4 * keys + L1);
    }
    return per_strand * (settings.strand_mode == 2 ? 2 : 1);
}

// Tables beyond those of the largest chunk that chunks searched side by side may hold.
constexpr int64_t kSideBySideBytes = int64_t{1} << 30;

// How many chunks of the range are searched at once: one per processor (the two
// strands of a chunk and its chaining share it), within the table budget.
int chunks_at_once(int first, int end) {
    int k = std::min(usable_threads(), end - first);
    int64_t largest = 0;
    for (int m = first; m < end; ++m) largest = std::max(largest, chunk_table_bytes(m));
    while (k > 1 && (k - 1) * largest > kSideBySideBytes) --k;
    return std::max(k, 1);
}

// Whether a chunk searched beside the others found what the sequential run would:
// it did unless, counted after the chunks before it, a class of candidate scores
// above its threshold passed the -O limit, which would have raised the threshold.
bool found_as_in_turn(const ChunkSlot& s) {
    for (int i = 0; i < 32; ++i) {
        const int64_t raised = (int64_t{1} << i) - 1;
        if (s.threshold >= raised) continue;
        if (int64_t{g_forward->MAcount[i]} + s.fwd->MAcount[i] > settings.max_output) return false;
        if (int64_t{g_reverse->MAcount[i]} + s.rev->MAcount[i] > settings.max_output) return false;
    }
    return true;
}

void release_list(feature* f) {
    for (MA* ma = f->ma_head; ma;) {
        MA* next = ma->next;
        release_MA(ma);
        ma = next;
    }
    f->ma_head = f->ma_tail = nullptr;
}

// The chunks first .. end - 1 searched k at a time, each folded into the result in
// turn: the alignments, counters, messages and order of the sequential run. A chunk
// that met the -O limit is searched again in turn, on the run's own records.
void search_chunks_side_by_side(int first, int end, int k, const std::function<int(int)>& threshold) {
    std::vector<ChunkSlot> slots(static_cast<size_t>(k));
    std::vector<ChunkSlot*> free_slots;
    for (ChunkSlot& s : slots) {
        s.fwd = InitFeature();
        s.rev = InitFeature();
        s.fwd->messages = s.rev->messages = &s.messages;
        free_slots.push_back(&s);
    }
    std::deque<ChunkSlot*> running;
    auto commit_oldest = [&] {
        ChunkSlot& s = *running.front();
        running.pop_front();
        join_chunk(s.fwd, s.rev);
        if (found_as_in_turn(s)) {
            s.messages.replay();
            add_counts(*g_forward, *s.fwd);
            add_counts(*g_reverse, *s.rev);
            fold_chunk(s.fwd, s.rev);
        } else {
            release_list(s.fwd);
            release_list(s.rev);
            s.messages.clear();
            search_chunk(s.chunk, threshold);
        }
        free_slots.push_back(&s);
    };
    for (int m = first; m < end; ++m) {
        if (!chunk_searchable(m)) {
            while (!running.empty()) commit_oldest();
            check_chunk(m);
        }
        if (free_slots.empty()) commit_oldest();
        ChunkSlot* s = free_slots.back();
        free_slots.pop_back();
        static_cast<StrandCounters&>(*s->fwd) = StrandCounters();
        static_cast<StrandCounters&>(*s->rev) = StrandCounters();
        s->chunk = m;
        s->threshold = threshold(m);
        start_chunk(s->fwd, s->rev, m, s->threshold);
        running.push_back(s);
    }
    while (!running.empty()) commit_oldest();
    for (ChunkSlot& s : slots) {
        release_feature(s.fwd);
        release_feature(s.rev);
    }
}

}  // namespace

void make_strand_records(MessageCapture* messages) {
    release_strand_records();
    g_forward = InitFeature();
    g_reverse = InitFeature();
    g_forward->messages = g_reverse->messages = messages;
}

void release_strand_records() {
    release_feature(g_forward);
    release_feature(g_reverse);
    g_forward = g_reverse = nullptr;
}

feature* forward_strand_record() { return g_forward; }
feature* reverse_strand_record() { return g_reverse; }

void search_chunks(int first, int end, bool side_by_side, const std::function<int(int)>& threshold) {
    const int at_once = side_by_side ? chunks_at_once(first, end) : 1;
    if (at_once > 1)
        search_chunks_side_by_side(first, end, at_once, threshold);
    else
        for (int m = first; m < end; ++m) search_chunk(m, threshold);
}
