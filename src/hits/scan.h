// Hit detection: index the query chunk, scan the other sequence, chain hits and
// hand closed chains to align_chain.
#pragma once

#include <cstdint>
#include <vector>

#include "hits/batch_query.h"
#include "sequence/seqfile.h"

struct RunRecord;
struct Settings;
struct feature;

// Scans the second-file sequences [first2, end2) (end2 < 0: to the last one).
void Assemble(const uint8_t* seq1, int L1, const SeqFile& second, feature* f, int first2 = 0, int end2 = -1);
void Assemble_self_rev(const uint8_t* seq1, const uint8_t* fwd, int L, feature* f);
void Assemble_self_fwd(const uint8_t* seq1, int L, feature* f);

// Searches every query of the batch on one strand against the whole second file.
// A query that made chains has its record (strand `reverse`, its own -O counts,
// its alignment list, its counters); the scan's processor times go to `times`.
void Assemble_batch(std::vector<BatchQuery>& queries, int reverse, const SeqFile& second, feature* times);

// Whether the scans of a query sequence searched on its own split over the run's
// processors: enough of them, and at least half of the second file in
// sequences long enough to cut into segments. Such a search keeps the
// processors busy by itself.
bool scans_split(const RunRecord& run);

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

// Tests: the table the scans that start meanwhile test each hit on: the table
// of live diagonals, the same kept as small as its entries in reach allow (new
// entries take the places of expired ones all the time), or the ring of every
// diagonal, its reference.
enum class ScanTable { Live, LiveTightest, Ring };
void set_scan_table(ScanTable table);
