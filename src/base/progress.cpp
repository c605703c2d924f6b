#include <new>

#include "base/messages.h"
#include "base/settings.h"
#include "sequence/composition.h"

std::vector<int> ComputeDotsTable(int count, const std::vector<int>& chunksize) {
    // with both strands each prints its own dots
    const int64_t dots = settings.strand_mode == 2 ? 40 : 80;
    std::vector<int> quota;
    try {
        quota.resize(count > 0 ? static_cast<size_t>(count) : 0);
    } catch (const std::bad_alloc&) {
        alloc_error("dots", "ComputeDotsTable");
    }
    int64_t total = 0;
    for (int i = 0; i < count; ++i) total += chunksize[i];
    if (total == 0) return quota;

    // cumulative dots after chunk i: the smallest d with total * d >= dots * C_i,
    // in 64 bits (dots * C_i passes 2^31 for first files over 27 Mb)
    int64_t covered = 0;
    int64_t before = 0;
    for (int i = 0; i < count; ++i) {
        covered += chunksize[i];
        const int64_t after = (dots * covered + total - 1) / total;
        quota[i] = static_cast<int>(after - before);
        before = after;
    }
    return quota;
}
