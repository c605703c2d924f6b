// Hand-built alignment lists for the grouping and sorting tests.
#pragma once

#include <cstdlib>
#include <vector>

#include "base/strand_counters.h"
#include "records/records.h"

struct ma_spec {
    int left1, left2, right1, right2;
    int score;
    int chunk2 = 0;
    int chunk1 = 0;
    int reverse = 0;
};

// An MA with one tuple covering it on its true diagonal (equal lengths), tagged
// with `id` in its transitions field, which neither grouping nor sorting reads.
inline MA* make_ma(const ma_spec& s, int id) {
    auto* m = static_cast<MA*>(std::calloc(1, sizeof(MA)));
    m->left1 = s.left1;
    m->left2 = s.left2;
    m->right1 = s.right1;
    m->right2 = s.right2;
    m->score = s.score;
    m->chunk1 = s.chunk1;
    m->chunk2 = s.chunk2;
    m->reverse = static_cast<uint8_t>(s.reverse);
    m->transitions = id;
    m->tuples = CreateTuple(s.right2, s.right2 - s.right1, s.right2 - s.left2);
    return m;
}

inline void append_ma(MA*& head, MA*& tail, MA* m) {
    if (!head)
        head = m;
    else
        tail->next = m;
    tail = m;
}

// The strand list of `specs`, ids 1, 2, ... in list order.
// A strand's list and counters, as the grouping and sorting passes see them.
struct Strand : StrandAlignments, StrandCounters {};

inline void fill_strand(StrandAlignments& f, const std::vector<ma_spec>& specs) {
    int id = 1;
    for (const ma_spec& s : specs) append_ma(f.ma_head, f.ma_tail, make_ma(s, id++));
}

inline std::vector<int> list_ids(const MA* head) {
    std::vector<int> ids;
    for (const MA* m = head; m; m = m->next) ids.push_back(m->transitions);
    return ids;
}

inline void release_list(MA*& head, MA*& tail) {
    while (head) {
        MA* n = head->next;
        release_MA(head);
        head = n;
    }
    tail = nullptr;
}
