/*
 * Turns an alignment into runs of equal column operations with their tallies, and writes such runs
 * as CIGAR text. alignment_columns hands a RunBuilder to walk_alignment, which calls it for each
 * column in order, and each call updates a counter before it extends or opens a run. cigar_text
 * works from the finished runs alone.
 */
#include "output/alignment_columns.h"

#include <cstdio>

namespace {

struct RunBuilder {
    const uint8_t* codes1;
    const uint8_t* codes2;
    AlignmentColumns& out;

    void add(ColumnOp op) {
        if (!out.runs.empty() && out.runs.back().op == op) {
            ++out.runs.back().length;
            return;
        }
        out.runs.push_back({op, 1});
        // Counted when the run opens, so five inserted bases make one gap, and an insertion run
        // directly followed by a deletion run makes two.
        if (op == ColumnOp::insertion || op == ColumnOp::deletion) ++out.gaps;
    }
    void pair(int p1, int p2) {
        bool same = is_sequence_match(codes1[p1], codes2[p2]);
        ++(same ? out.matches : out.mismatches);
        // A match needs both classes below 4, so this counts mismatches only and divergence() can
        // subtract it from them.
        if (letter_class(codes1[p1]) >= 4 || letter_class(codes2[p2]) >= 4) ++out.ambiguous;
        add(same ? ColumnOp::match : ColumnOp::mismatch);
    }
    void gap1(int) {
        ++out.inserted;
        add(ColumnOp::insertion);
    }
    void gap2(int) {
        ++out.deleted;
        add(ColumnOp::deletion);
    }
};

}  // namespace

AlignmentColumns alignment_columns(const RecordView& v) {
    AlignmentColumns cols;
    RunBuilder b{v.codes1(), v.codes2(), cols};
    walk_alignment(v, b);
    return cols;
}

std::string cigar_text(const AlignmentColumns& cols, bool split_pairs) {
    std::string text;
    char buf[32];
    auto letter = [&](ColumnOp op) {
        switch (op) {
            case ColumnOp::match:
                return split_pairs ? '=' : 'M';
            case ColumnOp::mismatch:
                return split_pairs ? 'X' : 'M';
            case ColumnOp::insertion:
                return 'I';
            default:
                return 'D';
        }
    };
    long pending = 0;
    char pending_op = 0;
    for (const OpRun& r : cols.runs) {
        char op = letter(r.op);
        // Without split_pairs, matches and mismatches share the letter M, so runs of 7, 1 and 2
        // gather in pending and come out as 10M.
        if (op != pending_op && pending > 0) {
            std::snprintf(buf, sizeof buf, "%ld%c", pending, pending_op);
            text += buf;
            pending = 0;
        }
        pending_op = op;
        pending += r.length;
    }
    // The last run has no successor to write it out; without runs the text stays empty.
    if (pending > 0) {
        std::snprintf(buf, sizeof buf, "%ld%c", pending, pending_op);
        text += buf;
    }
    return text;
}
