// The compute slots of a search: at most N of its threads compute at once, N its
// processors' count (base/processors.h).
//
// The rule every thread of a search follows:
// - a thread computes only while it holds a slot; the thread that binds itself to
//   the search's processors (ProcessorsBound) holds one from then on;
// - a thread started to compute is started with start_compute_thread(), which
//   binds it to its starter's processors; its body takes a slot before it runs
//   and gives it back when it ends;
// - a thread that blocks waiting for another thread (a join, a wait for parts of a
//   job) gives its slot back for the wait and takes one again after it, through a
//   SlotReleased guard or join_without_slot(), so that the thread it waits for can
//   run even when every other slot is taken.
// Short waits on locks that guard a few statements need no release.
// A thread bound to no processors counts nothing.
#pragma once

#include <thread>
#include <utility>

#include "base/processors.h"

// Blocks until a slot of the calling thread's processors is free and takes it;
// gives it back.
void take_compute_slot();
void give_compute_slot();

// Whether the calling thread holds a slot (a thread started otherwise holds none).
bool holds_compute_slot();

// Gives the calling thread's slot back for its lifetime, then takes one again;
// does nothing for a thread that holds none.
class SlotReleased {
public:
    SlotReleased();
    ~SlotReleased();
    SlotReleased(const SlotReleased&) = delete;
    SlotReleased& operator=(const SlotReleased&) = delete;

private:
    bool released_;
};

// Holds a slot for its lifetime.
class SlotHeld {
public:
    SlotHeld() { take_compute_slot(); }
    ~SlotHeld() { give_compute_slot(); }
    SlotHeld(const SlotHeld&) = delete;
    SlotHeld& operator=(const SlotHeld&) = delete;
};

namespace compute_slots_detail {
// Binds the calling thread to p without taking a slot (a started thread's start).
void bind(Processors* p);
}  // namespace compute_slots_detail

// A thread that runs body(args...) on the caller's processors while it holds one
// of their slots. Throws std::system_error as std::thread does when no thread can
// be created.
template <class F, class... Args>
std::thread start_compute_thread(F&& body, Args&&... args) {
    return std::thread(
        [](Processors* p, auto f, auto... a) {
            compute_slots_detail::bind(p);
            SlotHeld held;
            // a thread of a search that stopped ends here; the search reports why
            run_stoppable([&] { f(std::move(a)...); });
        },
        bound_processors(), std::forward<F>(body), std::forward<Args>(args)...);
}

// Joins t, without holding a slot during the wait.
void join_without_slot(std::thread& t);
