/*
 * Gathers a record's names, lengths, statistics and strand in one view and converts its positions
 * to the conventions of the output formats. view_of has to fill the view before its other methods
 * are used. The view holds pointers into the run and to the record, so both must outlive it.
 */
#include "output/record_view.h"

#include "base/settings.h"
#include "records/records.h"
#include "records/run_record.h"
#include "sequence/seqfile.h"
#include "stats/scoring.h"

const uint8_t* RecordView::codes1() const {
    // Both strands use the same offset, so data_rev must hold each sequence at its forward
    // chunkstart.
    const uint8_t* base = reverse ? run->data_rev.data() : run->file1->data.data();
    return base + run->file1->chunkstart[ma->chunk1];
}

const uint8_t* RecordView::codes2() const { return run->file2->data.data() + run->file2->chunkstart[ma->chunk2]; }

RecordView view_of(const RunRecord& run, const MA* ma) {
    const Settings& settings = run.settings;
    const SeqFile* file1 = run.file1;
    const SeqFile* file2 = run.file2;
    RecordView v;
    v.run = &run;
    v.ma = ma;
    v.name1 = file1->chunkname[ma->chunk1].c_str();
    v.name2 = file2->chunkname[ma->chunk2].c_str();
    v.N1 = file1->chunksize[ma->chunk1];
    v.size2 = file2->chunksize[ma->chunk2];
    v.L1 = ma->right1 - ma->left1;
    v.L2 = ma->right2 - ma->left2;
    v.X = static_cast<long>(ma->transitions) + ma->transversions;
    v.G = ma->gaps;
    // With a selected chunk the query length is this sequence's, else the whole file's.
    v.n = settings.selected_chunk != 0 ? v.N1 : static_cast<long>(file1->total);
    v.m = static_cast<long>(file2->total);
    v.evalue = evalue(settings.evalue_K(), settings.evalue_lambda(), static_cast<double>(v.n), static_cast<double>(v.m),
                      ma->score);
    v.bitscore = bit_score(settings.evalue_K(), settings.evalue_lambda(), ma->score);
    v.reverse = ma->reverse != 0;
    return v;
}

RecordView::Ends RecordView::tabular_ends() const {
    if (!reverse) return {ma->left1 + 1L, ma->right1, ma->left2 + 1L, ma->right2};
    // With N1 = 100, left1 = 10 and right1 = 30 the query runs from 71 to 90; the subject ends
    // swap places.
    return {N1 - ma->right1 + 1, N1 - ma->left1, ma->right2, ma->left2 + 1L};
}

RecordView::Range RecordView::forward_range() const {
    if (!reverse) return {ma->left1, ma->right1};
    return {N1 - ma->right1, N1 - ma->left1};
}
