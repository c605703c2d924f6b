// -d 1, the default: the positions line, three statistics lines and the
// alignment text.
#include <cmath>
#include <cstdio>

#include "output/alignment_text.h"
#include "output/format_writers.h"
#include "records/records.h"
#include "records/run_record.h"

namespace {

// Same value with each denominator term applied as soon as the running value
// exceeds 1, so nothing overflows however many mismatches there are.
long double triplet_probability_interleaved(int c0, int c1, int c2) {
    const int counts[3] = {c0, c1, c2};
    int which = 0, next = 2;  // next pending denominator term: next in 2..counts[which]
    auto advance = [&]() {
        while (which < 3 && next > counts[which]) {
            ++which;
            next = 2;
        }
        return which < 3;
    };
    long double p = 1.0L;
    const int g = c0 + c1 + c2;
    for (int k = 1; k <= g; ++k) {
        p *= static_cast<long double>(k) / 3.0L;
        while (p > 1.0L && advance()) p /= next++;
    }
    while (advance()) p /= next++;
    return p;
}

}  // namespace

long double triplet_probability(int c0, int c1, int c2) {
    int g = c0 + c1 + c2;
    if (g == 0) return 1.0L;
    // g!/3^g, then divided term by term.
    long double p = 1.0L;
    for (int k = 1; k <= g; ++k) p *= static_cast<long double>(k) / 3.0L;
    for (int k = 2; k <= c0; ++k) p /= k;
    for (int k = 2; k <= c1; ++k) p /= k;
    for (int k = 2; k <= c2; ++k) p /= k;
    // g!/3^g leaves the extended range from about 2000 mismatches on.
    if (!std::isfinite(p)) return triplet_probability_interleaved(c0, c1, c2);
    return p;
}

void write_full_record(FILE* out, const RecordView& v) {
    const MA* ma = v.ma;
    write_positions_record(out, v);
    std::fprintf(out, "* \"%s\" (%ld bp) / \"%s\" (%ld bp)\n", v.name1, v.N1, v.name2, v.size2);
    std::fprintf(out, "* score = %ld : bitscore = %.2f\n", static_cast<long>(ma->score),
                 static_cast<double>(static_cast<float>(v.bitscore)));
    float p = static_cast<float>(
        triplet_probability(ma->triplet_mutations[0], ma->triplet_mutations[1], ma->triplet_mutations[2]));
    double entropy = ma->entropy;
    if (entropy == 0.0) entropy = 0.0;  // never print "-0"
    std::fprintf(out, "* mutations per triplet %ld, %ld, %ld (%.2e) | ts : %ld tv : %ld | entropy : %g\n\n",
                 static_cast<long>(ma->triplet_mutations[0]), static_cast<long>(ma->triplet_mutations[1]),
                 static_cast<long>(ma->triplet_mutations[2]), static_cast<double>(p),
                 static_cast<long>(ma->transitions), static_cast<long>(ma->transversions), entropy);
    display_alignment(out, v.run->settings, v.codes1(), v.codes2(), ma, v.N1);
}
