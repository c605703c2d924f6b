// Grouping sweeps: each MA of a run (equal second-file sequence) enters a window
// along the second sequence; while in the window it is compared with the MAs that
// ended shortly before it on nearby diagonals, and the best pairs are kept in
// four-entry link tables on both sides. When an MA leaves the window it absorbs its
// best successor if that successor also prefers it, and the joined MA goes back
// into the window to be compared again.
#include "records/grouping.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "base/messages.h"
#include "base/settings.h"
#include "base/strand_counters.h"
#include "records/diag_tree.h"
#include "records/records.h"
#include "records/run_record.h"
#include "records/tuple_splice.h"
#include "records/window_records.h"
#include "sequence/seqfile.h"

namespace {

// Bounds the gap between the last tuple of one MA and the first of the next,
// which the filtering pass realigns.
constexpr int64_t kLinkArea = 131072;

struct sweep {
    StrandAlignments* f;
    StrandCounters* counters;
    int window = 0;     // of the current sweep
    int sweep_pos = 0;  // MAs ending before it have left the window
    record_list queue;
    diag_tree tree;
    int64_t gap_open;
    int64_t gap_extend;
    int64_t max_abs_cost;
    int64_t band;          // 2 * delta + 1
    int64_t limit;         // largest gap, in either sequence, that a link may bridge
    int64_t second_total;  // letters of the second file: the last sweep's end
};

int64_t iabs(int64_t v) { return v < 0 ? -v : v; }

int key_of(const MA* m) { return m->right1 - m->right2; }

// Cost of going from the end of one MA to the start of the next, gaps g1 and g2.
int64_t junction_cost(const sweep& s, int64_t g1, int64_t g2) {
    return s.gap_open + iabs(g1 - g2) * s.gap_extend - iabs(std::min(g1, g2) * s.max_abs_cost);
}

int clamp_int(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

const tuple* last_tuple(const MA* m) {
    const tuple* t = m->tuples;
    while (t && t->next) t = t->next;
    return t;
}

void release_tree_record(list_MA* r) {
    std::free(r->customer);
    std::free(r->producer);
    std::free(r);
}

// Files the tree record of an MA (queue record `q`) in the entry of its key.
// Without inherited tables the record gets two empty ones.
list_MA* add_tree_record(sweep& s, MA* x, list_MA* q, link_table* customer, link_table* producer, diag_entry*& entry) {
    bool created = false;
    entry = s.tree.insert(key_of(x), created);
    list_MA* r;
    if (created) {
        r = new_list_MA(x, q, "first", "\"new_data()\"");
        if (!customer) customer = new_link_table("first->customer", "\"new_data()\"");
        if (!producer) producer = new_link_table("first->producer", "\"new_data()\"");
        entry->records.head = entry->records.tail = r;
    } else {
        r = queue_push_and_sort_MA(entry->records, x, q);
        if (!customer) customer = new_link_table("l->customer", "\"main_regroup\"");
        if (!producer) producer = new_link_table("l->producer", "\"main_regroup\"");
    }
    r->customer = customer;
    r->producer = producer;
    r->last = last_tuple(x);
    q->tree_rec = r;
    return r;
}

void unlink_from_entry(sweep& s, diag_entry* e, list_MA* r) {
    if (r->prev)
        r->prev->next = r->next;
    else
        e->records.head = r->next;
    if (r->next)
        r->next->prev = r->prev;
    else
        e->records.tail = r->prev;
    r->next = r->prev = nullptr;
    if (!e->records.head) s.tree.remove(e);
}

// Takes a tree record out of the entry of its MA's key; the entry goes when it
// becomes empty.
void tree_q_delete(sweep& s, list_MA* r) {
    diag_entry* e = s.tree.find(key_of(r->ma));
    if (!e) {
        warning("tree_q_delete() searched element not found : data empty");
        return;
    }
    unlink_from_entry(s, e, r);
}

// Tests the MAs of one entry as predecessors of q's MA.
void test_entry(sweep& s, list_MA* q, diag_entry* e) {
    const MA* x = q->ma;
    const tuple* first = x->tuples;
    for (list_MA* r = e->records.tail; r; r = r->prev) {
        s.counters->grouping_tests++;
        const MA* y = r->ma;
        if (y == x) continue;
        int64_t g1 = static_cast<int64_t>(x->left1) - y->right1;
        int64_t g2 = static_cast<int64_t>(x->left2) - y->right2;
        if (iabs(g2) >= s.limit || iabs(g1) >= s.limit) continue;
        const tuple* last = r->last;
        if (!first || !last) continue;
        // (|diagonal shift| + band) x smallest gap must stay within kLinkArea.
        int64_t shift = iabs(static_cast<int64_t>(first->diag) - last->diag) + s.band;
        int64_t start2 = static_cast<int64_t>(first->right2) - first->size;
        int64_t start1 = start2 - first->diag;
        int64_t gap = std::min(start1 - (static_cast<int64_t>(last->right2) - last->diag), start2 - last->right2);
        if (gap > 0 && gap > kLinkArea / shift) continue;
        int64_t t = static_cast<int64_t>(x->score) + y->score + junction_cost(s, g1, g2);
        if (t <= x->score || t <= y->score) continue;
        if (table_MA_insert(r->customer, q, t, r) && !table_MA_insert(q->producer, r, t, q))
            table_MA_delete(r->customer, q);
    }
}

// Compares q's MA with the MAs of its own entry, then of the entries within its
// reach, nearest diagonal first.
void link_tests(sweep& s, list_MA* q, diag_entry* own) {
    const MA* x = q->ma;
    int64_t d0 = static_cast<int64_t>(x->left1) - x->left2;
    int64_t low = INT64_MIN;
    int64_t high = INT64_MAX;
    // Without a gap extension cost a gap of any length is as cheap as a short
    // one: every entry of the window is within reach.
    if (s.gap_extend != 0) {
        int64_t reach = static_cast<int64_t>(x->score) / -s.gap_extend + s.gap_open / s.gap_extend;
        low = d0 - reach - 1;
        high = d0 + reach + 1;
    }
    test_entry(s, q, own);
    diag_entry* left = own->prev;
    diag_entry* right = own->next;
    if (left && left->key < low) left = nullptr;
    if (right && right->key > high) right = nullptr;
    while (left || right) {
        diag_entry* e;
        if (right && (!left || right->key - d0 < d0 - left->key)) {
            e = right;
            right = right->next;
            if (right && right->key > high) right = nullptr;
        } else {
            e = left;
            left = left->prev;
            if (left && left->key < low) left = nullptr;
        }
        test_entry(s, q, e);
    }
}

// f (tree record k) is absorbed into n (old tree record s, already out of the
// tree and the queue); n goes back into the window with its new end.
void link_pair(sweep& s, list_MA* rs, list_MA* k) {
    MA* n = rs->ma;
    MA* f = k->ma;
    s.counters->align_linked++;

    tree_q_delete(s, k);
    list_MA* fq = queue_extract_MA(s.queue, k->queue_rec);
    if (fq) {
        if (fq->customer) warning("window_deleter : list_MA_pac->customer is not empty");
        std::free(fq);
    }

    int64_t g1 = static_cast<int64_t>(f->left1) - n->right1;
    int64_t g2 = static_cast<int64_t>(f->left2) - n->right2;
    n->score = clamp_int(static_cast<int64_t>(n->score) + junction_cost(s, g1, g2) + f->score);
    n->right1 = f->right1;
    n->right2 = f->right2;
    f->tuples = nullptr;

    // Links of n's old end to other successors and of f's start to other
    // predecessors no longer exist.
    for (int i = 1; i < rs->customer->count; ++i) table_MA_delete(rs->customer->rec[i]->producer, rs);
    for (int i = 1; i < k->producer->count; ++i) table_MA_delete(k->producer->rec[i]->customer, k);
    std::free(rs->customer);
    std::free(k->producer);
    rs->customer = nullptr;
    k->producer = nullptr;

    // The joined MA keeps f's successors and n's predecessors.
    list_MA* o = queue_push_and_sort_MA(s.queue, n, nullptr);
    diag_entry* entry = nullptr;
    list_MA* q = add_tree_record(s, n, o, k->customer, rs->producer, entry);
    k->customer = nullptr;
    rs->producer = nullptr;
    // A link from f's end back to n's old end would become a self link.
    table_MA_delete(q->customer, rs);
    // Predecessors of n's old end end before it and have normally retired
    // already; any left are tested again from q by link_tests below.
    for (int i = 0; i < q->producer->count; ++i)
        if (q->producer->rec[i] != k) table_MA_delete(q->producer->rec[i]->customer, rs);
    q->producer->count = 0;

    list_MA* successors[4];
    int count = q->customer->count;
    std::copy(q->customer->rec, q->customer->rec + count, successors);
    for (int i = 0; i < count; ++i) {
        list_MA* r = successors[i];
        table_MA_delete(r->producer, k);
        // Links stay symmetric: a successor that refuses q is no longer q's.
        if (!table_MA_insert(r->producer, q, n->score, r)) table_MA_delete(q->customer, r);
    }

    link_tests(s, q, entry);
    std::free(rs);
    std::free(k);
}

// Retires every MA of the window that ends before position a.
void window_deleter(sweep& s, int64_t a) {
    while (s.queue.head && s.queue.head->ma->right2 < a) {
        list_MA* qrec = s.queue.head;
        list_MA* rs = qrec->tree_rec;
        if (rs)
            tree_q_delete(s, rs);
        else
            warning("window_deleter : missing list_MA_left in T ");
        queue_extract_MA(s.queue, qrec);
        std::free(qrec);
        if (!rs) continue;

        bool linked = false;
        while (rs->customer->count > 0) {
            list_MA* k = rs->customer->rec[0];
            if (k->producer->count == 0 || k->producer->rec[0] != rs) {
                // Its best successor prefers another predecessor: no link.
                for (int i = 0; i < rs->customer->count; ++i) table_MA_delete(rs->customer->rec[i]->producer, rs);
                break;
            }
            if (splice_tuple_chains(rs->ma, k->ma)) {
                link_pair(s, rs, k);
                linked = true;
                break;
            }
            table_MA_delete(rs->customer, k);
            table_MA_delete(k->producer, rs);
        }
        if (linked) continue;
        // Predecessors still in the window must not keep a link to a released record.
        for (int i = 0; i < rs->producer->count; ++i) table_MA_delete(rs->producer->rec[i]->customer, rs);
        release_tree_record(rs);
    }
}

void clear_tree(sweep& s) {
    while (!s.tree.empty()) {
        diag_entry* e = s.tree.root();
        list_MA* r = e->records.head;
        if (r->queue_rec) {
            queue_extract_MA(s.queue, r->queue_rec);
            std::free(r->queue_rec);
        } else {
            warning("clear_tree() : missing prod_and_cust in Q ");
        }
        unlink_from_entry(s, e, r);
        release_tree_record(r);
    }
    while (s.queue.head) {
        warning("clear_tree() : missing prod_and_cust in T ");
        std::free(queue_extract_MA(s.queue, s.queue.head));
    }
}

// One sweep over the run that starts at *run_link; absorbed MAs are released and
// the run is relinked from run_link, so even the run's first MA may go. Returns
// the first MA after the run.
MA* main_regroup(sweep& s, MA** run_link) {
    StrandAlignments* f = s.f;
    s.sweep_pos = 0;
    const int chunk2 = (*run_link)->chunk2;
    MA* x = *run_link;
    for (; x && x->chunk2 == chunk2; x = x->next) {
        list_MA* o = queue_push_and_sort_MA(s.queue, x, nullptr);
        diag_entry* entry = nullptr;
        list_MA* q = add_tree_record(s, x, o, nullptr, nullptr, entry);
        link_tests(s, q, entry);
        int64_t d = static_cast<int64_t>(x->left2) - s.window;
        if (d > s.sweep_pos) {
            s.sweep_pos = static_cast<int>(d);
            window_deleter(s, d);
        }
        s.counters->align_postpros++;
    }
    int64_t end = std::min<int64_t>(s.second_total, INT_MAX);
    s.sweep_pos = static_cast<int>(end);
    window_deleter(s, end);
    clear_tree(s);

    MA** link = run_link;
    MA* m = *run_link;
    while (m && m->chunk2 == chunk2) {
        MA* next = m->next;
        if (m->tuples) {
            *link = m;
            link = &m->next;
            f->ma_tail = m;
        } else {
            release_MA(m);
        }
        m = next;
    }
    *link = m;
    return m;
}

}  // namespace

int group_alignments(const RunRecord& run, StrandAlignments* f, StrandCounters* counters) {
    if (!f->ma_head) return 0;
    if (f->ma_tail) f->ma_tail->next = nullptr;
    int last_window = 0;
    const Settings& st = run.settings;
    // No window applies when the range is empty; the list is then left as it is.
    if (st.window_coef > 1 && st.window_min <= st.window_max) {
        sweep s;
        s.f = f;
        s.counters = counters;
        s.second_total = run.file2 ? run.file2->total : INT64_MAX;
        s.gap_open = st.gap_open;
        s.gap_extend = st.gap_extend;
        s.max_abs_cost = st.max_abs_cost;
        s.band = std::max<int64_t>(1, 2 * static_cast<int64_t>(st.delta) + 1);
        s.limit = kLinkArea / s.band;
        MA** run_link = &f->ma_head;
        while (*run_link) {
            MA* after = nullptr;
            // The series is computed in double so that a huge coefficient cannot
            // wrap around and start again below window_max.
            for (double w = st.window_min; w <= st.window_max; w = std::trunc(w * st.window_coef) + 1) {
                s.window = last_window = static_cast<int>(w);
                after = main_regroup(s, run_link);
            }
            while (*run_link != after) run_link = &(*run_link)->next;
        }
    }
    MA* last = f->ma_head;
    while (last && last->next) last = last->next;
    f->ma_tail = last;
    return last_window;
}
