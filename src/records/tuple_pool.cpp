/*
 * Hands tuple storage to threads in bulk, as ranges of fresh numbers backed by slabs or as lists
 * of released tuples. Finishing threads give both back through return_tuples, and later callers
 * draw on these leftovers under one lock. A new slab is made only when no returned range is left.
 */
#include "records/tuple_pool.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "base/messages.h"

namespace {

std::atomic<size_t> g_slabs_made{0};

// What finished threads left: ranges of fresh numbers and released tuples.
struct Returned {
    std::mutex lock;
    std::vector<TupleRange> ranges;
    tuple* first = nullptr;
    tuple* last = nullptr;
    std::atomic<bool> any_tuple{false};  // first != nullptr, readable without the lock
};
Returned& returned() {
    static Returned* r = new Returned;  // outlives every thread's exit
    return *r;
}

}  // namespace

TupleRange take_tuple_range() {
    {
        // The lock is dropped before a slab is made, so malloc runs outside it.
        Returned& r = returned();
        std::lock_guard<std::mutex> hold(r.lock);
        if (!r.ranges.empty()) {
            TupleRange t = r.ranges.back();
            r.ranges.pop_back();
            return t;
        }
    }
    const size_t s = g_slabs_made.fetch_add(1, std::memory_order_relaxed);
    if (s >= kTupleSlabs) alloc_error("tuple slab", "CreateTuple");
    auto* slab = static_cast<tuple*>(std::malloc(sizeof(tuple) << kTupleSlabShift));
    if (!slab) alloc_error("tuple slab", "CreateTuple");
    // Slab 3 starts at 3 << 14 = 49152 and ends at 65536; for the last slab that end would wrap to
    // 0.
    const uint32_t first = static_cast<uint32_t>(s) << kTupleSlabShift;
    tuple_slabs[s] = slab;
    // the last slab's last number is kNoTuple's
    const uint32_t end = s + 1 == kTupleSlabs ? kNoTuple : first + kTupleSlabMask + 1;
    return TupleRange{first, end};
}

void return_tuples(TupleRange t, tuple* first, tuple* last) {
    if (t.next == t.end && !first) return;
    Returned& r = returned();
    std::lock_guard<std::mutex> hold(r.lock);
    if (t.next != t.end) r.ranges.push_back(t);
    if (first) {
        // The new list goes in front, so r.last changes only when the pool was empty.
        last->next = r.first;
        if (!r.first) r.last = last;
        r.first = first;
        r.any_tuple.store(true, std::memory_order_relaxed);
    }
}

bool tuples_returned() { return returned().any_tuple.load(std::memory_order_relaxed); }

tuple* take_returned_tuples(tuple** last, int64_t most, int64_t& taken) {
    Returned& r = returned();
    std::lock_guard<std::mutex> hold(r.lock);
    tuple* f = r.first;
    taken = 0;
    if (!f) return nullptr;
    tuple* l = f;
    // With most = 3 and five waiting, l stops at the third and two stay; one is taken even when
    // most is below 1.
    for (taken = 1; taken < most && l->next; ++taken) l = l->next;
    r.first = l->next;
    if (!r.first) {
        r.last = nullptr;
        r.any_tuple.store(false, std::memory_order_relaxed);
    }
    l->next = nullptr;
    *last = l;
    return f;
}
