/*
 * Takes one strand from hit detection through grouping, filtering and sorting, all on the
 * alignment list of its feature record. A strand searched ahead detects its hits at once, then
 * waits for the counts of the sequences before it, replays its candidates from them and passes the
 * new counts on. Each baton joins two neighbouring turns, so counts travel in sequence order
 * whichever thread finishes first.
 */
#include "driver/strand.h"

#include "align/filter.h"
#include "base/compute_slots.h"
#include "base/messages.h"
#include "base/progress.h"
#include "hits/chain.h"
#include "hits/feature.h"
#include "hits/scan.h"
#include "records/grouping.h"
#include "records/sorting.h"

namespace {

void detect_hits(feature* f) {
    const RunRecord& run = *f->run;
    // One file of several sequences is not a self comparison here: it takes the general scan
    // against file2, as two files do.
    bool self = run.settings.file_count == 1 && run.file1->chunk_count == 1;
    const SecondRange range = run.second_range;
    if (!self)
        Assemble(f->seq1, f->size1, *run.file2, f, range.first, range.end);
    else if (f->reverse)
        Assemble_self_rev(f->seq1, run.file1->data.data() + run.file1->chunkstart[f->chunk1], f->size1, f);
    else
        Assemble_self_fwd(f->seq1, f->size1, f);
}

}  // namespace

void strand_thread(feature* f) {
    set_message_capture(f->messages);
    detect_hits(f);
    finish_alignments(f);
    int64_t now = processor_clock();
    f->time_postpro += now - f->clock_stamp;
    f->clock_stamp = now;
}

void CountsBaton::pass(const int* counts) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The first pass wins, so the second one that strand_thread_in_turn makes on leaving
        // changes nothing after a completed turn.
        if (passed_) return;
        for (int i = 0; i < 32; ++i) counts_[i] = counts[i];
        passed_ = true;
    }
    passed_cv_.notify_all();
}

void CountsBaton::take(int* counts) {
    // Declared before the lock, so it is destroyed after it: the mutex is already free when the
    // slot is taken back.
    SlotReleased released;
    std::unique_lock<std::mutex> guard(lock_);
    passed_cv_.wait(guard, [this] { return passed_; });
    for (int i = 0; i < 32; ++i) counts[i] = counts_[i];
}

void take_turn(feature* f, const StrandTurn& turn) {
    int base[32] = {};
    // a stopped search still hands counts on (its commits stop it)
    struct HandOn {
        const StrandTurn& turn;
        const int* counts;
        ~HandOn() { turn.to->pass(counts); }
    } hand_on{turn, base};
    turn.from->take(base);
    if (!f || !f->searched_ahead) return;
    if (turn.base)
        for (int i = 0; i < 32; ++i) turn.base[i] = base[i];
    replay_ahead(f, base, *turn.said);
    // Passed on as this function returns, before finish_alignments, so the next sequence does not
    // wait for this one's grouping.
    hand_on.counts = f->MAcount;
}

void strand_thread_in_turn(feature* f, StrandTurn turn) {
    struct HandOnStopped {
        const StrandTurn& turn;
        feature* f;
        ~HandOnStopped() { turn.to->pass(f->MAcount); }  // none passed yet: a stopped search
    } stopped{turn, f};
    set_message_capture(f->messages);
    detect_hits(f);
    take_turn(f, turn);
    finish_alignments(f);
    int64_t now = processor_clock();
    f->time_postpro += now - f->clock_stamp;
    f->clock_stamp = now;
}

void finish_alignments(feature* f) {
    // A part that scans second-file sequences before the last leaves the stage
    // texts to the part that scans the last: merged, they follow every part's dots.
    const RunRecord& run = *f->run;
    const SecondRange range = run.second_range;
    // A negative end means up to the last sequence: of 10, a part ending at 4 stays silent, one
    // ending at 10 or -1 reports.
    const bool stage_texts = range.end < 0 || range.end >= run.file2->chunk_count;
    auto stage = [&](int point, const char* text) {
        if (stage_texts) f->run->progress->stage(point, text);
    };
    stage(0, "\n\n grouping   ....  ");
    // An empty list skips the work, but the stage texts still appear.
    if (f->ma_head) group_alignments(run, f, f);
    stage(1, "finished\n");
    stage(2, " filtering   ...  ");
    if (f->ma_head) filter_MA_list(run, f, f, f->min_score.load(std::memory_order_relaxed), f->seq1);
    stage(3, "finished\n");
    stage(4, " sorting   .....  ");
    if (f->ma_head) sort_MA_list(run.sort_keys, f);
    stage(5, "finished\n");
}
