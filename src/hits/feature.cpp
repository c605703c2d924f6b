#include "hits/feature.h"

#include <cstdlib>
#include <ctime>
#include <new>

#include "align/work_buffer.h"
#include "base/messages.h"
#include "base/directtable.h"

feature* InitFeature() {
    feature* f = new (std::nothrow) feature();
    if (!f) alloc_error("feature", "InitFeature");
    initialise_aligment(kWorkBufferInts, f);
    f->MAcount = static_cast<int*>(std::calloc(32, sizeof(int)));
    if (!f->MAcount) alloc_error("f->MAcount", "CreateCountMA");
    f->trinuc_pairs = int_directtable(64, 64);
    return f;
}

int64_t processor_clock() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}
