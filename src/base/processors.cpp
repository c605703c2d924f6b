/*
 * Settles how many processors a search may use and keeps its threads within that number by counted
 * slots. The worker pool is made on first demand. The first failure's status is kept and a stop
 * flag raised, which the search's threads poll and answer by throwing SearchStopped, caught around
 * the thread's body.
 */
#include "base/processors.h"

#include <sched.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <system_error>

#include "base/messages.h"

#include "base/environment.h"
#include "base/work_pool.h"

int usable_processors(int thread_count) {
    int n = 1;
    cpu_set_t set;
    CPU_ZERO(&set);
    // When the mask cannot be read, n stays 1 and the search is sequential.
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
    // The test is repeated after each wake-up, so a spurious one, or a slot another thread took
    // first, sends the caller back to waiting.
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

void Processors::keep_failures(const std::atomic<bool>* cancel) {
    keeps_failures_ = true;
    cancel_ = cancel;
    std::lock_guard<std::mutex> guard(failure_lock_);
    failure_text_.reserve(4096);  // written without allocating: memory may be what ran out
}

void Processors::fail(int status) {
    {
        std::lock_guard<std::mutex> guard(failure_lock_);
        // Status 0 is stored as 1, since 0 in failure_status_ means that no thread has failed.
        if (failure_status_ == 0) failure_status_ = status ? status : 1;
    }
    stop_.store(true, std::memory_order_relaxed);
}

void Processors::add_error_text(const char* text, size_t size) {
    std::lock_guard<std::mutex> guard(failure_lock_);
    if (failure_status_ != 0) return;  // a later failure's text: the first one is reported
    // Cut to the room left, so append never reallocates: with a capacity of 4096 and 4000 bytes
    // used, a 200-byte text keeps its first 96.
    size = std::min(size, failure_text_.capacity() - failure_text_.size());
    failure_text_.append(text, size);
}

bool Processors::failed() const {
    std::lock_guard<std::mutex> guard(failure_lock_);
    return failure_status_ != 0;
}

int Processors::failure_status() const {
    std::lock_guard<std::mutex> guard(failure_lock_);
    return failure_status_;
}

std::string Processors::failure_text() const {
    std::lock_guard<std::mutex> guard(failure_lock_);
    return failure_text_;
}

void check_search_stop() {
    if (search_stopping()) throw SearchStopped{};
}

bool search_stopping() {
    const Processors* p = bound_processors();
    return p && p->stopping();
}

// The outer try also covers the inner handlers, so a SearchStopped thrown while a failure is
// reported there ends the body quietly too. Other system errors are rethrown and leave this
// function.
void run_stopping_body(void (*call)(void*), void* body) {
    try {
        try {
            call(body);
        } catch (const std::bad_alloc&) {
            alloc_error("new", "operator new");
        } catch (const std::system_error& error) {
            if (error.code() == std::errc::resource_unavailable_try_again) thread_error();
            throw;
        }
    } catch (const SearchStopped&) {
        // the failure is the search's, reported by its searching thread
    }
}
