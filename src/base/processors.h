// The processors one search may use, settled once at its start from --threads
// (or threads= of the library), TREVO_THREADS and the affinity mask: their count,
// the compute slots that keep the search's threads within it, and the pool of
// worker threads that shares its work out over them. Two searches at once (two
// library callers) each keep within their own count.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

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

private:
    const int count_;
    std::mutex lock_;
    std::condition_variable freed_;
    int free_;
    std::once_flag pool_once_;
    std::unique_ptr<WorkPool> pool_;
};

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
