#include "hits/live_diags.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/messages.h"

namespace {

void* alloc_table(size_t bytes) {
    void* p = nullptr;
    if (posix_memalign(&p, 64, bytes) != 0) alloc_error("live_diagonals", "\"Assemble\"");
    return p;
}

}  // namespace

void LiveDiags::make(int log_buckets) {
    const size_t n = size_t{1} << log_buckets;
    buckets_ = static_cast<Bucket*>(alloc_table(n * sizeof(Bucket)));
    tuples_ = static_cast<uint32_t*>(alloc_table(n * kLanes * sizeof(uint32_t)));
    spill_ = static_cast<uint8_t*>(alloc_table(n));
    mask_ = n - 1;
    shift_ = 32 - log_buckets;
    // all bits set: diagonal -1, an empty place
    std::memset(static_cast<void*>(buckets_), 0xFF, n * sizeof(Bucket));
    std::memset(spill_, 0, n);
    spills_ = 0;
    spills_made_ = 0;
}

void LiveDiags::allocate(int rho, bool tightest) {
    release();
    rho_ = rho;
    tightest_ = tightest;
    make(tightest ? 0 : kMinLogBuckets);
}

void LiveDiags::release() {
    std::free(buckets_);
    std::free(tuples_);
    std::free(spill_);
    buckets_ = nullptr;
    tuples_ = nullptr;
    spill_ = nullptr;
    mask_ = 0;
    written_ = false;
}

void LiveDiags::clear() {
    if (!buckets_) return;
    std::memset(static_cast<void*>(buckets_), 0xFF, buckets() * sizeof(Bucket));
    std::memset(spill_, 0, buckets());
    spills_ = 0;
    spills_made_ = 0;
    written_ = false;
}

size_t LiveDiags::insert(int d, int dead_below) {
    written_ = true;
    for (;;) {
        // made again once the marks since the last time reach an eighth of the buckets
        if (8 * (spills_ - spills_made_) > buckets() && !tightest_) rebuild(dead_below);
        const size_t i = place(d, dead_below);
        if (i != kNone) return i;
        // every bucket full of entries in reach, or marked
        rebuild(dead_below);
    }
}

size_t LiveDiags::place(int d, int dead_below) {
    size_t k = home(d >> kBlockShift);
    for (size_t tried = 0; tried < buckets(); ++tried, k = next(k)) {
        Bucket& b = buckets_[k];
        for (int l = 0; l < kLanes; ++l) {
            // a reader stops at the first bucket not marked: one must stay so
            if ((b.diag[l] < 0 || b.pos[l] < dead_below) && spills_ < buckets()) {
                b.diag[l] = d;
                return k * kLanes + static_cast<size_t>(l);
            }
        }
        if (!spill_[k]) {
            spill_[k] = 1;
            ++spills_;
        }
    }
    return kNone;
}

void LiveDiags::rebuild(int dead_below) {
    Bucket* const old = buckets_;
    uint32_t* const old_tuples = tuples_;
    uint8_t* const old_spill = spill_;
    const size_t old_n = buckets();
    size_t live = 0;
    for (size_t k = 0; k < old_n; ++k)
        for (int l = 0; l < kLanes; ++l) live += old[k].diag[l] >= 0 && old[k].pos[l] >= dead_below;
    // a quarter full (the tightest: three quarters), and smaller only when a
    // sixteenth would do, so that the size settles
    const size_t room = tightest_ ? 3 : 1;
    int log = tightest_ ? 0 : kMinLogBuckets;
    while (4 * (live + 1) > room * (size_t{kLanes} << log)) ++log;
    if (!tightest_ && log < log_buckets() && 16 * (live + 1) > (size_t{kLanes} << log_buckets())) log = log_buckets();
    for (;;) {
        make(log);
        bool placed = true;
        for (size_t k = 0; k < old_n && placed; ++k) {
            for (int l = 0; l < kLanes && placed; ++l) {
                const int d = old[k].diag[l];
                if (d < 0 || old[k].pos[l] < dead_below) continue;
                const size_t i = place(d, dead_below);
                placed = i != kNone;
                if (!placed) break;
                buckets_[i / kLanes].pos[i % kLanes] = old[k].pos[l];
                tuples_[i] = old_tuples[k * kLanes + static_cast<size_t>(l)];
            }
        }
        if (placed) break;
        // the marks took every bucket: twice as many
        std::free(buckets_);
        std::free(tuples_);
        std::free(spill_);
        ++log;
    }
    spills_made_ = spills_;
    std::free(old);
    std::free(old_tuples);
    std::free(old_spill);
}
