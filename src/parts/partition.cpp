#include "parts/partition.h"

#include <algorithm>
#include <cstdint>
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
