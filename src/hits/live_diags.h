// The scan's table of live diagonals: for each diagonal that a later hit may
// still reach (its last hit within rho positions), the end on the scanned
// sequence of that hit and the number of the tuple holding it (none while the
// hit is alone). Chance hits leave few diagonals live at a time, so the table
// stays small enough to be read from the cache, where a table of every
// diagonal of the query misses it at each hit.
//
// Buckets of 8 entries (a cache line), a diagonal's bucket chosen by the block of 32
// diagonals it lies in: the diagonals near a hit's own lie in the buckets of
// one or two blocks, each read and compared 8 entries at once. An entry no
// later hit can reach (its end before the scan position less rho) is as good
// as none, and a new entry takes its place. A bucket with no room left sends
// its new entries on to the next one and is marked so that its readers follow;
// when many more are marked than when it was last made, or none is left, the
// table is made again for the entries in reach,
// so it grows only where repeats keep many diagonals live at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "records/tuple_pool.h"

class LiveDiags {
public:
    static constexpr int kLanes = 8;
    static constexpr int kBlockShift = 5;
    static constexpr int kMinLogBuckets = 11;
    static constexpr size_t kNone = SIZE_MAX;

    struct alignas(64) Bucket {
        int diag[kLanes];  // -1: an empty place
        int pos[kLanes];
    };

    LiveDiags() = default;
    LiveDiags(const LiveDiags&) = delete;
    LiveDiags& operator=(const LiveDiags&) = delete;
    ~LiveDiags() { release(); }

    // An empty table for a scan of chaining distance rho (alloc_error when the
    // memory cannot be had); `tightest` (for tests): one bucket at first, made
    // again only when every bucket is full or marked, three quarters full, so
    // that new entries take the places of expired ones all the time.
    void allocate(int rho, bool tightest = false);
    void release();
    void clear();  // no entry

    // The first bucket of diagonal block b, the bucket after k, and whether the
    // entries of k's blocks may lie on in the next.
    size_t home(int b) const { return uint64_t{static_cast<uint32_t>(b) * 0x9E3779B1u} >> shift_; }
    size_t next(size_t k) const { return (k + 1) & mask_; }
    bool spilled(size_t k) const { return spill_[k] != 0; }
    const Bucket& bucket(size_t k) const { return buckets_[k]; }
    void prefetch_block(int b) const {
        const Bucket* k = buckets_ + home(b);
        __builtin_prefetch(k->diag);
        __builtin_prefetch(k->pos);
    }

    // The place (bucket * kLanes + lane) of diagonal d, or kNone.
    size_t find(int d) const {
        for (size_t k = home(d >> kBlockShift);; k = next(k)) {
            for (int l = 0; l < kLanes; ++l)
                if (buckets_[k].diag[l] == d) return k * kLanes + static_cast<size_t>(l);
            if (!spilled(k)) return kNone;
        }
    }
    int pos(size_t i) const { return i == kNone ? -1 : buckets_[i / kLanes].pos[i % kLanes]; }
    tuple* holder(size_t i) const { return tuple_at(tuples_[i]); }

    // Entry i (found) takes a new end and tuple.
    void set(size_t i, int pos, const tuple* t) {
        buckets_[i / kLanes].pos[i % kLanes] = pos;
        tuples_[i] = tuple_number(t);
    }
    // Diagonal d (at place i, or kNone when it has none) takes end pos and tuple
    // t (none: a lone hit), the scan at position p.
    void put(size_t i, int d, int pos, const tuple* t, int p) {
        if (i == kNone) i = insert(d, p - rho_);
        buckets_[i / kLanes].pos[i % kLanes] = pos;
        tuples_[i] = tuple_number(t);
    }

    size_t buckets() const { return mask_ + 1; }
    bool empty() const { return !written_; }
    bool tightest() const { return tightest_; }
    // Every place, in bucket order: its diagonal (negative when empty) and end.
    size_t places() const { return buckets_ ? buckets() * kLanes : 0; }
    int diag(size_t i) const { return buckets_[i / kLanes].diag[i % kLanes]; }
    // The bytes a table of the least size holds.
    static constexpr int64_t kLeastBytes =
        (int64_t{1} << kMinLogBuckets) * (int64_t{sizeof(Bucket)} + kLanes * int64_t{sizeof(uint32_t)} + 1);

private:
    // a place for d, taking that of an entry ending before dead_below if need be
    size_t insert(int d, int dead_below);
    // the same without making the table again: kNone when no bucket has room
    size_t place(int d, int dead_below);
    // the table made again with the entries ending at or after dead_below, sized
    // for them, its buckets unmarked
    void rebuild(int dead_below);
    void make(int log_buckets);
    int log_buckets() const { return 32 - shift_; }

    Bucket* buckets_ = nullptr;
    uint32_t* tuples_ = nullptr;  // beside the buckets: read only for a neighbour found
    uint8_t* spill_ = nullptr;
    size_t mask_ = 0;
    int shift_ = 32;
    size_t spills_ = 0;       // buckets marked
    size_t spills_made_ = 0;  // of them, those marked when the table was last made
    int rho_ = 0;
    bool tightest_ = false;
    bool written_ = false;
};
