/*
 * Keeps, per thread, which Processors it computes for and whether it holds a slot of theirs.
 * Taking and giving both test that state, so a second take, or a give without a slot, does
 * nothing. The guards note the state when made and restore it when destroyed, so they must end in
 * reverse order on the thread that made them.
 */
#include "base/compute_slots.h"

namespace {

// The processors of the thread's search and whether it holds one of their slots.
thread_local Processors* t_processors = nullptr;
thread_local bool t_held = false;

}  // namespace

Processors* bound_processors() { return t_processors; }

void compute_slots_detail::bind(Processors* p) {
    t_processors = p;
    t_held = false;
}

// The outer slot goes back before t_processors changes, since giving acts on whichever processors
// are bound at that moment.
ProcessorsBound::ProcessorsBound(Processors* p) : outer_(t_processors), outer_held_(t_held) {
    if (outer_held_) give_compute_slot();
    t_processors = p;
    t_held = false;
    take_compute_slot();
}

ProcessorsBound::~ProcessorsBound() {
    give_compute_slot();
    t_processors = outer_;
    if (outer_held_) take_compute_slot();
}

void take_compute_slot() {
    if (!t_processors || t_held) return;
    t_processors->take_slot();
    t_held = true;
}

void give_compute_slot() {
    if (!t_processors || !t_held) return;
    t_held = false;
    t_processors->give_slot();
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
