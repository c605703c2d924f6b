// -d 4: BED-like lines on the first file's sequences under one header line, a
// track line before each sequence's records.
#include <cstdio>

#include "output/format_writers.h"
#include "records/records.h"

void write_track_line(FILE* out, const RecordView& v) {
    std::fprintf(out, "track name=\"%s\" description=\"%s\"\n", v.name1, "empty");
}

void write_bed_header(FILE* out, const RunRecord&) {
    std::fputs("# s. id,\ts. start,\ts. end,\tstrand,\tq. start,\tq. end,\tbit score\te-value\t%identity\n", out);
}

void write_bed_record(FILE* out, const RecordView& v) {
    const RecordView::Range r = v.forward_range();
    std::fprintf(out, "%s\t%ld\t%ld\t%c\t%ld\t%ld\t%.3g\t%.2g\t%3.2f\n", v.name1, r.start, r.end, v.reverse ? '-' : '+',
                 static_cast<long>(v.ma->left2), static_cast<long>(v.ma->right2), v.bitscore, v.evalue, v.identity());
}
