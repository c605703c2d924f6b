// PAF: the 12 columns with the second file as target, then NM, AS, tp (by the
// rule of SAM's flags), cg (M/I/D), the E-value as ev and the divergence as de;
// with --cs, the cs difference string.
#include <cstdio>

#include "base/settings.h"
#include "output/alignment_columns.h"
#include "output/cs_tag.h"
#include "output/format_writers.h"
#include "output/record_roles.h"
#include "output/sequence_id.h"
#include "records/records.h"

void write_paf_record(FILE* out, const RecordView& v) {
    const MA* ma = v.ma;
    AlignmentColumns cols = alignment_columns(v);
    const auto [q1, q2] = v.forward_range();
    std::string_view id1 = first_id(*v.run, ma), id2 = second_id(*v.run, ma);
    std::fprintf(out, "%.*s\t%ld\t%ld\t%ld\t%c\t%.*s\t%ld\t%ld\t%ld\t%ld\t%ld\t255", static_cast<int>(id1.size()),
                 id1.data(), v.N1, q1, q2, v.reverse ? '-' : '+', static_cast<int>(id2.size()), id2.data(), v.size2,
                 static_cast<long>(ma->left2), static_cast<long>(ma->right2), cols.matches, cols.columns());
    std::fprintf(out, "\tNM:i:%ld\tAS:i:%ld\ttp:A:%c\tcg:Z:%s\tev:f:%.3g\tde:f:%.4f", cols.edit_distance(),
                 static_cast<long>(ma->score), paf_primary(v.flag) ? 'P' : 'S', cigar_text(cols, false).c_str(),
                 v.evalue, cols.divergence());
    if (v.run->settings.cs_tag) std::fprintf(out, "\tcs:Z:%s", cs_short(v).c_str());
    std::fputc('\n', out);
}
