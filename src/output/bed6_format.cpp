// BED6 on the first file's sequences, then E-value, bit score and % identity.
#include <cmath>
#include <cstdio>

#include "output/format_writers.h"
#include "output/sequence_id.h"
#include "records/records.h"

namespace {

// BED's score column holds 0 to 1000: the bit score rounded, capped at 1000.
long bed_score(double bitscore) {
    if (!(bitscore > 0)) return 0;
    return bitscore >= 1000.0 ? 1000 : std::lround(bitscore);
}

}  // namespace

void write_bed6_record(FILE* out, const RecordView& v) {
    const MA* ma = v.ma;
    const auto [start, end] = v.forward_range();
    std::string_view id1 = first_id(*v.run, ma), id2 = second_id(*v.run, ma);
    // the name is the second-file part, written as bedtools getfasta names a region
    std::fprintf(out, "%.*s\t%ld\t%ld\t%.*s:%ld-%ld\t%ld\t%c\t%.3g\t%.1f\t%.3f\n", static_cast<int>(id1.size()),
                 id1.data(), start, end, static_cast<int>(id2.size()), id2.data(), static_cast<long>(ma->left2),
                 static_cast<long>(ma->right2), bed_score(v.bitscore), v.reverse ? '-' : '+', v.evalue, v.bitscore,
                 v.identity());
}
