#include "base/compute_slots.h"

#include <condition_variable>
#include <mutex>

namespace {

// Never destroyed: a pool worker may still give its slot back while the process
// ends and runs the destructors of statics.
std::mutex& g_lock = *new std::mutex;
std::condition_variable& g_freed = *new std::condition_variable;
int g_limit = 0;  // 0: not counted
int g_free = 0;
thread_local bool t_held = false;

}  // namespace

void set_compute_slots(int n) {
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_limit = n > 0 ? n : 0;
        g_free = g_limit > 0 ? g_limit - 1 : 0;
        t_held = g_limit > 0;
    }
    // an idle pool worker may be waiting under the previous count
    g_freed.notify_all();
}

int compute_slot_count() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_limit;
}

void take_compute_slot() {
    std::unique_lock<std::mutex> guard(g_lock);
    if (g_limit == 0 || t_held) return;
    g_freed.wait(guard, [] { return g_limit == 0 || g_free > 0; });
    if (g_limit == 0) return;
    --g_free;
    t_held = true;
}

void give_compute_slot() {
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (!t_held) return;
        t_held = false;
        if (g_limit == 0) return;
        ++g_free;
    }
    g_freed.notify_one();
}

bool holds_compute_slot() { return t_held; }

SlotReleased::SlotReleased() : released_(t_held) {
    if (released_) give_compute_slot();
}

SlotReleased::~SlotReleased() {
    if (released_) take_compute_slot();
}

void join_without_slot(std::thread& t) {
    SlotReleased released;
    t.join();
}
