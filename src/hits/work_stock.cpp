/*
 * Keeps spare strand records, work buffers and diagonal rings in three lists, and makes a new one
 * when a list has nothing that fits. One mutex guards the lists and is held just while they
 * change; making and releasing objects happens outside it. The destructor frees what is in the
 * lists, so anything still on loan by then is not released here.
 */
#include "hits/work_stock.h"

#include <cstdlib>
#include <utility>

#include "align/work_buffer.h"
#include "base/directtable.h"
#include "hits/feature.h"

WorkStock::~WorkStock() {
    for (feature* w : records_) release_feature(w);
    for (const Buffers& b : buffers_) {
        std::free(b.buffer01);
        free_directtable(b.trinuc_pairs);
    }
    for (DiagRing& r : rings_) r.release();
}

DiagRing WorkStock::borrow_ring(int64_t reach) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!rings_.empty() && rings_.back().reach() == reach) {
            const DiagRing r = rings_.back();
            rings_.pop_back();
            return r;
        }
    }
    DiagRing r;
    r.allocate(reach);
    return r;
}

void WorkStock::give_back_ring(DiagRing ring) {
    std::vector<DiagRing> stale;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Spares all share one reach, which is why borrow_ring need look at the last one alone.
        // With rings of reach 100 in stock, giving back one of 200 leaves just that one.
        if (!rings_.empty() && rings_.back().reach() != ring.reach()) stale.swap(rings_);
        rings_.push_back(ring);
    }
    for (DiagRing& r : stale) r.release();
}

feature* WorkStock::borrow_record(const RunRecord& run) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!records_.empty()) {
            // A spare comes back as it was left; `run` serves new records alone.
            feature* w = records_.back();
            records_.pop_back();
            return w;
        }
    }
    return InitFeature(run);
}

void WorkStock::give_back(feature* record) {
    std::lock_guard<std::mutex> guard(lock_);
    records_.push_back(record);
}

void WorkStock::lend_buffers(feature* record) {
    Buffers b{nullptr, nullptr, {}};
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!buffers_.empty()) {
            b = std::move(buffers_.back());
            buffers_.pop_back();
        }
    }
    // Null here means no spare was found.
    if (!b.buffer01) {
        WorkBuffer w;
        initialise_aligment(kWorkBufferInts, &w);
        b.buffer01 = w.buffer01;
        b.trinuc_pairs = int_directtable(64, 64);
    }
    record->buffer01 = b.buffer01;
    record->trinuc_pairs = b.trinuc_pairs;
    record->region_scratch = std::move(b.region_scratch);
}

void WorkStock::take_buffers(feature* record) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        buffers_.push_back(Buffers{record->buffer01, record->trinuc_pairs, std::move(record->region_scratch)});
    }
    // Another thread may already have borrowed these buffers, so the record must drop its
    // pointers.
    record->buffer01 = nullptr;
    record->trinuc_pairs = nullptr;
}
