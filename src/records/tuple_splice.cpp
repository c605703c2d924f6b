#include "records/tuple_splice.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "records/records.h"

namespace {

// Larger gaps than this area make the realignment between two tuples too costly.
constexpr int64_t kNoCandidate = 524288;

int64_t end1_of(const tuple* t) { return static_cast<int64_t>(t->right2) - t->diag; }

bool starts_after(const tuple* e, const tuple* d) {
    return end1_of(e) >= end1_of(d) && e->right2 >= d->right2;
}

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
        std::free(t);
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
        int64_t w;
        int64_t b1 = end1_of(first) - end1_of(o);
        int64_t b2 = static_cast<int64_t>(first->right2) - o->right2;
        if (b1 < 0 || b2 < 0) {
            w = kNoCandidate;
        } else if (b1 - first->size <= 0 || b2 - first->size <= 0) {
            d = o;
            e = first;
            w = 0;
        } else {
            int64_t area = gap_area(b1 - first->size, b2 - first->size);
            if (area < kNoCandidate) {
                d = o;
                e = first;
                w = area;
            } else {
                w = kNoCandidate;
            }
        }
        tuple* cur = first;
        for (tuple* op = o; op; op = op->next) {
            while (cur && (end1_of(cur) < end1_of(op) || cur->right2 < op->right2)) cur = cur->next;
            if (!cur) break;
            b1 = end1_of(cur) - end1_of(op);
            b2 = static_cast<int64_t>(cur->right2) - op->right2;
            if (b1 < 0 || b2 < 0) continue;
            if (b1 - cur->size <= 0 || b2 - cur->size <= 0) {
                d = op;
                e = cur;
                w = 0;
            } else {
                int64_t area = gap_area(b1 - cur->size, b2 - cur->size);
                if (area < w) {
                    d = op;
                    e = cur;
                    w = area;
                }
            }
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
