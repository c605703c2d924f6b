// Joining the segments of a scan split within a strand: the second-file
// sequence is cut into segments scanned side by side, each from an empty ring
// a warm-up before its start; the warm-up's chains stand for those the previous
// segment leaves open at the boundary. Here each boundary is checked (the
// warm-up must have rebuilt every ring slot and open tuple a later hit can
// read), then the growth the segment gave the warm-up's tuples is moved onto
// the previous segment's, the tuples it appended join their chains, and the
// segments' new chains follow one another in creation order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "hits/chain_handover.h"
#include "hits/chain_workers.h"
#include "records/records.h"

struct feature;

// A ring slot a hit at or after some position may read: its diagonal's last
// end and the tuple holding it (none for a lone hit).
struct RingSlot {
    size_t slot;
    int x;
    tuple* t;
};

// A tuple of a warm-up's chains as it stood at the end of the warm-up.
struct WarmTuple {
    int right2;
    int size;
    bool last;  // the end of its chain then
};

// One segment of a split scan.
struct SegmentScan {
    int begin = 0, end = 0;                            // the positions it scans for the result
    feature* record = nullptr;                         // its chains (the first segment: the strand's record)
    TupleList* warm_tail = nullptr;                    // the last node the warm-up made (the list's head when none)
    std::unordered_map<const tuple*, WarmTuple> warm;  // the warm-up's tuples, at `begin`
    std::vector<RingSlot> at_begin;  // the slots that matter at `begin`, after the warm-up (slot order)
    std::vector<RingSlot> at_end;    // the slots that matter at `end`, for the next segment
    std::vector<std::pair<int, TupleList*>> launches;  // each launch position and the list's tail after it
    int64_t single_hits = 0, single_hit_tests = 0, single_hit_exts = 0, chains_built = 0;
    // the closed chains it aligned: those whose candidates cannot raise the
    // threshold are gone, counted here; the others are held in its list
    int64_t align_tested = 0;
    int64_t MAcount[32] = {};
    HeldChains held;
    int64_t held_candidates = 0;
    // its chains a launch's walk found open: where they lie in the list decides
    // how far a later walk goes, so they stay as stand-ins once aligned
    std::unordered_set<const TupleList*> seen_open;
    // where its next launch's walk starts: every chain before is aligned
    TupleList* walk_from = nullptr;
    OpenChainMemo memo;  // the open chains its last walk found
    // once checked: the tuple each live warm-up tuple stands for, and the chain
    // end each warm-up chain's end stands for
    std::unordered_map<const tuple*, tuple*> alias, ends;
    bool joined = false;
};

// A tuple ending before this position cannot be touched by a hit at or after
// `begin`: the scan extends only tuples ending at most one base before the hit's
// window start.
inline int first_live_end(int begin) { return begin - 1; }

// Whether the warm-up of `cur` rebuilt at cur.begin the state `prev` (checked
// and joined, or the first segment) left there: every slot that matters, and
// every tuple a later hit can extend, in the same chains. Fills cur's maps.
bool check_boundary(const SegmentScan& prev, SegmentScan& cur);

// Joins a checked segment to the strand's record f: its growth of the warm-up's
// tuples goes to the tuples they stand for, what it appended to a warm-up chain
// follows the chain's end, its new chains follow f's; its launches join
// `launches` with the tails of the joined list. Its warm-up stays (for the next
// boundary) until release_segment.
void join_segment(feature* f, SegmentScan& cur, std::vector<std::pair<int, TupleList*>>& launches);

// Releases what a segment keeps of its own: its warm-up's chains, its held
// chains' alignments and its record (none for the strand's record).
void release_segment(SegmentScan& seg, const feature* f);

// seg.at_end with each tuple the one of the joined result; false when one has
// none.
bool joined_slots(const SegmentScan& seg, std::vector<RingSlot>& slots);

// Releases the chains of the strand's record (its list's head stays).
void drop_chains(feature* f);

// Tuples of a record's chains.
int64_t count_tuples(const feature* f);
