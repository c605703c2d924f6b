// Turning closed chains of tuples into candidate alignments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/messages.h"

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

// A strand searched ahead of the -O counts of the query sequences before it: they
// are known only at its turn. Its threshold is raised only where the counts it
// knows (those it started from and its ungated candidates: at most what its turn
// will count) pass -O, so it is never above the threshold of its turn; what its
// candidates do at the turn is kept in order for the replay, which counts,
// raises and keeps as the sequential run does. A candidate at or below the
// threshold (ungated: a gated one is above it) is only counted at the turn: its
// class, a byte, is all it keeps, and for a class at or below the threshold
// already, which can no longer raise it, not even its place.
struct AheadSearch {
    explicit AheadSearch(int start_threshold) : threshold(start_threshold) {}
    ~AheadSearch();  // gives back the alignments of candidates never replayed
    AheadSearch(const AheadSearch&) = delete;
    AheadSearch& operator=(const AheadSearch&) = delete;

    // the order's codes besides a class (0-31): the next listed candidate, and a
    // new place in the strand's messages (its 8 bytes follow)
    static constexpr uint8_t kListed = 0xFF, kSaid = 0xFE;

    int threshold;                       // the threshold of the query sequence, before any raise
    std::vector<AheadCandidate> listed;  // those above the threshold, or gated
    std::vector<uint8_t> order;
    size_t said = 0;  // the place of the last candidate in the order
    int settled[32] = {};
};

// Lists a candidate of f's strand searched ahead (its score before the
// extensions, its tested score, whether the threshold gated it), counting and
// raising as AheadSearch says; the listed candidate, or none when only counted.
AheadCandidate* note_ahead(feature* f, int score, int test, bool gated);

// The turn of a strand searched ahead: from the -O counts `base` of the
// sequences before it, its candidates counted, raising the threshold, and
// their alignments kept as aligning them in turn does; each raise's messages
// go into `said` with the place in the strand's messages where they belong.
// The strand is no longer searched ahead after.
void replay_ahead(feature* f, const int* base, std::vector<CaptureInsert>& said);

void align_chain(TupleList* node, const uint8_t* seq1, int Lq, const uint8_t* seq2, int Ls, feature* f);
// align_chain of each of the n chains in turn, each released after it (as
// release_chain does): the same alignments, with the first links of a group of
// chains asked together, so that their programmes run side by side.
void align_chains(TupleList* const* nodes, size_t n, const uint8_t* seq1, int Lq, const uint8_t* seq2, int Ls,
                  feature* f);
void RESOLVE_OVERLAPS(tuple* X, tuple* Y, const feature* f);
void check_O_limit(feature* f, int score);
// The class a candidate's score counts in for the -O limit: its bit length
// (a class past -O raises the threshold to 2^class - 1).
int score_class(int score);
