// The run's compute slots: at most N threads compute at once, N from --threads,
// TREVO_THREADS or the processors of the affinity mask.
//
// The rule every thread of a run follows:
// - a thread computes only while it holds a slot; the thread that calls
//   set_compute_slots() holds one from then on;
// - a thread started to compute is started with start_compute_thread(), whose
//   body takes a slot before it runs and gives it back when it ends;
// - a thread that blocks waiting for another thread (a join, a wait for parts of a
//   job) gives its slot back for the wait and takes one again after it, through a
//   SlotReleased guard or join_without_slot(), so that the thread it waits for can
//   run even when every other slot is taken.
// Short waits on locks that guard a few statements need no release.
// Before set_compute_slots() (and with 0 slots) the slots count nothing.
#pragma once

#include <thread>
#include <utility>

// Gives the calling thread a slot of n; 0 counts nothing. Called with no other
// thread of the run alive.
void set_compute_slots(int n);

// The n of set_compute_slots (0 before it, or when it counts nothing).
int compute_slot_count();

// Blocks until a slot is free and takes it; gives it back.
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

// A thread that runs body(args...) while it holds a slot. Throws std::system_error
// as std::thread does when no thread can be created.
template <class F, class... Args>
std::thread start_compute_thread(F&& body, Args&&... args) {
    return std::thread(
        [](auto f, auto... a) {
            SlotHeld held;
            f(std::move(a)...);
        },
        std::forward<F>(body), std::forward<Args>(args)...);
}

// Joins t, without holding a slot during the wait.
void join_without_slot(std::thread& t);
