// -d 5: PSL lines (counts, strand, names, ranges and the gapless blocks), a
// track line before each first-file sequence's records.
#include <cstdio>

#include "output/format_writers.h"
#include "output/psl_blocks.h"
#include "records/records.h"
#include "records/run_record.h"

// Codes from 16 up are the lowercase ones, so the comparison adds 1 for each; a count of 0 gives
// 0.
int count_lowercase(const uint8_t* codes, int pos, int count) {
    int n = 0;
    const uint8_t* p = codes + pos;
    for (int i = 0; i < count; ++i) n += p[i] >= 16;
    return n;
}

// 22 is the lowercase form of 6, 16 higher, so an N counts in either case, and a lowercase one is
// counted by count_lowercase too.
int count_N(const uint8_t* codes, int pos, int count) {
    int n = 0;
    const uint8_t* p = codes + pos;
    for (int i = 0; i < count; ++i) n += (p[i] == 6) | (p[i] == 22);
    return n;
}

// The letter counts index the codes by left1, on the alignment's own strand, whereas the printed
// range comes from forward_range.
void write_psl_record(FILE* out, const RecordView& v) {
    const MA* ma = v.ma;
    const uint8_t* c1 = v.codes1();
    const uint8_t* c2 = v.codes2();
    const RecordView::Range r = v.forward_range();
    std::fprintf(out, "%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%c\t%s\t%ld\t%ld\t%ld\t%s\t%ld\t%ld\t%ld\t",
                 v.identical(), v.X, static_cast<long>(count_lowercase(c1, ma->left1, static_cast<int>(v.L1))),
                 static_cast<long>(count_N(c1, ma->left1, static_cast<int>(v.L1))), static_cast<long>(ma->inserts1),
                 static_cast<long>(ma->insert_bases1), static_cast<long>(ma->inserts2),
                 static_cast<long>(ma->insert_bases2), v.reverse ? '-' : '+', v.name1, v.n, r.start, r.end, v.name2,
                 v.size2, static_cast<long>(ma->left2), static_cast<long>(ma->right2));
    // One walk yields all four columns, so they agree in length. With left1 10 and left2 40, five
    // pairs, two first-file letters against a gap and three pairs give 2, "5,3,", "10,17," and
    // "40,45,".
    const PslBlocks blocks = psl_blocks(v.run->settings, c1, c2, ma);
    display_PSL_blocks(out, blocks, PslMode::block_count);
    std::fputs("\t", out);
    display_PSL_blocks(out, blocks, PslMode::block_sizes);
    std::fputs("\t", out);
    display_PSL_blocks(out, blocks, PslMode::first_starts);
    std::fputs("\t", out);
    display_PSL_blocks(out, blocks, PslMode::second_starts);
    std::fputs("\n", out);
}
