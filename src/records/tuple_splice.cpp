#include "records/tuple_splice.h"

#include <algorithm>
#include <cstdint>

#include "records/records.h"

namespace {

// Larger gaps than this area make the realignment between two tuples too costly.
constexpr int64_t kNoCandidate = 524288;

int64_t end1_of(const tuple* t) { return static_cast<int64_t>(t->right2) - t->diag; }

bool starts_after(const tuple* e, const tuple* d) { return end1_of(e) >= end1_of(d) && e->right2 >= d->right2; }

// Moves e's start right until it begins after d on both sequences.
void shorten_against(tuple* e, const tuple* d) {
    int64_t b1 = end1_of(e) - end1_of(d);
    int64_t b2 = static_cast<int64_t>(e->right2) - d->right2;
    int64_t size = std::min<int64_t>({e->size, b1, b2});
    e->size = static_cast<int>(size);
}

// Gap area between two tuples, saturated: only areas below kNoCandidate matter.
int64_t gap_area(int64_t x, int64_t y) {
    if (x >= kNoCandidate || y >= kNoCandidate) return kNoCandidate;
    return x * y;
}

void release_until(tuple* t, const tuple* stop) {
    while (t && t != stop) {
        tuple* n = t->next;
        release_tuple(t);
        t = n;
    }
}

}  // namespace

bool splice_tuple_chains(MA* n, MA* f) {
    tuple* o = n->tuples;
    tuple* first = f->tuples;
    if (!o || !first) return false;
    tuple* d = nullptr;
    tuple* e = nullptr;
    if (starts_after(first, o)) {
        while (o->next && end1_of(o->next) <= end1_of(first) && o->next->right2 <= first->right2) o = o->next;
        // A pair (op, cur) becomes the candidate when the tuples touch or overlap on
        // a sequence, or when the gap area between them is smaller than the best so
        // far; the first pair, (o, first), is weighed like every later one.
        int64_t w = kNoCandidate;
        auto consider = [&](tuple* op, tuple* cur) {
            int64_t b1 = end1_of(cur) - end1_of(op);
            int64_t b2 = static_cast<int64_t>(cur->right2) - op->right2;
            if (b1 < 0 || b2 < 0) return;
            int64_t area = 0;
            if (b1 - cur->size > 0 && b2 - cur->size > 0) {
                area = gap_area(b1 - cur->size, b2 - cur->size);
                if (area >= w) return;
            }
            d = op;
            e = cur;
            w = area;
        };
        consider(o, first);
        tuple* cur = first;
        for (tuple* op = o; op; op = op->next) {
            while (cur && (end1_of(cur) < end1_of(op) || cur->right2 < op->right2)) cur = cur->next;
            if (!cur) break;
            consider(op, cur);
        }
    } else {
        d = o;
        for (e = first; e && !starts_after(e, o); e = e->next) {
        }
    }
    if (!d || !e) return false;
    shorten_against(e, d);
    tuple* dropped = d->next;
    d->next = e;
    release_until(dropped, nullptr);
    release_until(first, e);
    f->tuples = nullptr;
    return true;
}
