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
