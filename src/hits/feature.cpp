#include "hits/feature.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "base/compute_slots.h"
#include "base/directtable.h"
#include "base/messages.h"
#include "base/work_pool.h"
#include "hits/work_stock.h"

feature* InitFeature(const RunRecord& run) {
    feature* f = new (std::nothrow) feature();
    if (!f) alloc_error("feature", "InitFeature");
    f->run = &run;
    initialise_aligment(kWorkBufferInts, f);
    f->trinuc_pairs = int_directtable(64, 64);
    return f;
}

void release_feature(feature* f) {
    if (!f) return;
    // a search that ended on an error may release a record whose threads still run
    if (f->thread.joinable()) join_without_slot(f->thread);
    if (f->subthread.joinable()) join_without_slot(f->subthread);
    adopt_record_cache(f->recycled);  // what a stopped chain job released and no scan adopted
    for (MA* m = f->ma_head; m;) {
        MA* n = m->next;
        release_MA(m);
        m = n;
    }
    std::free(f->buffer01);
    free_directtable(f->trinuc_pairs);
    delete f;
}

feature* InitQueryRecord(const RunRecord& run) {
    feature* f = new (std::nothrow) feature();
    if (!f) alloc_error("feature", "InitFeature");
    f->run = &run;
    return f;
}

// The buffers come from the run's stock (no thread-local state: a thread-local
// object with a destructor can fail to register under a memory limit and abort).
WorkingOn::WorkingOn(feature* f) : f_(f), outer_(set_message_capture(f->messages)) { f->run->stock->lend_buffers(f); }

WorkingOn::~WorkingOn() {
    f_->run->stock->take_buffers(f_);
    set_message_capture(outer_);
}

namespace {

// Records lo .. hi - 1 in turn on one set of buffers, lent to the first and
// handed on: the stock's lock, which every thread of the run shares, is taken
// once a range and not once a record.
void work_on_range(const std::vector<feature*>& records, size_t lo, size_t hi,
                   const std::function<void(size_t)>& work) {
    if (lo >= hi) return;
    feature* const lender = records[lo];
    WorkingOn on(lender);
    for (size_t i = lo; i < hi; ++i) {
        struct Borrowed {
            feature* f;
            feature* lender;
            Borrowed(feature* r, feature* l) : f(r), lender(l) {
                if (f != lender) {
                    f->buffer01 = lender->buffer01;
                    f->trinuc_pairs = lender->trinuc_pairs;
                }
                set_message_capture(f->messages);
            }
            ~Borrowed() {
                if (f == lender) return;
                f->buffer01 = nullptr;
                f->trinuc_pairs = nullptr;
            }
        } borrowed(records[i], lender);
        work(i);
    }
}

}  // namespace

void work_on_records(const std::vector<feature*>& records, const std::function<void(size_t)>& work) {
    WorkPool* pool = work_pool();
    const size_t n = records.size();
    if (!pool || n < 2) {
        work_on_range(records, 0, n, work);
        return;
    }
    // a few parts a thread, so that records of uneven work even out
    const int parts = static_cast<int>(std::min<size_t>(n, static_cast<size_t>(4 * (pool->workers() + 1))));
    pool->run(parts, [&](int part) {
        const size_t lo = n * static_cast<size_t>(part) / static_cast<size_t>(parts);
        const size_t hi = n * static_cast<size_t>(part + 1) / static_cast<size_t>(parts);
        work_on_range(records, lo, hi, work);
    });
}
