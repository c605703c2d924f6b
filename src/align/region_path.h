// The column path of an alignment rebuilt region by region. The tuples of an MA
// are gap-free and taken as they are; every stretch around and between them (a
// region) is realigned end to end with a banded programme over stored layers and
// traced back once into a sequence of column steps in sequence order. The
// measurement, the alignment text and the PSL blocks all consume that sequence,
// so the three can never disagree about the path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/settings.h"
#include "records/records.h"

// One column of a region path. Pair steps remember the state they were reached
// from; gap steps tell which sequence holds the base and whether the gap opens.
enum RegionStep : uint8_t {
    kStepPair = 1,          // pair, reached from the pair state
    kStepPairAfterGap = 2,  // pair, reached from the gap state
    kStepOpen1 = 3,         // first-sequence base over a gap, the gap opens
    kStepOpen2 = 4,         // gap over a second-sequence base, the gap opens
    kStepExtend1 = 5,       // first-sequence base over a gap, the gap extends
    kStepExtend2 = 6,       // gap over a second-sequence base, the gap extends
};

// Left: the region before the first tuple, given by its right end and read away
// from it. Middle: between two tuples. Right: after the last tuple.
enum class RegionKind { left, middle, right };

// The names a region entry point reports under: warnings "<warn>() 1" to
// "<warn>() 3", and the function named when its step array cannot be allocated.
struct RegionNames {
    const char* warn;
    const char* alloc;
};

struct RegionPath {
    const uint8_t* steps;  // one RegionStep per column, in sequence order
    int count;
    int start1, start2;  // positions of the region's first bases
};

// A growable array: regions come one after another, so one buffer per table
// serves them all instead of an allocation per region. Moves hand it over.
template <class T>
class ScratchArray {
public:
    ScratchArray() = default;
    ~ScratchArray();
    ScratchArray(ScratchArray&& other) noexcept : data_(other.data_), cap_(other.cap_) {
        other.data_ = nullptr;
        other.cap_ = 0;
    }
    ScratchArray& operator=(ScratchArray&& other) noexcept;
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;

    // Room for n elements (their values lost when it grows); an allocation
    // failure ends with the message naming `variable` and `function`.
    T* reserve(size_t n, const char* variable, const char* function);
    // Gives a huge table back once its region is done.
    void trim(size_t keep);
    const T* data() const { return data_; }

private:
    T* data_ = nullptr;
    size_t cap_ = 0;
};

// The buffers region paths are built in, kept from one region to the next by
// whoever builds them: each strand record holds one (align/measure.h), so a
// thread measuring a record works in that record's buffers wherever the record
// goes, and the output stage holds its own. Never shared between threads at once.
struct RegionScratch {
    ScratchArray<int> m, g;       // the two tables, (S + 1) rows of W cells
    ScratchArray<uint8_t> bk;     // traceback steps, far end first
    ScratchArray<uint8_t> steps;  // the path, in sequence order
};

// Realigns one region in `scratch`. For a middle or right region pos1/pos2 are
// its first positions; for a left region they are its right end (the first
// tuple's start) and the region covers the len1/len2 positions before them. The
// returned steps live in `scratch` until its next region.
RegionPath region_path(const Settings& s, RegionScratch& scratch, RegionKind kind, const uint8_t* codes1, int pos1,
                       int len1, const uint8_t* codes2, int pos2, int len2, const RegionNames& names);

// A pair column compares its letters modulo case, with U (code 7) read as T (3).
inline int letter_class(uint8_t code) {
    int r = code & 15;
    return r == 7 ? 3 : r;
}

// Feeds every column of a path to a consumer with
//   pair(p1, p2), gap1(p1, opens), gap2(p2, opens).
template <class Consumer>
inline void walk_columns(const RegionPath& path, Consumer& c) {
    int p1 = path.start1, p2 = path.start2;
    for (int k = 0; k < path.count; ++k) {
        switch (path.steps[k]) {
            case kStepPair:
            case kStepPairAfterGap:
                c.pair(p1++, p2++);
                break;
            case kStepOpen1:
                c.gap1(p1++, true);
                break;
            case kStepExtend1:
                c.gap1(p1++, false);
                break;
            case kStepOpen2:
                c.gap2(p2++, true);
                break;
            default:
                c.gap2(p2++, false);
                break;
        }
    }
}

// Visits the pieces of an MA in sequence order, with
//   left(pos1, len1, pos2, len2)    only when both lengths are > 0 (pos = right end),
//   segment(start1, start2, size)   for each tuple,
//   middle(pos1, len1, pos2, len2)  between consecutive tuples, whatever the lengths,
//   right(pos1, len1, pos2, len2)   only when both lengths are > 0.
template <class Visitor>
inline void walk_pieces(const MA* ma, Visitor& v) {
    const tuple* t = ma->tuples;
    if (!t) return;
    int l1 = start1(t) - ma->left1, l2 = start2(t) - ma->left2;
    if (l1 > 0 && l2 > 0) v.left(start1(t), l1, start2(t), l2);
    for (;; t = t->next) {
        v.segment(start1(t), start2(t), t->size);
        const tuple* u = t->next;
        if (!u) break;
        v.middle(end1(t), start1(u) - end1(t), end2(t), start2(u) - end2(t));
    }
    int r1 = ma->right1 - end1(t), r2 = ma->right2 - end2(t);
    if (r1 > 0 && r2 > 0) v.right(end1(t), r1, end2(t), r2);
}
