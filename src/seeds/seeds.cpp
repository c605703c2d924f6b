/*
 * Turns the seed patterns in settings into per-offset shift and mask tables, from which window
 * keys are computed, and builds the table of alternating diagonal shifts. The shapes sit in one
 * shared array, filled under a lock, either up front or on the first key request. The shift table
 * takes no lock and stays until released.
 */
#include "seeds/seeds.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "base/messages.h"
#include "base/settings.h"
#include "seeds/seed_shape.h"

int* gv_delta_shift = nullptr;

namespace {

seed_shape g_shapes[kMaxSeeds];
std::atomic<bool> g_prepared{false};
std::mutex g_shapes_lock;

void build_shapes() {
    for (int s = 0; s < settings.seed_count && s < kMaxSeeds; ++s) {
        seed_shape& sh = g_shapes[s];
        sh.motif = settings.gp_motif[s];
        sh.span = static_cast<int>(sh.motif.size());
        sh.weight = 0;
        // Letters other than '#' and '@' keep these zeros: "#@-#" gives shifts 2, 1, 0, 2 and
        // weight 5.
        sh.shift.assign(sh.motif.size(), 0);
        sh.mask.assign(sh.motif.size(), 0);
        for (size_t i = 0; i < sh.motif.size(); ++i) {
            if (sh.motif[i] == '#') {
                sh.shift[i] = 2;
                sh.mask[i] = 3;
            } else if (sh.motif[i] == '@') {
                // only the class bit: a transition leaves the key unchanged
                sh.shift[i] = 1;
                sh.mask[i] = 1;
            }
            sh.weight += sh.shift[i];
        }
    }
    // Stored last, so a reader that sees true through its acquire load also sees the filled
    // shapes.
    g_prepared.store(true, std::memory_order_release);
}

}  // namespace

void prepare_seeds() {
    std::lock_guard<std::mutex> hold(g_shapes_lock);
    build_shapes();
}

const seed_shape& shape_of_seed(int s) {
    if (!g_prepared.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> hold(g_shapes_lock);
        // Another thread may have built them while this one waited for the lock.
        if (!g_prepared.load(std::memory_order_relaxed)) build_shapes();
    }
    return g_shapes[s];
}

void refresh_seed_shape_if_stale(int s) {
    std::lock_guard<std::mutex> hold(g_shapes_lock);
    if (!g_prepared.load(std::memory_order_relaxed) || g_shapes[s].motif != settings.gp_motif[s]) build_shapes();
}

bool seed_key(int s, const uint8_t* codes, int64_t len, int64_t p, uint32_t& key) {
    const seed_shape& sh = shape_of_seed(s);
    if (p < 0 || p + sh.span > len) return false;
    return shape_key(sh, codes + p, key);
}

void initialise_deltashift() {
    if (gv_delta_shift) return;
    int delta = settings.delta < 0 ? 0 : settings.delta;
    size_t n = 2 * static_cast<size_t>(delta) + 1;
    gv_delta_shift = static_cast<int*>(std::malloc(n * sizeof(int)));
    if (!gv_delta_shift) alloc_error("gv_delta_shift", "\"initialise_deltashift\"");
    gv_delta_shift[0] = 0;
    for (size_t i = 1; i < n; ++i) {
        int sign = (i % 2) ? -1 : 1;
        // Division truncates toward zero: i = 3 gives -4 / 2 = -2, i = 4 gives 5 / 2 = 2.
        gv_delta_shift[i] = static_cast<int>((static_cast<long long>(i) + 1) * sign / 2);
    }
}

void release_deltashift() {
    std::free(gv_delta_shift);
    gv_delta_shift = nullptr;
}
