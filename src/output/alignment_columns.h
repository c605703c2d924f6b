// The columns of one alignment in the order of its positions, from the same
// region path the six formats use, as runs of CIGAR operations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "align/region_path.h"
#include "output/record_view.h"
#include "records/records.h"
#include "records/run_record.h"

// Feeds every column of a record to a consumer with pair(p1, p2), gap1(p1)
// (a first-sequence base over a gap) and gap2(p2) (a gap over a second-sequence
// base); positions are those of RecordView::codes1() and codes2().
template <class Consumer>
void walk_alignment(const RecordView& v, Consumer& c) {
    struct Columns {
        Consumer& c;
        void pair(int p1, int p2) { c.pair(p1, p2); }
        void gap1(int p1, bool) { c.gap1(p1); }
        void gap2(int p2, bool) { c.gap2(p2); }
    } columns{c};
    struct Pieces {
        const Settings& settings;
        const uint8_t* codes1;
        const uint8_t* codes2;
        Columns& columns;
        RegionScratch& scratch;
        void region(RegionKind kind, int p1, int l1, int p2, int l2) {
            static constexpr RegionNames names{"alignment_columns", "alignment_columns"};
            walk_columns(region_path(settings, scratch, kind, codes1, p1, l1, codes2, p2, l2, names), columns);
        }
        void left(int p1, int l1, int p2, int l2) { region(RegionKind::left, p1, l1, p2, l2); }
        void segment(int s1, int s2, int size) {
            for (int k = 0; k < size; ++k) columns.pair(s1 + k, s2 + k);
        }
        void middle(int p1, int l1, int p2, int l2) { region(RegionKind::middle, p1, l1, p2, l2); }
        void right(int p1, int l1, int p2, int l2) { region(RegionKind::right, p1, l1, p2, l2); }
    };
    // the writer's buffers, kept from record to record (none: this record's)
    RegionScratch own;
    Pieces pieces{v.run->settings, v.codes1(), v.codes2(), columns, v.scratch ? *v.scratch : own};
    walk_pieces(v.ma, pieces);
}

// A pair column is a match only between identical A, C, G or T (U reads as T),
// whatever the case: SAM's rule for NM, so N against N is a mismatch.
inline bool is_sequence_match(uint8_t code1, uint8_t code2) {
    int r1 = letter_class(code1);
    return r1 < 4 && r1 == letter_class(code2);
}

enum class ColumnOp : uint8_t { match, mismatch, insertion, deletion };  // SAM's = X I D

struct OpRun {
    ColumnOp op;
    long length;
};

struct AlignmentColumns {
    std::vector<OpRun> runs;
    long matches = 0, mismatches = 0;
    long ambiguous = 0;              // mismatches with a letter other than A, C, G, T
    long inserted = 0, deleted = 0;  // first-sequence bases over gaps, second-sequence bases over gaps
    long gaps = 0;                   // runs of insertions or of deletions
    long columns() const { return matches + mismatches + inserted + deleted; }
    long edit_distance() const { return mismatches + inserted + deleted; }
    // The gap-compressed per-base divergence: differences over aligned columns,
    // a run of gaps counting once, pairs with an ambiguous letter left out of both.
    double divergence() const {
        const long differences = mismatches - ambiguous + gaps;
        const long total = matches + differences;
        return total > 0 ? static_cast<double>(differences) / static_cast<double>(total) : 0.0;
    }
};

AlignmentColumns alignment_columns(const RecordView& v);

// "10M2I5M": pair runs merged into M (mismatches and matches alike), or "7=1X2=" with split_pairs.
std::string cigar_text(const AlignmentColumns& cols, bool split_pairs);
