// Ordering of alignment lists by relinking their records: the strand sort, the
// merge of a chunk's two strands, block reordering and the fold of each chunk's
// list into the result list. Only the sorts of long lists allocate (a list of
// their keys or blocks), and they relink in place when they cannot.
#include "records/sorting.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "records/records.h"

namespace {

bool has_bit(int key, unsigned bit) { return (static_cast<unsigned>(key) & bit) != 0; }

// Appends the records first..last to the list ending at *link.
void append(MA**& link, MA*& list_tail, MA* first, MA* last) {
    *link = first;
    link = &last->next;
    list_tail = last;
}

// Joins the "set" part (first) and the "clear" part of a split.
void join(MA*& head, MA*& tail, MA* set_head, MA* set_tail, MA* clear_head, MA* clear_tail) {
    if (!set_head) {
        head = clear_head;
        tail = clear_tail;
        return;
    }
    head = set_head;
    set_tail->next = clear_head;
    tail = clear_head ? clear_tail : set_tail;
}

// Most significant bit first binary radix sort of a terminated list by the key of
// each block's first record: descending, stable, blocks (runs of equal block key)
// moving whole. Without a block key every record is a block of its own.
void reorder(MA*& head, MA*& tail, unsigned bit, const SortKeys& keys, bool blocks) {
    MA* set_head = nullptr;
    MA* set_tail = nullptr;
    MA* clear_head = nullptr;
    MA* clear_tail = nullptr;
    MA** set_link = &set_head;
    MA** clear_link = &clear_head;
    MA* m = head;
    while (m) {
        MA* last = m;
        while (blocks && last->next && keys.block_of(last->next) == keys.block_of(last)) last = last->next;
        MA* next = last->next;
        if (has_bit(keys.key(m), bit))
            append(set_link, set_tail, m, last);
        else
            append(clear_link, clear_tail, m, last);
        m = next;
    }
    *set_link = nullptr;
    *clear_link = nullptr;
    bit >>= 1;
    if (bit) {
        if (set_head != set_tail) reorder(set_head, set_tail, bit, keys, blocks);
        if (clear_head != clear_tail) reorder(clear_head, clear_tail, bit, keys, blocks);
    }
    join(head, tail, set_head, set_tail, clear_head, clear_tail);
}

// Lists at least this long are sorted on a list of their keys.
constexpr size_t kListedSort = 64;

// A block of reorder(): its records, its block key and the key of its first record.
struct Block {
    MA* head;
    MA* tail;
    int block;
    int key;
};

// reorder() on the list's blocks: the same splits, each a pass over the blocks
// instead of the records. Blocks of one key that a split makes adjacent join, as
// reorder() finds them; returns how many are left at runs[lo ..).
size_t reorder_block_list(std::vector<Block>& runs, std::vector<Block>& scratch, size_t lo, size_t hi, unsigned bit) {
    size_t n = 0;
    auto put = [&](const Block& b, size_t part) {
        if (n > part && scratch[n - 1].block == b.block) {
            scratch[n - 1].tail->next = b.head;
            scratch[n - 1].tail = b.tail;
        } else {
            scratch[n++] = b;
        }
    };
    for (size_t i = lo; i < hi; ++i)
        if (has_bit(runs[i].key, bit)) put(runs[i], 0);
    const size_t set = n;
    for (size_t i = lo; i < hi; ++i)
        if (!has_bit(runs[i].key, bit)) put(runs[i], set);
    for (size_t i = 0; i < n; ++i) runs[lo + i] = scratch[i];
    bit >>= 1;
    if (!bit) return n;
    const size_t kept_set = set > 1 ? reorder_block_list(runs, scratch, lo, lo + set, bit) : set;
    const size_t clear = n - set;
    const size_t kept_clear = clear > 1 ? reorder_block_list(runs, scratch, lo + set, lo + n, bit) : clear;
    for (size_t i = 0; i < kept_clear; ++i) runs[lo + kept_set + i] = runs[lo + set + i];
    return kept_set + kept_clear;
}

// reorder() with blocks through reorder_block_list when the list holds far fewer
// blocks than records (each of reorder()'s passes walks every record).
void reorder_by_blocks(MA*& head, MA*& tail, unsigned bit, const SortKeys& keys) {
    size_t records = 0, blocks = 0;
    for (MA* m = head; m; m = m->next) {
        ++records;
        if (!m->next || keys.block_of(m->next) != keys.block_of(m)) ++blocks;
    }
    if (blocks * 4 > records) {
        reorder(head, tail, bit, keys, true);
        return;
    }
    std::vector<Block> runs, scratch;
    try {
        runs.reserve(blocks);
        scratch.resize(blocks);
    } catch (const std::bad_alloc&) {
        reorder(head, tail, bit, keys, true);
        return;
    }
    for (MA* m = head; m;) {
        MA* last = m;
        while (last->next && keys.block_of(last->next) == keys.block_of(last)) last = last->next;
        MA* next = last->next;
        runs.push_back(Block{m, last, keys.block_of(m), keys.key(m)});
        m = next;
    }
    const size_t n = runs.size() > 1 ? reorder_block_list(runs, scratch, 0, runs.size(), bit) : runs.size();
    for (size_t i = 0; i + 1 < n; ++i) runs[i].tail->next = runs[i + 1].head;
    head = runs[0].head;
    tail = runs[n - 1].tail;
    tail->next = nullptr;
}

// Merge step precedence when the second-file sequence comes first.
bool before_by_chunk2(const MA* a, const MA* b, const SortKeys& keys) {
    return a->chunk2 < b->chunk2 || (a->chunk2 == b->chunk2 && keys.key(a) > keys.key(b));
}

bool takes_first(const MA* a, const MA* b, bool by_chunk2, const SortKeys& keys) {
    return by_chunk2 ? before_by_chunk2(a, b, keys) : keys.key(a) > keys.key(b);
}

// Two-way merge of a (a_head..a_tail) and b; a's record is taken when it comes
// strictly first. Returns the merged list in head/tail.
void merge(const SortKeys& keys, MA* a, MA* a_tail, MA* b, MA* b_tail, bool by_chunk2, MA*& head, MA*& tail) {
    MA* out = nullptr;
    MA** link = &out;
    while (a && b) {
        if (takes_first(a, b, by_chunk2, keys)) {
            *link = a;
            link = &a->next;
            a = a == a_tail ? nullptr : a->next;
        } else {
            *link = b;
            link = &b->next;
            b = b == b_tail ? nullptr : b->next;
        }
    }
    if (a) {
        *link = a;
        tail = a_tail;
    } else {
        *link = b;
        tail = b_tail;
    }
    head = out;
    tail->next = nullptr;
}

}  // namespace

void radix_sort_MA(const SortKeys& keys, MA*& head, MA*& tail, unsigned bit) {
    if (!head) return;
    tail->next = nullptr;
    if (head == tail || bit == 0) return;
    // the radix sort orders by the key's bits up to `bit`, descending and stable:
    // a long list is sorted so on a list of its keys instead of being walked once a bit
    size_t n = 0;
    for (const MA* m = head; m && n < kListedSort; m = m->next) ++n;
    if (n < kListedSort) {
        reorder(head, tail, bit, keys, false);
        return;
    }
    std::vector<std::pair<unsigned, MA*>> listed;
    try {
        for (MA* m = head; m; m = m->next)
            listed.emplace_back(static_cast<unsigned>(keys.key(m)) & (bit | (bit - 1)), m);
    } catch (const std::bad_alloc&) {
        reorder(head, tail, bit, keys, false);
        return;
    }
    std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i + 1 < listed.size(); ++i) listed[i].second->next = listed[i + 1].second;
    head = listed.front().second;
    tail = listed.back().second;
    tail->next = nullptr;
}

void sort_MA_list(const SortKeys& keys, StrandAlignments* f) {
    if (!f->ma_head) return;
    if (keys.code <= 19) {
        radix_sort_MA(keys, f->ma_head, f->ma_tail, 1u << 30);
        return;
    }
    // Runs of one second-file sequence are sorted in place and keep their order.
    f->ma_tail->next = nullptr;
    MA** link = &f->ma_head;
    MA* last = nullptr;
    MA* m = f->ma_head;
    while (m) {
        MA* run_tail = m;
        while (run_tail->next && run_tail->next->chunk2 == m->chunk2) run_tail = run_tail->next;
        MA* after = run_tail->next;
        MA* run_head = m;
        if (run_head != run_tail) radix_sort_MA(keys, run_head, run_tail, 1u << 30);
        *link = run_head;
        run_tail->next = after;
        link = &run_tail->next;
        last = run_tail;
        m = after;
    }
    f->ma_tail = last;
}

void merge_strand_lists(const SortKeys& keys, StrandAlignments* forward, StrandAlignments* reverse, MA*& head,
                        MA*& tail) {
    MA* fh = forward ? forward->ma_head : nullptr;
    MA* ft = forward ? forward->ma_tail : nullptr;
    MA* rh = reverse ? reverse->ma_head : nullptr;
    MA* rt = reverse ? reverse->ma_tail : nullptr;
    if (!fh || !rh) {
        head = fh ? fh : rh;
        tail = fh ? ft : rt;
        return;
    }
    // On equal order the reverse strand's record comes first.
    merge(keys, fh, ft, rh, rt, keys.code >= 20, head, tail);
}

void reorder_blocks(const SortKeys& keys, MA*& head, MA*& tail, unsigned bit) {
    if (!head || !keys.block) return;
    tail->next = nullptr;
    if (bit == 0) return;
    reorder_by_blocks(head, tail, bit, keys);
}

// The groupings whose lists are ordered by query sequence first: a sequence's
// list joins the result by its place, not by a merge.
static bool groups_by_query_chunk(const SortKeys& keys) {
    switch (keys.group) {
        case 1:
        case 3:
        case 4:
        case 6:
        case 7:
        case 8:
            return true;
        default:
            return false;
    }
}

// The groupings merged by second-file sequence first.
static bool by_second_chunk(const SortKeys& keys) { return keys.group == 2 || keys.group == 5; }

void MergeSort_MALists(const SortKeys& keys, ResultList& result, MA* head, MA* tail) {
    if (!head) return;
    MA*& result_head = result.head;
    MA*& result_tail = result.tail;
    if (!result_head) {
        result_head = head;
        result_tail = tail;
        return;
    }
    if (groups_by_query_chunk(keys)) {
        if (result_tail->chunk1 < head->chunk1) {
            result_tail->next = head;
            result_tail = tail;
        } else {
            if (tail->next) warning("MergeSort_MALists() : \\\"query chunk sorted\\\" list is corrupted");
            if (result_head->chunk1 > tail->chunk1 || result_head->chunk1 >= head->chunk1) {
                tail->next = result_head;
                result_head = head;
            } else {
                MA* p = result_head;
                while (p != result_tail && p->next->chunk1 < head->chunk1) p = p->next;
                tail->next = p->next;
                p->next = head;
                if (p == result_tail) result_tail = tail;
            }
        }
    } else {
        merge(keys, head, tail, result_head, result_tail, by_second_chunk(keys), result_head, result_tail);
    }
    result_tail->next = nullptr;
}

void release_result_list(ResultList& result) {
    for (MA* m = result.head; m;) {
        MA* n = m->next;
        release_MA(m);
        m = n;
    }
    result.head = result.tail = nullptr;
}

bool folds_in_parts(const SortKeys& keys, const MA* last, const MA* head, const MA* tail) {
    if (!head) return true;
    if (groups_by_query_chunk(keys)) return !last || last->chunk1 < head->chunk1;
    // merges of lists in their merge's order are stable sorts, so they join in any grouping
    const bool by_chunk2 = by_second_chunk(keys);
    for (const MA* m = head; m != tail; m = m->next)
        if (takes_first(m->next, m, by_chunk2, keys)) return false;
    return true;
}
