// -d 0: one line of positions, E-value, lengths and strand per alignment.
#include <cstdio>

#include "output/format_writers.h"
#include "records/records.h"

// Prints 1-based inclusive positions. On the reverse strand left1 and right1 count on the reverse
// complement, so they are turned back and the start exceeds the end: N1 100, left1 10, right1 30
// gives 90-71, against 11-30 forward.
void write_positions_record(FILE* out, const RecordView& v) {
    const MA* ma = v.ma;
    if (!v.reverse)
        std::fprintf(out, "*(%ld-%ld)(%ld-%ld)", static_cast<long>(ma->left1) + 1, static_cast<long>(ma->right1),
                     static_cast<long>(ma->left2) + 1, static_cast<long>(ma->right2));
    else
        std::fprintf(out, "*(%ld-%ld)(%ld-%ld)", v.N1 - ma->left1, v.N1 - ma->right1 + 1,
                     static_cast<long>(ma->left2) + 1, static_cast<long>(ma->right2));
    std::fprintf(out, " Ev: %g s: %ld/%ld %c\n", v.evalue, v.L1, v.L2, v.reverse ? 'r' : 'f');
}
