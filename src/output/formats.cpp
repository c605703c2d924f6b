#include "output/formats.h"

#include <cmath>
#include <cstdio>

#include "base/settings.h"
#include "output/alignment_text.h"
#include "output/named_formats.h"
#include "output/psl_blocks.h"
#include "output/record_view.h"
#include "output/writer.h"
#include "records/records.h"
#include "sequence/seqfile.h"
#include "stats/scoring.h"

int count_lowercase(const uint8_t* codes, int pos, int count) {
    int n = 0;
    const uint8_t* p = codes + pos;
    for (int i = 0; i < count; ++i) n += p[i] >= 16;
    return n;
}

int count_N(const uint8_t* codes, int pos, int count) {
    int n = 0;
    const uint8_t* p = codes + pos;
    for (int i = 0; i < count; ++i) n += (p[i] == 6) | (p[i] == 22);
    return n;
}

// Same value with each denominator term applied as soon as the running value
// exceeds 1, so nothing overflows however many mismatches there are.
static long double triplet_probability_interleaved(int c0, int c1, int c2) {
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

namespace {

// Format 0 and the first line of format 1.
void write_positions(FILE* out, const RecordView& v) {
    const MA* ma = v.ma;
    if (!v.reverse)
        std::fprintf(out, "*(%ld-%ld)(%ld-%ld)", static_cast<long>(ma->left1) + 1, static_cast<long>(ma->right1),
                     static_cast<long>(ma->left2) + 1, static_cast<long>(ma->right2));
    else
        std::fprintf(out, "*(%ld-%ld)(%ld-%ld)", v.N1 - ma->left1, v.N1 - ma->right1 + 1,
                     static_cast<long>(ma->left2) + 1, static_cast<long>(ma->right2));
    std::fprintf(out, " Ev: %g s: %ld/%ld %c\n", v.evalue, v.L1, v.L2, v.reverse ? 'r' : 'f');
}

void write_format1(FILE* out, const RecordView& v) {
    const MA* ma = v.ma;
    write_positions(out, v);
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
    display_alignment(v.codes1(), v.codes2(), ma);
}

void write_format2(FILE* out, const RecordView& v) {
    const MA* ma = v.ma;
    const auto [q1, q2, s1, s2] = v.tabular_ends();
    std::fprintf(out, "%s\t%s\t%3.2f\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%.2g\t%.3g\n", v.name1, v.name2, v.identity(),
                 v.columns(), v.X, static_cast<long>(ma->inserts1) + ma->inserts2, q1, q2, s1, s2, v.evalue,
                 v.bitscore);
}

void write_format3(FILE* out, const RecordView& v) {
    const MA* ma = v.ma;
    long q1 = v.reverse ? v.N1 - ma->right1 + 1 : ma->left1 + 1L;
    long q2 = v.reverse ? v.N1 - ma->left1 : static_cast<long>(ma->right1);
    std::fprintf(out, "%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%c\t%2g\t%3g\n", q1, q2, ma->left2 + 1L,
                 static_cast<long>(ma->right2), v.L1, v.L2, v.reverse ? 'r' : 'f', v.bitscore, v.evalue);
}

// Half-open forward-strand range of the first-file part (formats 4 and 5).
void forward_range(const RecordView& v, long& start, long& end) {
    if (!v.reverse) {
        start = v.ma->left1;
        end = v.ma->right1;
    } else {
        start = v.N1 - v.ma->right1;
        end = v.N1 - v.ma->left1;
    }
}

void write_format4(FILE* out, const RecordView& v) {
    long start, end;
    forward_range(v, start, end);
    std::fprintf(out, "%s\t%ld\t%ld\t%c\t%ld\t%ld\t%.3g\t%.2g\t%3.2f\n", v.name1, start, end, v.reverse ? '-' : '+',
                 static_cast<long>(v.ma->left2), static_cast<long>(v.ma->right2), v.bitscore, v.evalue, v.identity());
}

void write_format5(FILE* out, const RecordView& v) {
    const MA* ma = v.ma;
    const uint8_t* c1 = v.codes1();
    const uint8_t* c2 = v.codes2();
    long start, end;
    forward_range(v, start, end);
    std::fprintf(out, "%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%c\t%s\t%ld\t%ld\t%ld\t%s\t%ld\t%ld\t%ld\t",
                 v.identical(), v.X, static_cast<long>(count_lowercase(c1, ma->left1, static_cast<int>(v.L1))),
                 static_cast<long>(count_N(c1, ma->left1, static_cast<int>(v.L1))), static_cast<long>(ma->inserts1),
                 static_cast<long>(ma->insert_bases1), static_cast<long>(ma->inserts2),
                 static_cast<long>(ma->insert_bases2), v.reverse ? '-' : '+', v.name1, v.n, start, end, v.name2,
                 v.size2, static_cast<long>(ma->left2), static_cast<long>(ma->right2));
    display_PSL_blocks(c1, c2, ma, PslMode::block_count);
    std::fputs("\t", out);
    display_PSL_blocks(c1, c2, ma, PslMode::block_sizes);
    std::fputs("\t", out);
    display_PSL_blocks(c1, c2, ma, PslMode::first_starts);
    std::fputs("\t", out);
    display_PSL_blocks(c1, c2, ma, PslMode::second_starts);
    std::fputs("\n", out);
}

}  // namespace

void display_MA_list(MA* list) {
    if (settings.named_format != NamedFormat::none) {
        write_named_format(list);
        return;
    }
    FILE* out = output_stream();
    const int mode = settings.display_mode;
    switch (mode) {
        case 2:
            std::fputs(
                "# Fields: Query id, Subject id, % identity, alignment length, mismatches, gap openings, "
                "q. start, q. end, s. start, s. end, e-value, bit score\n",
                out);
            break;
        case 3:
            std::fputs("# q. start,\tq. end,\ts. start,\ts. end,\tq. length,\ts.length,\tf/r\tbit score\te-value\n",
                       out);
            break;
        case 4:
            std::fputs("# s. id,\ts. start,\ts. end,\tstrand,\tq. start,\tq. end,\tbit score\te-value\t%identity\n",
                       out);
            break;
        default:
            break;
    }

    long written = 0;
    int prev_chunk1 = -1;  // none before the first record
    for (const MA* ma = list; ma && written < settings.max_output; ma = ma->next, ++written) {
        if ((mode == 4 || mode == 5) && ma->chunk1 != prev_chunk1)
            std::fprintf(out, "track name=\"%s\" description=\"%s\"\n", file1->chunkname[ma->chunk1].c_str(), "empty");
        prev_chunk1 = ma->chunk1;
        RecordView v = view_of(ma);
        switch (mode) {
            case 0:
                write_positions(out, v);
                break;
            case 1:
                write_format1(out, v);
                break;
            case 2:
                write_format2(out, v);
                break;
            case 3:
                write_format3(out, v);
                break;
            case 4:
                write_format4(out, v);
                break;
            case 5:
                write_format5(out, v);
                break;
            default:
                break;
        }
    }
}
