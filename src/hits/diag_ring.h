// The scan's diagonal ring: for each diagonal, modulo the ring size, the end on
// the scanned sequence of the last hit seen on it (-1 for none) and the tuple
// holding that hit (none while the hit is alone), fused in one 8-byte slot so
// that a hit reads and writes one cache line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/tuple_pool.h"

struct DiagSlot {
    int pos;
    uint32_t tuple;  // its number in the tuple pool, or kNoTuple
};

// The remainder of a 32-bit number divided by a constant, by two multiplications
// (2^64 / divisor rounded up, times the number, keeps the fraction whose high
// word times the divisor is the remainder).
class Remainder {
public:
    Remainder() = default;
    explicit Remainder(uint32_t divisor) : divisor_(divisor), inverse_(UINT64_MAX / divisor + 1) {}
    uint32_t operator()(uint32_t a) const {
        const uint64_t fraction = inverse_ * a;
        // high word of the 96-bit product fraction * divisor
        const uint64_t high = (fraction >> 32) * divisor_ + (((fraction & 0xFFFFFFFFu) * divisor_) >> 32);
        return static_cast<uint32_t>(high >> 32);
    }

private:
    uint64_t divisor_ = 1;
    uint64_t inverse_ = 0;
};

struct DiagRing {
    DiagSlot* slots = nullptr;
    size_t size = 0;  // slots: more than the diagonals one scan must tell apart
    Remainder modulo;
    int* used = nullptr;  // last_chunk_diag_used: diagonals written (two-sequence scan)
    int nused = 0;

    // Diagonals are non-negative; a negative one (only ever prefetched) lands in
    // some slot too.
    size_t slot(int d) const { return modulo(static_cast<uint32_t>(d)); }
    // The slot of diagonal d + k from the slot s of d (|k| below the size), without
    // a division.
    size_t near(size_t s, int k) const {
        const int64_t r = static_cast<int64_t>(s) + k;
        const int64_t n = static_cast<int64_t>(size);
        return static_cast<size_t>(r < 0 ? r + n : r >= n ? r - n : r);
    }
    int pos(size_t s) const { return slots[s].pos; }
    tuple* holder(size_t s) const { return tuple_at(slots[s].tuple); }
    void set(size_t s, int pos, const tuple* t) { slots[s] = DiagSlot{pos, tuple_number(t)}; }
    void set_alone(size_t s, int pos) { slots[s] = DiagSlot{pos, kNoTuple}; }
    // whether slots s .. s + n - 1 lie in order, without wrapping round
    bool in_one_run(size_t s, size_t n) const { return s + n <= size; }

    // Empty slots, for diagonals spanning `reach` (alloc_error when they cannot be had).
    void allocate(int64_t reach);
    void clear();  // every slot empty
    void release();
};
