// Alignment records (MAs) and their lists built by hand, for the tests that feed
// records to a pass without running a search first.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/strand_counters.h"
#include "records/records.h"

// A gap-free segment: first-sequence start, second-sequence start, length.
struct Seg {
    int start1, start2, size;
};

// What a hand-built record holds; whatever is left out is 0. The first eight
// fields come in this order so that short tables can list them positionally.
struct ma_spec {
    int left1 = 0, left2 = 0, right1 = 0, right2 = 0;
    int score = 0;
    int chunk2 = 0;
    int chunk1 = 0;
    int reverse = 0;
    std::vector<Seg> segs = {};  // its tuples, on their true diagonals, in order
    // the statistics a measured record holds
    int transitions = 0, transversions = 0, gaps = 0;
    int insert_bases1 = 0, insert_bases2 = 0, inserts1 = 0, inserts2 = 0;
    int triplet[3] = {0, 0, 0};
    int triplet2[3] = {0, 0, 0};
    float entropy = 0.0f, mutual_information = 0.0f;
};

// The record `s` describes; release with release_MA.
inline MA* make_ma(const ma_spec& s) {
    auto* m = static_cast<MA*>(std::calloc(1, sizeof(MA)));
    m->left1 = s.left1;
    m->left2 = s.left2;
    m->right1 = s.right1;
    m->right2 = s.right2;
    m->score = s.score;
    m->chunk1 = s.chunk1;
    m->chunk2 = s.chunk2;
    m->reverse = static_cast<uint8_t>(s.reverse);
    m->transitions = s.transitions;
    m->transversions = s.transversions;
    m->gaps = s.gaps;
    m->insert_bases1 = s.insert_bases1;
    m->insert_bases2 = s.insert_bases2;
    m->inserts1 = s.inserts1;
    m->inserts2 = s.inserts2;
    for (int i = 0; i < 3; ++i) {
        m->triplet_mutations[i] = s.triplet[i];
        m->triplet_mutations2[i] = s.triplet2[i];
    }
    m->entropy = s.entropy;
    m->mutual_information = s.mutual_information;
    tuple** link = &m->tuples;
    for (const Seg& g : s.segs) {
        *link = CreateTuple(g.start2 + g.size, g.start2 - g.start1, g.size);
        link = &(*link)->next;
    }
    return m;
}

// A record with the given ends and segments and nothing else.
inline MA* make_ma(int left1, int left2, int right1, int right2, const std::vector<Seg>& segs) {
    return make_ma(ma_spec{left1, left2, right1, right2, 0, 0, 0, 0, segs});
}

// A record with one tuple ending at its end on its end diagonal (equal lengths
// make it cover the record), tagged with `id` in its transitions field, which
// neither grouping nor sorting reads.
inline MA* tagged_ma(ma_spec s, int id) {
    const int size = s.right2 - s.left2;
    s.segs = {{s.right1 - size, s.left2, size}};
    s.transitions = id;
    return make_ma(s);
}

inline void append_ma(MA*& head, MA*& tail, MA* m) {
    if (!head)
        head = m;
    else
        tail->next = m;
    tail = m;
}

// A strand's list and counters, as the grouping and sorting passes see them.
struct Strand : StrandAlignments, StrandCounters {};

// The strand list of `specs`, ids 1, 2, ... in list order.
inline void fill_strand(StrandAlignments& f, const std::vector<ma_spec>& specs) {
    int id = 1;
    for (const ma_spec& s : specs) append_ma(f.ma_head, f.ma_tail, tagged_ma(s, id++));
}

// The ids of a list of tagged records, in list order.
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
