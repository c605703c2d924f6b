#include "driver/strand.h"

#include "align/filter.h"
#include "base/messages.h"
#include "base/progress.h"
#include "base/settings.h"
#include "hits/feature.h"
#include "hits/scan.h"
#include "records/grouping.h"
#include "records/sorting.h"
#include "sequence/seqfile.h"

namespace {

void detect_hits(feature* f) {
    bool self = settings.file_count == 1 && file1->chunk_count == 1;
    if (!self)
        Assemble(f->seq1, f->size1, *file2, f);
    else if (f->reverse)
        Assemble_self_rev(f->seq1, file1->data.data() + file1->chunkstart[f->chunk1], f->size1, f);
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
    progress(0, "\n\n grouping   ....  ");
    if (f->ma_head) group_alignments(f, f);
    progress(1, "finished\n");
    progress(2, " filtering   ...  ");
    if (f->ma_head)
        filter_MA_list(f, f, f->min_score.load(std::memory_order_relaxed), f->seq1, file2->data.data(),
                       file2->chunkstart.data());
    progress(3, "finished\n");
    progress(4, " sorting   .....  ");
    if (f->ma_head) sort_MA_list(f);
    progress(5, "finished\n");
}
