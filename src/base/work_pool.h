// The pool of threads that shares a search's work out over its processors.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class Processors;

// Worker threads that run the parts of a job beside the thread that asks for it.
class WorkPool {
public:
    // Its workers compute on p, holding one of its slots while they run a part.
    WorkPool(int workers, Processors* p);
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // Runs part(0) .. part(n - 1), each once, on the pool's threads and the calling
    // one; returns when all have ended. Several threads may run jobs at once. A
    // worker runs a part while it holds a compute slot; the caller gives its slot
    // back while it waits for the parts others run.
    void run(int n, const std::function<void(int)>& part);

    int workers() const { return static_cast<int>(threads_.size()); }

private:
    struct Job {
        const std::function<void(int)>* part;
        int n;
        int next = 0;   // under the pool's lock
        int ended = 0;  // under `lock`, which the last part to end holds while it tells the caller
        std::mutex lock;
        std::condition_variable all_ended;
    };
    void work();
    void stop_workers();
    // Hands out the next part of `job`, dequeuing it with its last; under lock_.
    bool claim(Job& job, int& index);
    void finish(Job* job);

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job*> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// The pool of the calling thread's processors (base/processors.h): null when it
// computes alone.
WorkPool* work_pool();
