/*
 * Allocates one strand's uninitialised row buffer; a failure goes through alloc_error, which never
 * returns.
 */
#include "align/work_buffer.h"

#include <cstdlib>

#include "base/messages.h"

int initialise_aligment(int n, WorkBuffer* f) {
    f->buffer01 = static_cast<int*>(std::malloc((static_cast<size_t>(n) + 1) * sizeof(int)));
    if (!f->buffer01) alloc_error("feature->buffer01", "initialise_aligment");
    return 0;
}
