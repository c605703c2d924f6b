// Hit detection: index the query chunk, scan the other sequence, chain hits and
// hand closed chains to align_chain.
#pragma once

#include <cstdint>
#include <vector>

#include "sequence/seqfile.h"

struct Settings;
struct feature;
class MessageCapture;

// Scans the second-file sequences [first2, end2) (end2 < 0: to the last one).
void Assemble(const uint8_t* seq1, int L1, const SeqFile& second, feature* f, int first2 = 0, int end2 = -1);
void Assemble_self_rev(const uint8_t* seq1, const uint8_t* fwd, int L, feature* f);
void Assemble_self_fwd(const uint8_t* seq1, int L, feature* f);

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
    // the scan's counters of the sequence, kept beside the record
    int64_t keys_removed = 0, single_hits = 0, single_hit_tests = 0, single_hit_exts = 0, chains_built = 0;
    int dots_printed = 0;
    // set up by the scan
    int start = 0;      // first position in the batch's index
    int shift = 0;      // ring slot of its diagonal d: d + shift
    int min_score = 0;  // the single-hit tests' threshold
};

// Searches every query of the batch on one strand against the whole second file.
// A query that made chains has its record (strand `reverse`, its own -O counts,
// its alignment list, its counters); the scan's processor times go to `times`.
void Assemble_batch(std::vector<BatchQuery>& queries, int reverse, const SeqFile& second, feature* times);

// Bases between two sequences of a batch: no hit of one can reach the other's
// diagonals.
int batch_gap(const Settings& settings);

// The span of diagonals a scan's ring must tell apart for a stretch of `length`
// bases (a query chunk, or a query chunk and a second-file sequence together):
// the length plus one launch period of margin and the chaining reach.
int64_t diagonal_reach(const Settings& settings, int64_t length);

// Bytes of the diagonal ring of a query chunk of L1 bases: 8 per diagonal of
// diagonal_reach(L1), and two more.
int64_t diagonal_ring_bytes(const Settings& settings, int64_t L1);
