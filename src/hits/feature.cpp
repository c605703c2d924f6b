#include "hits/feature.h"

#include <cstdlib>
#include <new>

#include "base/directtable.h"
#include "base/messages.h"

feature* InitFeature() {
    feature* f = new (std::nothrow) feature();
    if (!f) alloc_error("feature", "InitFeature");
    initialise_aligment(kWorkBufferInts, f);
    f->trinuc_pairs = int_directtable(64, 64);
    return f;
}

void release_feature(feature* f) {
    if (!f) return;
    for (MA* m = f->ma_head; m;) {
        MA* n = m->next;
        release_MA(m);
        m = n;
    }
    std::free(f->buffer01);
    free_directtable(f->trinuc_pairs);
    delete f;
}

feature* InitQueryRecord() {
    feature* f = new (std::nothrow) feature();
    if (!f) alloc_error("feature", "InitFeature");
    return f;
}

namespace {

// One thread's work buffer and table, released when the thread ends.
struct ThreadBuffers {
    WorkBuffer work;
    int** trinuc_pairs = nullptr;
    ~ThreadBuffers() {
        std::free(work.buffer01);
        if (trinuc_pairs) free_directtable(trinuc_pairs);
    }
};
thread_local ThreadBuffers t_buffers;

}  // namespace

WorkingOn::WorkingOn(feature* f) : f_(f), outer_(set_message_capture(f->messages)) {
    if (!t_buffers.work.buffer01) {
        initialise_aligment(kWorkBufferInts, &t_buffers.work);
        t_buffers.trinuc_pairs = int_directtable(64, 64);
    }
    f->buffer01 = t_buffers.work.buffer01;
    f->trinuc_pairs = t_buffers.trinuc_pairs;
}

WorkingOn::~WorkingOn() {
    f_->buffer01 = nullptr;
    f_->trinuc_pairs = nullptr;
    set_message_capture(outer_);
}
