// Turning closed chains of tuples into candidate alignments.
#pragma once

#include <cstddef>
#include <cstdint>

struct TupleList;
struct tuple;
struct feature;

struct MA;

// A candidate alignment of a chain aligned ahead of the -O counts (on a record
// whose `ahead` list is set): its score before the extensions, whether the
// threshold gated it there, its score tested against the threshold, the
// alignment it made above the threshold of the record (none: below it or of low
// complexity) and the characters its thread's messages held before its test.
// Replayed in order against the strand's counts, they give what aligning the
// chains in turn gives: the walk of a chain does not depend on the threshold,
// only which of its candidates are tested and kept does.
struct AheadCandidate {
    int score = 0;
    int test = 0;
    bool gated = false;
    MA* ma = nullptr;
    size_t said = 0;
};

void align_chain(TupleList* node, const uint8_t* seq1, int Lq, const uint8_t* seq2, int Ls, feature* f);
// align_chain of each of the n chains in turn, each released after it (as
// release_chain does): the same alignments, with the first links of a group of
// chains asked together, so that their programmes run side by side.
void align_chains(TupleList* const* nodes, size_t n, const uint8_t* seq1, int Lq, const uint8_t* seq2, int Ls,
                  feature* f);
void RESOLVE_OVERLAPS(tuple* X, tuple* Y, const feature* f);
void check_O_limit(feature* f, int score);
