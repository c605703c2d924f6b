// Joining alignments that follow each other on nearby diagonals.
#pragma once

struct RunRecord;
struct StrandAlignments;
struct StrandCounters;

// Groups the strand list in place; the sweeps count into `counters`. Returns the
// window of the last sweep (0 when the window range is empty).
int group_alignments(const RunRecord& run, StrandAlignments* f, StrandCounters* counters);
