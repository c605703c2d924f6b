#include "driver/batch_search.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>

#include "base/compute_slots.h"
#include "base/environment.h"
#include "base/messages.h"
#include "base/settings.h"
#include "base/strand_counters.h"
#include "driver/chunk_search.h"
#include "driver/strand.h"
#include "hits/feature.h"
#include "seeds/seed_set.h"
#include "sequence/seqfile.h"

namespace {

// Batches are at least this long (a scan of the second file per strand is
// their fixed cost) and at most this long (their ring and index grow with it);
// the bounds keep the ring at 2^17 to 2^20 slots.
constexpr int64_t kMinBatchBases = (int64_t{1} << 17) - (int64_t{1} << 15);
constexpr int64_t kMaxBatchBases = (int64_t{1} << 20) - (int64_t{1} << 15);

void add_scan_counts(feature* f, const BatchQuery& q) {
    f->keys_removed += q.keys_removed;
    f->single_hits += q.single_hits;
    f->single_hit_tests += q.single_hit_tests;
    f->single_hit_exts += q.single_hit_exts;
    f->chains_built += q.chains_built;
}

void add_times(StrandCounters& into, const StrandCounters& from) {
    into.time_preproc += from.time_preproc;
    into.time_chain += from.time_chain;
    into.time_align += from.time_align;
    into.time_postpro += from.time_postpro;
}

}  // namespace

bool batch_bases_setting(int64_t& bases) {
    return environment_number("TREVO_BATCH_BASES", 0, INT64_MAX, "bases", bases);
}

int64_t batch_bases(const RunRecord& run, const std::vector<int>& chunks, int threads) {
    const Settings& settings = run.settings;
    int64_t bases = 0;
    if (batch_bases_setting(bases)) return bases;
    if (run.batch_budget > 0) return run.batch_budget;
    int64_t total = 0;
    for (int m : chunks) total += run.file1->chunksize[m] + batch_gap(settings);
    // a batch per processor its scans keep busy (each strand it searches is
    // scanned by a thread of its own): the scans of the strands are what one
    // batch cannot share out, and each batch needs a scan of the second file of
    // its own and key tables of 2^w entries per seed, which a batch should outweigh
    const int strands = settings.strand_mode == 2 ? 2 : 1;
    const int64_t share = total * strands / std::max(threads, 1) + 1;
    int weight = 0;
    for (const SeedShape& seed : run.seeds.seeds) weight = std::max(weight, seed.weight);
    const int64_t least =
        std::clamp((int64_t{1} << std::clamp(weight - 1, 16, 40)) - (int64_t{1} << 15), kMinBatchBases, kMaxBatchBases);
    const int64_t length = std::clamp(share, least, kMaxBatchBases);
    // as few batches as that length allows, evened out: filled in turn to that
    // length, the last may hold a few sequences and cost a whole scan of the
    // second file for them (a batch stops short of the length by less than a
    // sequence and its gap, so batches of total / n + the longest make n)
    int64_t longest = 0;
    for (int m : chunks) {
        const int64_t L = run.file1->chunksize[m] + batch_gap(settings);
        if (L <= length) longest = std::max(longest, L);
    }
    if (total == 0) return length;
    const int64_t batches = (total + length - 1) / length;
    return std::min(kMaxBatchBases, total / batches + longest);
}

Batch::Batch(const RunRecord& run, const std::vector<int>& chunks, const std::vector<int>& thresholds)
    : run_(run), chunks_(chunks), slots_(new ChunkSlot[chunks.size()]) {
    const SeqFile* file1 = run.file1;
    for (int r = 0; r < 2; ++r) {
        Strand& s = strands_[r];
        s.times = InitQueryRecord(run);
        s.queries.resize(chunks.size());
        // a strand that is not searched (-r 0 or -r 1) has no coded sequence
        const uint8_t* base = r ? run.data_rev.data() : file1->data.data();
        for (size_t i = 0; i < chunks.size(); ++i) {
            BatchQuery& q = s.queries[i];
            q.seq1 = base ? base + file1->chunkstart[chunks[i]] : nullptr;
            q.L1 = file1->chunksize[chunks[i]];
            q.chunk = chunks[i];
            q.threshold = thresholds[i];
            q.messages = &slots_[i].messages;
        }
        spare_[r] = InitQueryRecord(run);
    }
    for (size_t i = 0; i < chunks.size(); ++i) {
        slots_[i].chunk = chunks[i];
        slots_[i].threshold = thresholds[i];
    }
}

Batch::~Batch() {
    join();
    for (int r = 0; r < 2; ++r) {
        for (BatchQuery& q : strands_[r].queries) release_feature(q.record);
        release_feature(strands_[r].times);
        release_feature(spare_[r]);
    }
}

void Batch::take_turns(CountsBaton* batons) {
    batons_ = batons;
    for (Strand& s : strands_)
        for (BatchQuery& q : s.queries) q.ahead = true;
}

void Batch::run_strand(Strand& s, int reverse) {
    // every chunk's counts handed on however the scan ends (a stopped search)
    struct HandOn {
        Batch& batch;
        int reverse;
        ~HandOn() {
            if (!batch.batons_) return;
            const int none[32] = {};
            for (size_t i = 0; i < batch.chunks_.size(); ++i) batch.batons_[2 * (i + 1) + reverse].pass(none);
        }
    } hand_on{*this, reverse};
    Assemble_batch(s.queries, reverse, *run_.file2, s.times);
    if (batons_)
        for (size_t i = 0; i < s.queries.size(); ++i) {
            ChunkSlot& slot = slots_[i];
            const StrandTurn turn{&batons_[2 * i + reverse], &batons_[2 * (i + 1) + reverse],
                                  reverse ? slot.base_r : slot.base_f, reverse ? &slot.said_r : &slot.said_f};
            take_turn(s.queries[i].record, turn);
        }
    // each query's alignments grouped, filtered and sorted as its own strand's
    std::vector<feature*> found;
    for (BatchQuery& q : s.queries)
        if (q.record && q.record->ma_head) found.push_back(q.record);
    work_on_records(found, [&](size_t i) { finish_alignments(found[i]); });
    const int64_t now = processor_clock();
    s.times->time_postpro += now - s.times->clock_stamp;
    s.times->clock_stamp = now;
}

void Batch::start() {
    for (int r = 0; r < 2; ++r) {
        if (r == 0 && run_.settings.strand_mode == 1) continue;
        if (r == 1 && run_.settings.strand_mode == 0) continue;
        try {
            strands_[r].thread = start_compute_thread([this, r] { run_strand(strands_[r], r); });
        } catch (const std::system_error&) {
            thread_error();
        }
    }
}

void Batch::join() {
    for (Strand& s : strands_)
        if (s.thread.joinable()) join_without_slot(s.thread);
}

ChunkSlot& Batch::slot(int i) {
    ChunkSlot& slot = slots_[static_cast<size_t>(i)];
    feature** sides[2] = {&slot.fwd, &slot.rev};
    for (int r = 0; r < 2; ++r) {
        BatchQuery& q = strands_[r].queries[static_cast<size_t>(i)];
        feature* f = q.record ? q.record : spare_[r];
        if (!q.record) {
            static_cast<StrandCounters&>(*f) = StrandCounters();
            f->ma_head = f->ma_tail = nullptr;
        }
        add_scan_counts(f, q);
        // the batch's processor times go with its first chunk
        if (i == 0) add_times(*f, *strands_[r].times);
        *sides[r] = f;
    }
    return slot;
}

void Batch::release(int i) {
    ChunkSlot& slot = slots_[static_cast<size_t>(i)];
    for (int r = 0; r < 2; ++r) {
        BatchQuery& q = strands_[r].queries[static_cast<size_t>(i)];
        release_feature(q.record);
        q.record = nullptr;
    }
    slot.fwd = slot.rev = nullptr;
    slot.messages.clear();
}
