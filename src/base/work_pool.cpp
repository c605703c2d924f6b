#include "base/work_pool.h"

#include <algorithm>
#include <exception>
#include <new>
#include <system_error>

#include "base/compute_slots.h"
#include "base/messages.h"
#include "base/processors.h"

WorkPool::WorkPool(int workers, Processors* p) {
    try {
        threads_.reserve(static_cast<size_t>(workers));
        for (int i = 0; i < workers; ++i)
            threads_.emplace_back([this, p] {
                compute_slots_detail::bind(p);
                work();
            });
    } catch (const std::system_error&) {
        stop_workers();
        thread_error();
    } catch (const std::bad_alloc&) {
        stop_workers();
        thread_error();
    }
}

// The workers made so far end: a library search that could not make them all
// reports the failure and its host goes on.
void WorkPool::stop_workers() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    SlotReleased waiting;
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

// a worker woken by the last job may still wait for a slot to see it gone
WorkPool::~WorkPool() { stop_workers(); }

bool WorkPool::claim(Job& job, int& index) {
    if (job.next == job.n) return false;
    index = job.next++;
    if (job.next == job.n) jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));  // every part handed out
    return true;
}

void WorkPool::finish(Job* job) {
    std::lock_guard<std::mutex> guard(job->lock);
    if (++job->ended == job->n) job->all_ended.notify_all();
}

void WorkPool::work() {
    for (;;) {
        Job* job = nullptr;
        int index = 0;
        {
            std::unique_lock<std::mutex> guard(lock_);
            // a job stays queued only while it has parts left to hand out
            wake_.wait(guard, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
        }
        // A part is claimed only once a slot is held, so that no claimed part
        // waits for a slot while the job's caller waits for it.
        SlotHeld slot;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (jobs_.empty()) continue;
            job = jobs_.front();
            claim(*job, index);
        }
        // the parts of a search that stops are skipped: its caller reports why
        const Processors* p = bound_processors();
        if (!p || !p->stopping()) run_stoppable([&] { (*job->part)(index); });
        finish(job);
    }
}

void WorkPool::run(int n, const std::function<void(int)>& part) {
    if (n <= 0) return;
    Job job;
    job.part = &part;
    job.n = n;
    {
        std::lock_guard<std::mutex> guard(lock_);
        jobs_.push_back(&job);
    }
    wake_.notify_all();
    // the caller works on its own job until every part is handed out; what ends
    // one of its parts waits until no worker runs a part of the job any more
    std::exception_ptr failure;
    const Processors* p = bound_processors();
    for (;;) {
        int index = -1;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (!claim(job, index)) break;
        }
        try {
            if (!failure && (!p || !p->stopping())) part(index);
        } catch (...) {
            failure = std::current_exception();
        }
        finish(&job);
    }
    {
        SlotReleased waiting;
        std::unique_lock<std::mutex> guard(job.lock);
        job.all_ended.wait(guard, [&] { return job.ended == job.n; });
    }
    if (failure) std::rethrow_exception(failure);
    check_search_stop();  // a part a worker ran failed
}

WorkPool* work_pool() {
    Processors* p = bound_processors();
    return p ? p->pool() : nullptr;
}
