/*
 * Ranks records within each first-file sequence by score and marks the best n, then unlinks and
 * frees the unmarked ones. The marks are indexed by list position, so the list must not change
 * between collecting the records and removing them.
 */
#include "records/per_query_cap.h"

#include <algorithm>
#include <unordered_map>

#include "records/records.h"
#include "records/sorting.h"

std::vector<bool> kept_per_query(const std::vector<const MA*>& records, int n) {
    std::vector<bool> kept(records.size(), n == 0);
    if (n == 0) return kept;
    std::unordered_map<int, std::vector<size_t>> by_query;
    for (size_t i = 0; i < records.size(); ++i) by_query[records[i]->chunk1].push_back(i);
    for (auto& [chunk, order] : by_query) {
        // the order of the list breaks ties, so the same records are kept whatever the scores' spread
        const size_t keep = std::min(order.size(), static_cast<size_t>(n));
        // With scores 50, 70, 50 and n = 2, positions 1 and 0 are kept.
        std::partial_sort(order.begin(), order.begin() + static_cast<long>(keep), order.end(), [&](size_t a, size_t b) {
            return records[a]->score != records[b]->score ? records[a]->score > records[b]->score : a < b;
        });
        for (size_t k = 0; k < keep; ++k) kept[order[k]] = true;
    }
    return kept;
}

void cap_per_query(ResultList& result, long max_records, int n) {
    if (n == 0) return;
    std::vector<const MA*> records;
    for (const MA* ma = result.head; ma && static_cast<long>(records.size()) < max_records; ma = ma->next)
        records.push_back(ma);
    const std::vector<bool> kept = kept_per_query(records, n);
    // Points at the link that leads to the current record, so removing the head needs no special
    // case.
    MA** link = &result.head;
    MA* last = nullptr;
    for (size_t i = 0; i < records.size(); ++i) {
        MA* ma = *link;
        if (kept[i]) {
            last = ma;
            link = &ma->next;
        } else {
            *link = ma->next;
            release_MA(ma);
        }
    }
    // The tail changes only if the walk reached the list's end; it becomes null when nothing is
    // left.
    if (!*link) result.tail = last;
}
