// -d 3: light tabular, nine columns of positions, lengths, strand and scores
// under one header line.
#include <cstdio>

#include "output/format_writers.h"
#include "records/records.h"

void write_light_header(FILE* out, const RunRecord&) {
    std::fputs("# q. start,\tq. end,\ts. start,\ts. end,\tq. length,\ts.length,\tf/r\tbit score\te-value\n", out);
}

void write_light_record(FILE* out, const RecordView& v) {
    const MA* ma = v.ma;
    const RecordView::Range q = v.forward_range();
    std::fprintf(out, "%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%c\t%2g\t%3g\n", q.start + 1, q.end, ma->left2 + 1L,
                 static_cast<long>(ma->right2), v.L1, v.L2, v.reverse ? 'r' : 'f', v.bitscore, v.evalue);
}
