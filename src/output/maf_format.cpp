// MAF: a header with the scoring, then one block per alignment, the second
// file's sequence (the reference) first and always on the + strand.
#include <cstdio>
#include <string>

#include "base/settings.h"
#include "output/alignment_columns.h"
#include "output/format_writers.h"
#include "output/sequence_id.h"
#include "records/records.h"
#include "records/run_record.h"
#include "sequence/codes.h"
#include "sequence/seqfile.h"
#include "stats/scoring.h"

namespace {

struct TextRows {
    const uint8_t* codes1;
    const uint8_t* codes2;
    std::string row1, row2;

    void pair(int p1, int p2) {
        row1 += kCodeLetters[codes1[p1]];
        row2 += kCodeLetters[codes2[p2]];
    }
    void gap1(int p1) {
        row1 += kCodeLetters[codes1[p1]];
        row2 += '-';
    }
    void gap2(int p2) {
        row1 += '-';
        row2 += kCodeLetters[codes2[p2]];
    }
};

// The score an alignment must pass, as the search set it at the start: over the
// whole first file, or the -S sequence.
int reported_score_threshold(const RunRecord& run) {
    const Settings& s = run.settings;
    const SeqFile* file1 = run.file1;
    const SeqFile* file2 = run.file2;
    const double n = s.selected_chunk > 0 && s.selected_chunk <= file1->chunk_count
                         ? static_cast<double>(file1->chunksize[s.selected_chunk - 1])
                         : static_cast<double>(file1->total);
    return score_threshold(s.evalue_K(), s.evalue_lambda(), n, static_cast<double>(file2->total), s.evalue);
}

}  // namespace

// The scores actually used (after any composition correction), row by row in
// A, C, G, T order of the first file's letter, and the statistics' parameters;
// then the same scoring as the split and post-masking tools of MAF pipelines read
// it: a gap of k bases costs a + b k (insertions A + B k), e the lowest score kept,
// t the score scale 1 / lambda, the second file's size in letters and the matrix
// with the reference's (second file's) letter by row.
void write_maf_header(FILE* out, const RunRecord& run) {
    const Settings& s = run.settings;
    const SeqFile* file2 = run.file2;
    std::fputs("##maf version=1 scoring=trevo\n# scores=", out);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) std::fprintf(out, "%d%s", s.score_matrix[i][j], j < 3 ? "," : i < 3 ? "/" : "");
    std::fprintf(out, " gap_open=%d gap_extend=%d lambda=%g K=%g E=%g\n", s.gap_open, s.gap_extend, s.evalue_lambda(),
                 s.evalue_K(), s.evalue);
    // a gap of k columns scores gap_open + (k - 1) gap_extend
    const int a = s.gap_extend - s.gap_open, b = -s.gap_extend;
    std::fprintf(out, "# a=%d b=%d A=%d B=%d e=%d t=%g Q=0\n", a, b, a, b, reported_score_threshold(run) + 1,
                 1 / s.evalue_lambda());
    std::fprintf(out, "# reference sequences=%d letters=%lld\n#\n#    A   C   G   T\n", file2->chunk_count,
                 static_cast<long long>(file2->total));
    static const char kLetters[] = "ACGT";
    for (int r = 0; r < 4; ++r)
        std::fprintf(out, "# %c %3d %3d %3d %3d\n", kLetters[r], s.score_matrix[0][r], s.score_matrix[1][r],
                     s.score_matrix[2][r], s.score_matrix[3][r]);
    std::fputs("#\n\n", out);
}

void write_maf_record(FILE* out, const RecordView& v) {
    const MA* ma = v.ma;
    TextRows rows{v.codes1(), v.codes2(), {}, {}};
    walk_alignment(v, rows);
    std::string_view id1 = first_id(*v.run, ma), id2 = second_id(*v.run, ma);
    int w = static_cast<int>(id1.size() > id2.size() ? id1.size() : id2.size());
    std::fprintf(out, "a score=%ld\n", static_cast<long>(ma->score));
    std::fprintf(out, "s %-*.*s %ld %ld + %ld %s\n", w, static_cast<int>(id2.size()), id2.data(),
                 static_cast<long>(ma->left2), v.L2, v.size2, rows.row2.c_str());
    // a reverse-strand start counts on the reverse complement, as the codes do
    std::fprintf(out, "s %-*.*s %ld %ld %c %ld %s\n\n", w, static_cast<int>(id1.size()), id1.data(),
                 static_cast<long>(ma->left1), v.L1, v.reverse ? '-' : '+', v.N1, rows.row1.c_str());
}
