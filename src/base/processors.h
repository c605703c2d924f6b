// The processors one search may use, settled once at its start from --threads
// (or threads= of the library), TREVO_THREADS and the affinity mask: their count,
// the compute slots that keep the search's threads within it, and the pool of
// worker threads that shares its work out over them. Two searches at once (two
// library callers) each keep within their own count.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

class WorkPool;

// The processors of the affinity mask, capped by thread_count (--threads, 0 when
// not given) or else by the environment variable TREVO_THREADS; 1 means the
// sequential search. A TREVO_THREADS that is not a whole number from 1 ends the
// run with a message.
int usable_processors(int thread_count);

class Processors {
public:
    explicit Processors(int count);  // count < 1 counts as 1
    ~Processors();
    Processors(const Processors&) = delete;
    Processors& operator=(const Processors&) = delete;

    int count() const { return count_; }
    // count - 1 workers beside the thread that asks, made at the first call; null
    // for one processor.
    WorkPool* pool();

    // The slots (base/compute_slots.h holds the rule that uses them).
    void take_slot();
    void give_slot();

    // A library search's processors keep the failures of its threads instead of
    // ending the process: the first one's status and error text, kept until the
    // searching thread reports it. `cancel`, when given, stops the search once set.
    void keep_failures(const std::atomic<bool>* cancel);
    bool keeps_failures() const { return keeps_failures_; }
    // Records a failure (the first one counts) and stops the search's threads.
    void fail(int status);
    // Error text a thread of the search wrote before failing (no allocation while
    // it fits the room kept for it).
    void add_error_text(const char* text, size_t size);
    // Whether the search is to stop: a thread failed, or it was cancelled.
    bool stopping() const {
        return stop_.load(std::memory_order_relaxed) || (cancel_ && cancel_->load(std::memory_order_relaxed));
    }
    bool cancelled() const { return !failed() && cancel_ && cancel_->load(std::memory_order_relaxed); }
    bool failed() const;
    int failure_status() const;
    std::string failure_text() const;

private:
    const int count_;
    std::mutex lock_;
    std::condition_variable freed_;
    int free_;
    std::once_flag pool_once_;
    std::unique_ptr<WorkPool> pool_;
    bool keeps_failures_ = false;
    const std::atomic<bool>* cancel_ = nullptr;
    std::atomic<bool> stop_{false};
    mutable std::mutex failure_lock_;
    int failure_status_ = 0;  // 0 until a thread failed
    std::string failure_text_;
};

// What a thread of a search throws to leave its work once the search stops (a
// thread of it failed, or it was cancelled); the thread's body catches it.
struct SearchStopped {};

// Throws SearchStopped when the calling thread's search is to stop. Called
// where work can stop cleanly, a few times a second.
void check_search_stop();
// Whether the calling thread's search is to stop, for a loop that frees its own
// work before it throws SearchStopped. Cheap enough for every few thousand steps.
bool search_stopping();

// Runs body; a SearchStopped from it ends it quietly, and an allocation or
// thread-creation failure escaping it takes the path of alloc_error() or
// thread_error(), as it would have escaping the thread.
template <class Body>
void run_stoppable(Body&& body);

// The processors the calling thread computes on: those of the search it runs;
// null on a thread no search started (which then computes alone and uncounted).
Processors* bound_processors();

// While one lives, the calling thread computes on p, holding one of its slots;
// the thread's previous binding comes back after.
class ProcessorsBound {
public:
    explicit ProcessorsBound(Processors* p);
    ~ProcessorsBound();
    ProcessorsBound(const ProcessorsBound&) = delete;
    ProcessorsBound& operator=(const ProcessorsBound&) = delete;

private:
    Processors* outer_;
    bool outer_held_;
};

void run_stopping_body(void (*call)(void*), void* body);

template <class Body>
void run_stoppable(Body&& body) {
    run_stopping_body([](void* b) { (*static_cast<Body*>(b))(); }, &body);
}
