#include "parts/partition.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <queue>
#include <utility>

std::vector<int> part_share(const std::vector<int>& lengths, int index, int count) {
    std::vector<int> order(lengths.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lengths[a] > lengths[b]; });
    // (bases so far, part number), least first
    using Load = std::pair<int64_t, int>;
    std::priority_queue<Load, std::vector<Load>, std::greater<Load>> loads;
    for (int p = 1; p <= count; ++p) loads.emplace(0, p);
    std::vector<int> share;
    for (int k : order) {
        Load least = loads.top();
        loads.pop();
        if (least.second == index) share.push_back(k);
        least.first += lengths[k];
        loads.push(least);
    }
    std::sort(share.begin(), share.end());
    return share;
}

namespace {

// How many parts each searched query sequence gets: one, then each further part to
// the sequence with the most bases per part so far (the first on a tie), while it
// has fewer parts than the second file has sequences.
std::vector<int> parts_per_query(const std::vector<int>& lengths1, const std::vector<int>& searched, int ranges,
                                 int count) {
    std::vector<int> parts(searched.size(), 1);
    // (bases per part, -position): the largest first, the earliest on a tie; the
    // ratio is compared exactly as a cross product
    auto lighter = [&](size_t a, size_t b) {
        const int64_t la = lengths1[static_cast<size_t>(searched[a])], lb = lengths1[static_cast<size_t>(searched[b])];
        const int64_t x = la * parts[b], y = lb * parts[a];
        return x != y ? x < y : a > b;
    };
    std::priority_queue<size_t, std::vector<size_t>, decltype(lighter)> heaviest(lighter);
    if (ranges > 1)
        for (size_t k = 0; k < searched.size(); ++k) heaviest.push(k);
    for (int left = count - static_cast<int>(searched.size()); left > 0 && !heaviest.empty(); --left) {
        const size_t k = heaviest.top();
        heaviest.pop();
        if (++parts[k] < ranges) heaviest.push(k);
    }
    return parts;
}

// The bounds of `pieces` consecutive non-empty ranges of the sequences, each cut
// where the bases before it come nearest to an even share.
std::vector<int> range_bounds(const std::vector<int>& lengths, int pieces) {
    const int n = static_cast<int>(lengths.size());
    std::vector<int64_t> before(static_cast<size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i)
        before[static_cast<size_t>(i) + 1] = before[static_cast<size_t>(i)] + lengths[static_cast<size_t>(i)];
    std::vector<int> bounds = {0};
    for (int j = 1; j < pieces; ++j) {
        const int64_t even = before[static_cast<size_t>(n)] * j / pieces;
        // room for this range and one sequence for each range after it
        const int low = bounds.back() + 1;
        const int high = n - (pieces - j);
        int cut = low;
        while (cut < high && before[static_cast<size_t>(cut) + 1] <= even) ++cut;
        if (cut < high && std::llabs(before[static_cast<size_t>(cut) + 1] - even) <
                              std::llabs(before[static_cast<size_t>(cut)] - even))
            ++cut;
        bounds.push_back(cut);
    }
    bounds.push_back(n);
    return bounds;
}

}  // namespace

PartShare split_share(const std::vector<int>& lengths1, const std::vector<int>& searched,
                      const std::vector<int>& lengths2, int index, int count) {
    PartShare share;
    const int ranges = static_cast<int>(lengths2.size());
    if (static_cast<int>(searched.size()) >= count) {
        for (int m : part_share(lengths1, index, count))
            if (std::binary_search(searched.begin(), searched.end(), m)) share.chunks.push_back(m);
        share.end2 = ranges;
        return share;
    }
    const std::vector<int> parts = parts_per_query(lengths1, searched, ranges, count);
    int first_part = 1;
    for (size_t k = 0; k < searched.size(); ++k) {
        if (index < first_part + parts[k]) {
            const std::vector<int> bounds = range_bounds(lengths2, parts[k]);
            const int r = index - first_part;
            share.chunks.push_back(searched[k]);
            share.first2 = bounds[static_cast<size_t>(r)];
            share.end2 = bounds[static_cast<size_t>(r) + 1];
            return share;
        }
        first_part += parts[k];
    }
    return share;
}

int filled_parts(const std::vector<int>& searched, const std::vector<int>& lengths2, int count) {
    const int64_t pairs = static_cast<int64_t>(searched.size()) * static_cast<int64_t>(lengths2.size());
    if (static_cast<int64_t>(searched.size()) >= count) return count;
    return static_cast<int>(std::min<int64_t>(pairs, count));
}
