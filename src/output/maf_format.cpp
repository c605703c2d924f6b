// MAF: a header with the scoring, then one block per alignment, the second
// file's sequence (the reference) first and always on the + strand.
#include <cstdio>
#include <string>

#include "base/settings.h"
#include "output/alignment_columns.h"
#include "output/named_format_writers.h"
#include "output/sequence_id.h"
#include "records/records.h"
#include "sequence/codes.h"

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

}  // namespace

// The scores actually used (after any composition correction), row by row in
// A, C, G, T order of the first file's letter, and the statistics' parameters.
void write_maf_header(FILE* out) {
    const Settings& s = settings;
    std::fputs("##maf version=1 scoring=trevo\n# scores=", out);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) std::fprintf(out, "%d%s", s.score_matrix[i][j], j < 3 ? "," : i < 3 ? "/" : "");
    std::fprintf(out, " gap_open=%d gap_extend=%d lambda=%g K=%g E=%g\n\n", s.gap_open, s.gap_extend, s.evalue_lambda(),
                 s.evalue_K(), s.evalue);
}

void write_maf_record(FILE* out, const RecordView& v) {
    const MA* ma = v.ma;
    TextRows rows{v.codes1(), v.codes2(), {}, {}};
    walk_alignment(v, rows);
    std::string_view id1 = first_id(ma), id2 = second_id(ma);
    int w = static_cast<int>(id1.size() > id2.size() ? id1.size() : id2.size());
    std::fprintf(out, "a score=%ld\n", static_cast<long>(ma->score));
    std::fprintf(out, "s %-*.*s %ld %ld + %ld %s\n", w, static_cast<int>(id2.size()), id2.data(),
                 static_cast<long>(ma->left2), v.L2, v.size2, rows.row2.c_str());
    // a reverse-strand start counts on the reverse complement, as the codes do
    std::fprintf(out, "s %-*.*s %ld %ld %c %ld %s\n\n", w, static_cast<int>(id1.size()), id1.data(),
                 static_cast<long>(ma->left1), v.L1, v.reverse ? '-' : '+', v.N1, rows.row1.c_str());
}
