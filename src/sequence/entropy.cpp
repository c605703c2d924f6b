#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "base/messages.h"
#include "sequence/codes.h"
#include "sequence/composition.h"

namespace {

// Counts every k-window of the stretch with one rolling 2k-bit code, then sums
// -p ln p over the non-zero counters.
template <typename Counter>
double kmer_entropy(const uint8_t* seq, int64_t length, int k, Counter* freq) {
    const uint64_t cells = uint64_t{1} << (2 * k);
    const uint64_t mask = cells - 1;
    std::memset(freq, 0, cells * sizeof(Counter));

    uint64_t code = 0;
    for (int i = 0; i < k - 1; ++i) code = (code << 2) | code_2bit[seq[i]];
    for (int64_t i = k - 1; i < length; ++i) {
        code = ((code << 2) | code_2bit[seq[i]]) & mask;
        ++freq[code];
    }

    const double n = static_cast<double>(length - k + 1);
    double sum = 0.0;
    for (uint64_t c = 0; c < cells; ++c) {
        if (freq[c] == 0) continue;
        const double p = static_cast<double>(freq[c]) / n;
        sum += p * std::log(p);
    }
    return -sum / std::log(2.0);
}

}  // namespace

double Entropy(const uint8_t* data, int64_t start, int64_t length, int k) {
    if (k <= 0 || length < k) return 0.0;
    const uint8_t* seq = data + start;

    // Small k (3 in practice) counts on the stack: this runs once per candidate
    // alignment, so it must not touch the heap.
    constexpr int kStackMaxK = 8;
    if (k <= kStackMaxK && length - k + 1 <= static_cast<int64_t>(UINT32_MAX)) {
        uint32_t freq[std::size_t{1} << (2 * kStackMaxK)];
        return kmer_entropy(seq, length, k, freq);
    }

    if (k > 24) alloc_error("freq", "Entropy");
    std::vector<uint64_t> freq;
    try {
        freq.resize(std::size_t{1} << (2 * k));
    } catch (const std::bad_alloc&) {
        alloc_error("freq", "Entropy");
    }
    return kmer_entropy(seq, length, k, freq.data());
}
