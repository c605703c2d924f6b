#include "base/free_memory.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc's
#ifdef __GLIBC__
#include <malloc.h>
#endif

// the sanitizers replace malloc: glibc's trim would walk arenas they never set up
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TREVO_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TREVO_SANITIZED_ALLOCATOR 1
#endif
#endif

void release_free_memory() {
#if defined(__GLIBC__) && !defined(TREVO_SANITIZED_ALLOCATOR)
    malloc_trim(0);
#endif
}
