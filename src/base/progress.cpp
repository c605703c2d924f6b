#include "base/progress.h"

#include <cstdio>
#include <mutex>
#include <new>

#include "base/messages.h"
#include "base/settings.h"

std::vector<int> dots_table;

namespace {

// One counter per stage text position.
struct ProgressPoint {
    std::mutex lock;
    int count = 0;
};
ProgressPoint g_progress[6];

}  // namespace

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

void progress_dots(int64_t cur, int64_t total, int chunk1, int& dots_printed) {
    int quota;
    if (settings.selected_chunk == 0)
        quota = chunk1 >= 0 && chunk1 < static_cast<int>(dots_table.size()) ? dots_table[chunk1] : 0;
    else
        quota = settings.strand_mode == 2 ? 40 : 80;
    while (dots_printed<quota&& static_cast<long double>(cur) * quota> static_cast<long double>(total) * dots_printed) {
        emit(stderr, ".");
        if (!message_capture()) flush_all();
        ++dots_printed;
    }
}

void progress(int point, const char* text) {
    if (settings.selected_chunk <= 0) return;
    ProgressPoint& p = g_progress[point];
    std::lock_guard<std::mutex> guard(p.lock);
    p.count++;
    if (p.count >= settings.strand_mode) {
        emit(stderr, text);
        if (!message_capture()) flush_all();
    }
}

void init_progress() {
    for (auto& p : g_progress) p.count = 0;
}
