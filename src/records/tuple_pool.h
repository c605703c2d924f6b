// The process-wide pool the tuples come from: slabs of tuples, each tuple named
// by a 32-bit number for its whole life, so that tables holding many references
// (the scan's diagonal ring) keep 4-byte numbers instead of pointers, and a tuple
// costs its own 24 bytes with no allocator header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/records.h"

constexpr int kTupleSlabShift = 14;  // tuples per slab, log2
constexpr uint32_t kTupleSlabMask = (uint32_t{1} << kTupleSlabShift) - 1;
constexpr size_t kTupleSlabs = size_t{1} << (32 - kTupleSlabShift);
// The number of no tuple: all bits set, so that a table filled with 0xFF bytes
// names none (no slab hands it out).
constexpr uint32_t kNoTuple = UINT32_MAX;

// Each slab's first tuple, written once when the slab is made and before any of
// its tuples is handed to another thread.
inline tuple* tuple_slabs[kTupleSlabs];

inline tuple* tuple_at(uint32_t number) {
    return number == kNoTuple ? nullptr : tuple_slabs[number >> kTupleSlabShift] + (number & kTupleSlabMask);
}
inline uint32_t tuple_number(const tuple* t) { return t ? t->number : kNoTuple; }

// A run of fresh tuple numbers [next, end), carved from one slab.
struct TupleRange {
    uint32_t next = 0;
    uint32_t end = 0;
};

// Fresh numbers for a thread that used its range up: a range a finished thread
// left, else a new slab (alloc_error when none can be made). A tuple gets its
// number when it is first handed out.
TupleRange take_tuple_range();
// A finished thread's unused range and released tuples (a list first .. last
// linked by next), kept for the threads to come.
void return_tuples(TupleRange r, tuple* first, tuple* last);
// Up to `most` released tuples a finished thread left, taken as a list (nullptr
// when none); *last gets its last tuple, `taken` their number. The rest stay for
// the other threads: one thread taking them all would keep them from the others,
// which would take new slabs instead.
tuple* take_returned_tuples(tuple** last, int64_t most, int64_t& taken);
// Whether released tuples wait in the pool (a hint read without the lock).
bool tuples_returned();
