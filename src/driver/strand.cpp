/*
 * Takes one strand of one chunk from raw sequence to a sorted alignment list, with the feature
 * record carrying the list between stages. Hit detection fills it, then finish_alignments groups,
 * filters and sorts it in place.
 */
#include "driver/strand.h"

#include "align/filter.h"
#include "base/messages.h"
#include "base/progress.h"
#include "hits/feature.h"
#include "hits/scan.h"
#include "records/grouping.h"
#include "records/sorting.h"

namespace {

void detect_hits(feature* f) {
    const RunRecord& run = *f->run;
    // One file with several chunks still goes through Assemble: the self scans take no second-file
    // range and compare a single chunk with itself.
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

void finish_alignments(feature* f) {
    // A part that scans second-file sequences before the last leaves the stage
    // texts to the part that scans the last: merged, they follow every part's dots.
    const RunRecord& run = *f->run;
    const SecondRange range = run.second_range;
    // With 10 second-file sequences, a part ending at 4 stays silent and one ending at 10 prints;
    // a negative end prints too.
    const bool stage_texts = range.end < 0 || range.end >= run.file2->chunk_count;
    auto stage = [&](int point, const char* text) {
        if (stage_texts) f->run->progress->stage(point, text);
    };
    stage(0, "\n\n grouping   ....  ");
    if (f->ma_head) group_alignments(run, f, f);
    stage(1, "finished\n");
    stage(2, " filtering   ...  ");
    // Read only now, since check_O_limit may have raised the threshold during chaining.
    if (f->ma_head) filter_MA_list(run, f, f, f->min_score.load(std::memory_order_relaxed), f->seq1);
    stage(3, "finished\n");
    stage(4, " sorting   .....  ");
    if (f->ma_head) sort_MA_list(run.sort_keys, f);
    stage(5, "finished\n");
}
