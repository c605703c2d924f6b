// The query records of a scan: each query sequence of a batch (or the one query
// of a single scan) with its counters, and the record its chains go to, made by
// the batch scan at the query's first chain.
#pragma once

#include <cstdint>

class MessageCapture;
struct RunRecord;
struct feature;

// One query sequence of a batch, on one strand. The batch's sequences share one
// index and one diagonal ring, and each gets the chains, alignments, counters
// and messages it would get searched on its own.
struct BatchQuery {
    // given by the caller
    const uint8_t* seq1 = nullptr;  // the sequence in the strand's orientation
    int L1 = 0;
    int chunk = 0;                       // its index in the first file
    int threshold = 0;                   // its score threshold
    MessageCapture* messages = nullptr;  // where its messages go
    feature* record = nullptr;           // made by the scan at its first chain
    bool ahead = false;                  // its record searched ahead of the -O counts (hits/chain.h)
    // the scan's counters of the sequence, kept beside the record
    int64_t keys_removed = 0, single_hits = 0, single_hit_tests = 0, single_hit_exts = 0, chains_built = 0;
    int dots_printed = 0;
    // set up by the scan
    int start = 0;      // first position in the batch's index
    int shift = 0;      // ring slot of its diagonal d: d + shift
    int min_score = 0;  // the single-hit tests' threshold
};

namespace hit_scan {

// A query's record takes its chains: the strand record when the scan has one
// query, else made at the query's first chain. `off` is its diag_offset.
void start_record(feature* f, int off);

// The chains a scan leaves in a record (the sentinel, once flushed).
void release_chains(feature* f);

// The query's counters added to its record's.
void commit_counters(BatchQuery& q);

// The record of batch query q at its first chain, on strand `reverse` against
// second-file sequence chunk2: its threshold, messages and chain list.
feature* open_query_record(const RunRecord& run, BatchQuery& q, int reverse, int chunk2);

}  // namespace hit_scan
