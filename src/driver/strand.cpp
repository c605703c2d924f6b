#include "driver/strand.h"

#include <cstdio>
#include <mutex>

#include "align/filter.h"
#include "hits/feature.h"
#include "base/messages.h"
#include "base/settings.h"
#include "hits/scan.h"
#include "records/grouping.h"
#include "records/sorting.h"
#include "sequence/seqfile.h"

namespace {

// One counter per progress text position: with both strands searched, only the
// second thread to arrive writes the text.
struct ProgressPoint {
    std::mutex lock;
    int count = 0;
};
ProgressPoint g_progress[6];

void progress(int point, const char* text) {
    if (settings.selected_chunk <= 0) return;
    ProgressPoint& p = g_progress[point];
    std::lock_guard<std::mutex> guard(p.lock);
    p.count++;
    if (p.count >= settings.strand_mode) {
        std::fputs(text, stderr);
        flush_all();
    }
}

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

void init_progress() {
    for (auto& p : g_progress) p.count = 0;
}

void strand_thread(feature* f) {
    detect_hits(f);
    progress(0, "\n\n grouping   ....  ");
    if (f->ma_head) group_alignments(f);
    progress(1, "finished\n");
    progress(2, " filtering   ...  ");
    if (f->ma_head) filter_MA_list(f, f->seq1, file2->data.data(), file2->chunkstart.data());
    progress(3, "finished\n");
    progress(4, " sorting   .....  ");
    if (f->ma_head) sort_MA_list(f);
    progress(5, "finished\n");
    int64_t now = processor_clock();
    f->time_postpro += now - f->clock_stamp;
    f->clock_stamp = now;
}
