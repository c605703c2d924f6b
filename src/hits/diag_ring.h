// The scan's diagonal ring: for each diagonal, modulo the ring size, the end on
// the scanned sequence of the last hit seen on it (-1 for none) and the number of
// the tuple holding that hit (none while the hit is alone): 8 bytes a slot, in
// two arrays, so that the neighbour test reads the positions of 16 diagonals
// from one or two cache lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/tuple_pool.h"

// The remainder of a 32-bit number divided by a constant, by two multiplications:
// 2^64 / divisor rounded up, times the number, is the fraction of the quotient in
// 64 bits, and its product with the divisor has the remainder in its high word.
class Remainder {
public:
    Remainder() = default;
    explicit Remainder(uint32_t divisor) : divisor_(divisor), inverse_(UINT64_MAX / divisor + 1) {}
    uint32_t operator()(uint32_t a) const {
        __extension__ typedef unsigned __int128 wide;
        const uint64_t fraction = inverse_ * a;
        return static_cast<uint32_t>((static_cast<wide>(fraction) * divisor_) >> 64);
    }

private:
    uint64_t divisor_ = 1;
    uint64_t inverse_ = 0;
};

struct DiagRing {
    // a slot's position and tuple number
    static constexpr int64_t kSlotBytes = sizeof(int) + sizeof(uint32_t);

    int* positions = nullptr;
    uint32_t* tuples = nullptr;  // numbers in the tuple pool, or kNoTuple
    size_t size = 0;             // slots: more than the diagonals one scan must tell apart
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
    int pos(size_t s) const { return positions[s]; }
    tuple* holder(size_t s) const { return tuple_at(tuples[s]); }
    void set(size_t s, int pos, const tuple* t) {
        positions[s] = pos;
        tuples[s] = t->number;
    }
    void set_alone(size_t s, int pos) {
        positions[s] = pos;
        tuples[s] = kNoTuple;
    }
    // Fetch the cache line of slot s + k ahead of its use (the address need not
    // lie in the ring: a prefetch never faults).
    void prefetch_position(size_t s, int k) const { prefetch(positions + s, k); }
    void prefetch_tuple(size_t s) const { __builtin_prefetch(tuples + s); }
    // whether slots s .. s + n - 1 lie in order, without wrapping round
    bool in_one_run(size_t s, size_t n) const { return s + n <= size; }

    // the span of diagonals it was allocated for
    int64_t reach() const { return static_cast<int64_t>(size) - 2; }

    // Empty slots, for diagonals spanning `reach` (alloc_error when they cannot be had).
    void allocate(int64_t reach);
    void clear();  // every slot empty
    void release();

private:
    template <typename T>
    static void prefetch(const T* at, int k) {
        __builtin_prefetch(
            reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(at) + static_cast<intptr_t>(k) * sizeof(T)));
    }
};
