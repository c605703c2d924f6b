#include "hits/diag_ring.h"

#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "base/messages.h"

namespace {

// Diagonal tables are read at random: on huge pages their walk misses the TLB
// far less. Released with std::free.
void* alloc_ring_table(size_t bytes) {
    constexpr size_t kHugePage = size_t{2} << 20;
    if (bytes < kHugePage) return std::malloc(bytes);
    const size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void* p = nullptr;
    if (posix_memalign(&p, kHugePage, rounded) != 0) return nullptr;
    madvise(p, rounded, MADV_HUGEPAGE);
    return p;
}

}  // namespace

void DiagRing::allocate(int64_t reach) {
    // two diagonals less than size apart never share a slot
    size = static_cast<size_t>(reach) + 2;
    modulo = Remainder(static_cast<uint32_t>(size));
    positions = static_cast<int*>(alloc_ring_table(size * sizeof(int)));
    if (!positions) alloc_error("last_tuple_pos_with_diag", "errmessage");
    tuples = static_cast<uint32_t*>(alloc_ring_table(size * sizeof(uint32_t)));
    if (!tuples) alloc_error("last_tuple_ptr_with_diag", "errmessage");
    clear();
}

void DiagRing::clear() {
    // all bits set: position -1 and kNoTuple
    std::memset(positions, 0xFF, size * sizeof(int));
    std::memset(tuples, 0xFF, size * sizeof(uint32_t));
}

void DiagRing::release() {
    std::free(positions);
    positions = nullptr;
    std::free(tuples);
    tuples = nullptr;
    std::free(used);
    used = nullptr;
}
