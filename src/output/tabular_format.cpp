// -d 2: BLAST-style tabular, twelve columns under one header line.
#include <cstdio>

#include "output/format_writers.h"
#include "records/records.h"

// The field names must stay in the order of the values in write_tabular_record.
void write_tabular_header(FILE* out, const RunRecord&) {
    std::fputs(
        "# Fields: Query id, Subject id, % identity, alignment length, mismatches, gap openings, "
        "q. start, q. end, s. start, s. end, e-value, bit score\n",
        out);
}

// Mismatches are v.X; gap openings are the inserts of both sequences added up.
void write_tabular_record(FILE* out, const RecordView& v) {
    const MA* ma = v.ma;
    const auto [q1, q2, s1, s2] = v.tabular_ends();
    // The first insert count is widened before the addition, so the sum is formed in long.
    std::fprintf(out, "%s\t%s\t%3.2f\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%.2g\t%.3g\n", v.name1, v.name2, v.identity(),
                 v.columns(), v.X, static_cast<long>(ma->inserts1) + ma->inserts2, q1, q2, s1, s2, v.evalue,
                 v.bitscore);
}
