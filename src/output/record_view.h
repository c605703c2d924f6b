// What every format needs to know about one alignment record, computed once.
#pragma once

#include <cstdint>

#include "align/region_path.h"

struct MA;
struct RunRecord;

struct RecordView {
    const RunRecord* run;  // the search the record was found by
    const MA* ma;
    const char* name1;
    const char* name2;
    long N1;     // length of the first-file sequence
    long size2;  // length of the second-file sequence
    long L1, L2, X, G;
    long n, m;  // query and second-file lengths for the statistics
    double evalue;
    double bitscore;
    bool reverse;
    // The record's SAM flag (record_roles.h) for the formats that ask for the
    // records' roles, else 0.
    int flag = 0;
    // Its mapping quality (record_roles.h) for those formats, else 255 (none).
    int mapq = 255;
    // Where its alignment's regions are rebuilt: the buffers of the thread
    // writing it, kept from record to record (none: buffers of its own).
    RegionScratch* scratch = nullptr;

    long identical() const { return (L1 + L2 - G) / 2 - X; }
    long columns() const { return (L1 + L2 + G) / 2; }
    double identity() const {
        return 100.0 - 100.0 * 2.0 * static_cast<double>(X + G) / static_cast<double>(L1 + L2 + G);
    }
    // The codes the record's positions refer to: the first file's sequence in
    // the record's orientation, the second file's sequence.
    const uint8_t* codes1() const;
    const uint8_t* codes2() const;

    // 1-based inclusive ends in BLAST's tabular convention: the query ascending;
    // on the reverse strand the subject descending.
    struct Ends {
        long q1, q2, s1, s2;
    };
    Ends tabular_ends() const;

    // 0-based half-open range of the first-file part on that sequence's forward strand.
    struct Range {
        long start, end;
    };
    Range forward_range() const;
};

RecordView view_of(const RunRecord& run, const MA* ma);
