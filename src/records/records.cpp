#include "records/records.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "base/messages.h"
#include "records/tuple_pool.h"

namespace {

// An 8-byte pointer and four 4-byte fields leave no padding; a build with 4-byte pointers stops
// here.
static_assert(sizeof(tuple) == 24, "a tuple fills its 24 bytes");

// A thread takes this many released tuples from the pool at a time and keeps at
// most about twice as many; beyond, they go back to the pool. A thread that
// releases more than it creates (a worker of the process-wide pool aligning the
// chains of scans run elsewhere) would otherwise hold the tuples of every search,
// while the scans of the next ones, new threads, found none returned and took
// new slabs.
constexpr int64_t kKeptTuples = int64_t{1} << 12;

// The records a thread takes at once from what others left, and the most a
// share gives each part: enough for a segment's scan to draw on without the
// lock, few enough that sharing never walks everything ever released.
constexpr int64_t kTakenAtOnce = int64_t{1} << 16;
constexpr int64_t kSharedPerPart = int64_t{1} << 16;

// Nodes a share left over, for the threads that run out (as the tuple pool's
// returned list is for tuples): malloc'd again they would each thread's heap grow.
class SpareNodes {
public:
    void put(TupleList* first, TupleList* last) {
        std::lock_guard<std::mutex> hold(lock_);
        last->next = first_;
        first_ = first;
    }
    // at most `most` of them, as a list (nullptr when none); *last gets its last node
    TupleList* take(int64_t most, TupleList** last) {
        std::lock_guard<std::mutex> hold(lock_);
        TupleList* f = first_;
        if (!f) return nullptr;
        TupleList* l = f;
        for (int64_t k = 1; k < most && l->next; ++k) l = l->next;
        first_ = l->next;
        l->next = nullptr;
        *last = l;
        return f;
    }

private:
    std::mutex lock_;
    TupleList* first_ = nullptr;
};

SpareNodes& spare_nodes() {
    static SpareNodes* s = new SpareNodes;  // outlives every thread's exit
    return *s;
}

struct ThreadCache {
    RecordCache c;
    TupleRange fresh;  // tuples of the pool this thread has not handed out yet
    int64_t kept = 0;  // about how many tuples c holds
    // the pool keeps its tuples: those of this thread go to the threads to come
    void give_back() {
        return_tuples(fresh, c.tuples, c.last_tuple);
        fresh = TupleRange();
        for (TupleList* l = c.nodes; l;) {
            TupleList* n = l->next;
            std::free(l);
            l = n;
        }
        c = RecordCache();
        kept = 0;
    }
    ~ThreadCache() { give_back(); }
};
thread_local ThreadCache t_cache;

void recycle(tuple* t) {
    t->next = t_cache.c.tuples;
    if (!t_cache.c.tuples) t_cache.c.last_tuple = t;
    t_cache.c.tuples = t;
    // twice what a take brings: a thread that takes some and releases a few never
    // sends them straight back
    if (++t_cache.kept > 2 * kKeptTuples) {
        return_tuples(TupleRange(), t_cache.c.tuples, t_cache.c.last_tuple);
        t_cache.c.tuples = t_cache.c.last_tuple = nullptr;
        t_cache.kept = 0;
    }
}

void recycle(TupleList* l) {
    l->next = t_cache.c.nodes;
    if (!t_cache.c.nodes) t_cache.c.last_node = l;
    t_cache.c.nodes = l;
}

}  // namespace

RecordCache take_record_cache() {
    RecordCache c = t_cache.c;
    t_cache.c = RecordCache();
    t_cache.kept = 0;
    return c;
}

void return_record_cache() { t_cache.give_back(); }

void adopt_record_cache(RecordCache c) {
    RecordCache& mine = t_cache.c;
    if (c.tuples) {
        // Joining through the tail avoids walking either list. The adopted records go in front, so
        // the old tail stays valid unless this list was empty.
        c.last_tuple->next = mine.tuples;
        if (!mine.tuples) mine.last_tuple = c.last_tuple;
        mine.tuples = c.tuples;
    }
    if (c.nodes) {
        c.last_node->next = mine.nodes;
        if (!mine.nodes) mine.last_node = c.last_node;
        mine.nodes = c.nodes;
    }
}

namespace {

// A tuple when this thread has none released: one another thread gave back,
// else a fresh one of its range, else one of a new range.
tuple* new_tuple() {
    if (tuples_returned()) {
        tuple* last = nullptr;
        int64_t taken = 0;
        if (tuple* r = take_returned_tuples(&last, kKeptTuples, taken)) {
            t_cache.c.tuples = r->next;
            t_cache.c.last_tuple = r->next ? last : nullptr;
            t_cache.kept = taken - 1;
            return r;
        }
    }
    TupleRange& fresh = t_cache.fresh;
    if (fresh.next == fresh.end) fresh = take_tuple_range();
    const uint32_t number = fresh.next++;
    tuple* t = tuple_at(number);
    t->number = number;
    return t;
}

// Cuts the first records of the list from `first` (linked by `next`), at most
// `most` a part, into `parts` runs of about the same size: heads and tails. Returns
// the records left over.
template <typename Record>
Record* share_list(Record* first, int parts, int64_t most, std::vector<RecordCache>& out, Record* RecordCache::*head,
                   Record* RecordCache::*tail) {
    const int64_t bound = most * parts;
    int64_t n = 0;
    for (Record* r = first; r && n < bound; r = r->next) ++n;
    Record* r = first;
    for (int i = 0; i < parts && r; ++i) {
        const int64_t size = n * (i + 1) / parts - n * i / parts;
        if (size == 0) continue;
        out[static_cast<size_t>(i)].*head = r;
        for (int64_t k = 1; k < size; ++k) r = r->next;
        Record* next = r->next;
        out[static_cast<size_t>(i)].*tail = r;
        r->next = nullptr;
        r = next;
    }
    return r;
}

}  // namespace

std::vector<RecordCache> share_record_cache(RecordCache c, int parts) {
    std::vector<RecordCache> out(static_cast<size_t>(parts > 0 ? parts : 1));
    const int n = static_cast<int>(out.size());
    if (tuple* rest = share_list(c.tuples, n, kSharedPerPart, out, &RecordCache::tuples, &RecordCache::last_tuple))
        return_tuples(TupleRange{}, rest, c.last_tuple);
    if (TupleList* rest = share_list(c.nodes, n, kSharedPerPart, out, &RecordCache::nodes, &RecordCache::last_node))
        spare_nodes().put(rest, c.last_node);
    return out;
}

tuple* CreateTuple(int right2, int diag, int size) {
    tuple* t = t_cache.c.tuples;
    if (t) {
        t_cache.c.tuples = t->next;
        if (t_cache.kept > 0) --t_cache.kept;
    } else {
        t = new_tuple();
    }
    t->next = nullptr;
    t->right2 = right2;
    t->diag = diag;
    t->size = size;
    return t;
}

TupleList* CreateTupleList() {
    TupleList* tl = t_cache.c.nodes;
    if (!tl) {
        TupleList* last = nullptr;
        if ((tl = spare_nodes().take(kTakenAtOnce, &last)) != nullptr) {
            t_cache.c.nodes = tl;
            t_cache.c.last_node = last;
        }
    }
    if (tl)
        t_cache.c.nodes = tl->next;
    else
        tl = static_cast<TupleList*>(std::malloc(sizeof(TupleList)));
    if (!tl) alloc_error("tl", "CreateTupleList");
    tl->next = nullptr;
    tl->tuples = nullptr;
    return tl;
}

static void detach(TupleList* tl, tuple* prev_tuple, tuple** last_link) {
    // last_link is the address of the next field in the run's last tuple. What follows must be
    // read before that field is cleared to end the run. Without a prev_tuple the run began the
    // chain, so the chain's head moves instead.
    tuple* v = *last_link;
    if (prev_tuple)
        prev_tuple->next = v;
    else
        tl->tuples = v;
    *last_link = nullptr;
}

MA* CreateMA(int left1, int left2, int right1, int right2, TupleList* tl, tuple* prev_tuple, tuple* first_tuple,
             tuple** last_link, int score, StrandAlignments* f) {
    auto* ma = static_cast<MA*>(std::calloc(1, sizeof(MA)));
    if (!ma) alloc_error("ma", "CreateMA");
    ma->next = nullptr;
    ma->left1 = left1;
    ma->left2 = left2;
    ma->right1 = right1;
    ma->right2 = right2;
    ma->score = score;
    detach(tl, prev_tuple, last_link);
    ma->tuples = first_tuple;
    ma->reverse = static_cast<uint8_t>(f->reverse);
    ma->chunk2 = f->chunk2;
    ma->chunk1 = f->chunk1;
    for (tuple* t = first_tuple; t; t = t->next) t->diag -= f->diag_offset;
    append_MA(f, ma);
    return ma;
}

void append_MA(StrandAlignments* f, MA* ma) {
    ma->next = nullptr;
    if (f->ma_head)
        f->ma_tail->next = ma;
    else
        f->ma_head = ma;
    f->ma_tail = ma;
}

void cut_tuples(TupleList* tl, tuple* prev_tuple, tuple* first_tuple, tuple** last_link) {
    // Saved first because last_link points into a tuple released below, and recycling overwrites
    // its next field.
    tuple* stop = *last_link;
    if (prev_tuple)
        prev_tuple->next = stop;
    else
        tl->tuples = stop;
    for (tuple* t = first_tuple; t && t != stop;) {
        tuple* n = t->next;
        recycle(t);
        t = n;
    }
}

TupleList* remove_chain(TupleList* cursor, TupleList* pred, TupleList** tail) {
    // pred becomes the tail, so it must be a real node: the first node of a list cannot be removed
    // this way.
    if (*tail == cursor) *tail = pred;
    release_tuples(cursor->tuples);
    // Has to come before recycling, which reuses cursor->next for the free list.
    pred->next = cursor->next;
    recycle(cursor);
    return pred->next;
}

TupleList* unlink_chain(TupleList* cursor, TupleList* pred, TupleList** tail) {
    if (*tail == cursor) *tail = pred;
    pred->next = cursor->next;
    cursor->next = nullptr;
    return pred->next;
}

void release_chain(TupleList* node) {
    release_tuples(node->tuples);
    recycle(node);
}

void release_tuple(tuple* t) { recycle(t); }

void release_tuples(tuple* t) {
    while (t) {
        // Recycling redirects t->next to the free list, so the successor is read beforehand.
        tuple* n = t->next;
        recycle(t);
        t = n;
    }
}

int64_t tuple_count(const tuple* t) {
    int64_t n = 0;
    for (; t; t = t->next) ++n;
    return n;
}

void release_MA(MA* ma) {
    if (!ma) return;
    // The tuples go to this thread's cache, while the record itself goes back to the heap.
    release_tuples(ma->tuples);
    std::free(ma);
}

void release_tuple_list(TupleList* head) {
    while (head) {
        TupleList* n = head->next;
        release_tuples(head->tuples);
        recycle(head);
        head = n;
    }
}

std::string tuple_form(const tuple* t) {
    // With right2 50, diag 10 and size 12 the pairs are (28,40) on the first sequence and (38,50)
    // on the second.
    return strprintf("\t tuple : [(%9ld,%9ld),(%9ld,%9ld)] \t diag : %9ld \t size : %9ld \n",
                     static_cast<long>(t->right2 - t->diag - t->size), static_cast<long>(t->right2 - t->diag),
                     static_cast<long>(t->right2 - t->size), static_cast<long>(t->right2), static_cast<long>(t->diag),
                     static_cast<long>(t->size));
}

void display_tuple_form(FILE* out, const tuple* t) { emit(out, tuple_form(t)); }
