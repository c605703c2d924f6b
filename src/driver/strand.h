// The body of a strand thread: the per-chunk pipeline on one strand.
#pragma once

struct feature;

// Hit detection and chaining, grouping, filtering, sorting, in that order.
void strand_thread(feature* f);

// Grouping, filtering and sorting of f's alignments (after hit detection).
void finish_alignments(feature* f);
