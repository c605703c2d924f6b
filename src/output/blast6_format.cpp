// BLAST's tabular output (outfmt 6): the 12 standard columns, no header line.
#include <cstdio>

#include "output/format_writers.h"
#include "output/sequence_id.h"
#include "records/records.h"

// BLAST's tabular rules: "0.0" below 1e-180, two decimals in scientific
// notation below 0.0009, then three, two, one and no decimals.
void format_blast_evalue(char* buf, size_t size, double evalue) {
    if (evalue < 1.0e-180)
        std::snprintf(buf, size, "0.0");
    else if (evalue < 0.0009)
        std::snprintf(buf, size, "%.2e", evalue);
    else if (evalue < 0.1)
        std::snprintf(buf, size, "%.3f", evalue);
    else if (evalue < 1.0)
        std::snprintf(buf, size, "%.2f", evalue);
    else if (evalue < 10.0)
        std::snprintf(buf, size, "%.1f", evalue);
    else
        std::snprintf(buf, size, "%.0f", evalue);
}

// One decimal up to 99.9, then the integer part (truncated, as BLAST does),
// then three decimals in scientific notation above 99999; never padded.
void format_blast_bitscore(char* buf, size_t size, double bitscore) {
    if (bitscore > 99999.0)
        std::snprintf(buf, size, "%.3e", bitscore);
    else if (bitscore > 99.9)
        std::snprintf(buf, size, "%ld", static_cast<long>(bitscore));
    else
        std::snprintf(buf, size, "%.1f", bitscore);
}

void write_blast6_record(FILE* out, const RecordView& v) {
    const MA* ma = v.ma;
    const auto [q1, q2, s1, s2] = v.tabular_ends();
    char evalue[32], bits[32];
    format_blast_evalue(evalue, sizeof evalue, v.evalue);
    format_blast_bitscore(bits, sizeof bits, v.bitscore);
    std::string_view id1 = first_id(*v.run, ma), id2 = second_id(*v.run, ma);
    std::fprintf(out, "%.*s\t%.*s\t%.3f\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%s\t%s\n", static_cast<int>(id1.size()),
                 id1.data(), static_cast<int>(id2.size()), id2.data(),
                 100.0 * static_cast<double>(v.identical()) / static_cast<double>(v.columns()), v.columns(), v.X,
                 static_cast<long>(ma->inserts1) + ma->inserts2, q1, q2, s1, s2, evalue, bits);
}
