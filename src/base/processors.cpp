#include "base/processors.h"

#include <sched.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "base/environment.h"
#include "base/work_pool.h"

int usable_processors(int thread_count) {
    int n = 1;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
    if (n < 1) n = 1;
    // --threads wins over the environment
    if (thread_count > 0) return std::min(n, thread_count);
    int64_t cap = 0;
    if (environment_number("TREVO_THREADS", 1, INT_MAX, "threads", cap) && cap < n) n = static_cast<int>(cap);
    return n;
}

Processors::Processors(int count) : count_(std::max(count, 1)), free_(std::max(count, 1)) {}

// the pool's workers end (and are joined) before the slots they count against go
Processors::~Processors() { pool_.reset(); }

WorkPool* Processors::pool() {
    std::call_once(pool_once_, [this] {
        if (count_ > 1) pool_ = std::make_unique<WorkPool>(count_ - 1, this);
    });
    return pool_.get();
}

void Processors::take_slot() {
    std::unique_lock<std::mutex> guard(lock_);
    freed_.wait(guard, [this] { return free_ > 0; });
    --free_;
}

void Processors::give_slot() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++free_;
    }
    freed_.notify_one();
}
