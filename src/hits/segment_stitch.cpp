#include "hits/segment_stitch.h"

#include "hits/feature.h"

namespace {

// Records a ↦ b in `map`, and b ↦ a in `back`; false when either already maps elsewhere.
bool pair_up(std::unordered_map<const tuple*, tuple*>& map, std::unordered_map<const tuple*, const tuple*>& back,
             const tuple* a, tuple* b) {
    const auto [it, fresh] = map.emplace(a, b);
    if (!fresh && it->second != b) return false;
    const auto [jt, fresh_back] = back.emplace(b, a);
    return fresh_back || jt->second == a;
}

// The tuple of the joined result that the previous segment's `y` is: one of its
// warm-up stands for the one it was mapped to (null when it was never mapped).
tuple* resolve(const SegmentScan& prev, const std::unordered_map<const tuple*, tuple*>& map, tuple* y) {
    if (!prev.warm.count(y)) return y;
    const auto it = map.find(y);
    return it == map.end() ? nullptr : it->second;
}

// One live tuple of a chain's suffix.
struct Live {
    tuple* t;
    int diag, right2;
};

}  // namespace

bool check_boundary(const SegmentScan& prev, SegmentScan& cur) {
    if (prev.at_end.size() != cur.at_begin.size()) return false;
    const int live = first_live_end(cur.begin);
    std::unordered_map<const tuple*, const tuple*> back, back_ends;
    std::vector<Live> mine, theirs;
    for (size_t i = 0; i < cur.at_begin.size(); ++i) {
        const RingSlot& a = prev.at_end[i];
        const RingSlot& b = cur.at_begin[i];
        if (a.slot != b.slot || a.x != b.x || !a.t != !b.t) return false;
        if (!b.t) continue;
        // the warm-up's chain from the slot's tuple, as it stood at the boundary
        mine.clear();
        tuple* w = b.t;
        for (;;) {
            const auto it = cur.warm.find(w);
            if (it == cur.warm.end()) return false;
            if (it->second.right2 >= live) mine.push_back({w, w->diag, it->second.right2});
            if (it->second.last) break;
            w = w->next;
        }
        theirs.clear();
        tuple* y = a.t;
        for (;; y = y->next) {
            if (y->right2 >= live) theirs.push_back({y, y->diag, y->right2});
            if (!y->next) break;
        }
        if (mine.size() != theirs.size()) return false;
        for (size_t k = 0; k < mine.size(); ++k) {
            if (mine[k].diag != theirs[k].diag || mine[k].right2 != theirs[k].right2) return false;
            tuple* t = resolve(prev, prev.alias, theirs[k].t);
            if (!t || !pair_up(cur.alias, back, mine[k].t, t)) return false;
        }
        tuple* end = resolve(prev, prev.ends, y);
        if (!end || !pair_up(cur.ends, back_ends, w, end)) return false;
    }
    // what the segment did to its warm-up's tuples must all be accounted for
    for (const auto& [t, was] : cur.warm) {
        if (!cur.alias.count(t) && (t->right2 != was.right2 || t->size != was.size)) return false;
        if (was.last && t->next && !cur.ends.count(t)) return false;
    }
    return true;
}

void join_segment(feature* f, SegmentScan& cur, std::vector<std::pair<int, TupleList*>>& launches) {
    cur.joined = true;
    if (cur.record == f) {
        launches.insert(launches.end(), cur.launches.begin(), cur.launches.end());
        return;
    }
    for (const auto& [w, t] : cur.alias) {
        t->right2 = w->right2;
        t->size += w->size - cur.warm.at(w).size;
    }
    // the warm-up's chain keeps its link to what was appended until it is released
    for (const auto& [w, end] : cur.ends)
        if (w->next) end->next = w->next;
    TupleList* tail = f->tl_tail.load(std::memory_order_relaxed);
    // a launch before the segment's first chain sees the chains before it
    for (const auto& [p, node] : cur.launches) launches.emplace_back(p, node == cur.warm_tail ? tail : node);
    if (TupleList* first = cur.warm_tail->next) {
        cur.warm_tail->next = nullptr;
        tail->next = first;
        f->tl_tail.store(cur.record->tl_tail.load(std::memory_order_relaxed), std::memory_order_relaxed);
        cur.record->tl_tail.store(cur.warm_tail, std::memory_order_relaxed);
    }
}

void release_segment(SegmentScan& seg, const feature* f) {
    seg.held.release();
    if (!seg.record || seg.record == f) return;
    // a joined segment's appended tuples are the joined chains'; an unjoined
    // segment's new chains are still its own
    if (seg.joined)
        for (const auto& [w, end] : seg.ends) const_cast<tuple*>(w)->next = nullptr;
    release_tuple_list(seg.record->tl_head);
    seg.record->tl_head = nullptr;
    seg.record->tl_tail.store(nullptr, std::memory_order_relaxed);
    release_feature(seg.record);
    seg.record = nullptr;
}

bool joined_slots(const SegmentScan& seg, std::vector<RingSlot>& slots) {
    slots = seg.at_end;
    for (RingSlot& s : slots) {
        if (!s.t) continue;
        s.t = resolve(seg, seg.alias, s.t);
        if (!s.t) return false;
    }
    return true;
}

void drop_chains(feature* f) {
    release_tuple_list(f->tl_head->next);
    f->tl_head->next = nullptr;
    f->tl_tail.store(f->tl_head, std::memory_order_relaxed);
}

int64_t count_tuples(const feature* f) {
    int64_t n = 0;
    for (const TupleList* node = f->tl_head; node; node = node->next) n += tuple_count(node->tuples);
    return n;
}
