#include "mask/kmer_census.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// 0-3 for A, C, G, T/U in either case, 4 for any other letter.
inline int base_of(uint8_t code) {
    const int c = code & 15;
    return c < 4 ? c : c == 7 ? 3 : 4;
}

// Walks the k-mers of codes[0..length), calling visit(start, canonical) for each.
template <typename Visit>
void for_each_kmer(const uint8_t* codes, int64_t length, int k, uint64_t mask, Visit visit) {
    uint64_t fwd = 0, rc = 0;
    int run = 0;
    const int high = 2 * (k - 1);
    for (int64_t j = 0; j < length; ++j) {
        const int b = base_of(codes[j]);
        if (b == 4) {
            run = 0;
            continue;
        }
        fwd = ((fwd << 2) | static_cast<uint64_t>(b)) & mask;
        rc = (rc >> 2) | (static_cast<uint64_t>(3 - b) << high);
        if (++run >= k) visit(j - k + 1, std::min(fwd, rc));
    }
}

}  // namespace

KmerCensus::KmerCensus(int k)
    : k_(std::clamp(k, 1, 16)),
      mask_((1ull << (2 * k_)) - 1),
      nibbles_(static_cast<size_t>((1ull << (2 * k_)) / 2 + 1), 0) {}

void KmerCensus::count(const uint8_t* codes, int64_t length, int part, int parts) {
    uint8_t* table = nibbles_.data();
    const uint64_t share = static_cast<uint64_t>(std::max(parts, 1));
    const uint64_t mine = static_cast<uint64_t>(part);
    int64_t seen = 0;
    for_each_kmer(codes, length, k_, mask_, [&](int64_t, uint64_t kmer) {
        ++seen;
        const uint64_t byte = kmer >> 1;
        if (byte % share != mine) return;
        const int shift = static_cast<int>(kmer & 1) * 4;
        if ((table[byte] >> shift & 15) < kMaxCount) table[byte] = static_cast<uint8_t>(table[byte] + (1 << shift));
    });
    // every share walks the same k-mers: the first one counts them
    if (part == 0) counted_ += seen;
}

int KmerCensus::count_of(uint64_t kmer) const {
    kmer &= mask_;
    uint64_t rc = 0, f = kmer;
    for (int i = 0; i < k_; ++i, f >>= 2) rc = (rc << 2) | (3 - (f & 3));
    const uint64_t canonical = std::min(kmer, rc);
    return nibbles_[static_cast<size_t>(canonical >> 1)] >> ((canonical & 1) * 4) & 15;
}

int64_t KmerCensus::mark_frequent(const uint8_t* codes, int64_t length, int threshold, uint8_t* marks,
                                  uint8_t bit) const {
    const uint8_t* table = nibbles_.data();
    int64_t found = 0;
    for_each_kmer(codes, length, k_, mask_, [&](int64_t start, uint64_t kmer) {
        if ((table[kmer >> 1] >> ((kmer & 1) * 4) & 15) >= threshold) {
            marks[start] |= bit;
            ++found;
        }
    });
    return found;
}

std::array<int64_t, KmerCensus::kMaxCount + 1> KmerCensus::histogram() const {
    std::array<int64_t, kMaxCount + 1> h{};
    for (uint8_t b : nibbles_) {
        ++h[b & 15];
        ++h[b >> 4];
    }
    // the slots of the larger k-mer of each pair (and the spare ones) count as 0:
    // 0 is what is left of the classes
    const int64_t palindromes = k_ % 2 ? 0 : int64_t{1} << k_;
    int64_t seen = 0;
    for (int c = 1; c <= kMaxCount; ++c) seen += h[static_cast<size_t>(c)];
    h[0] = ((int64_t{1} << (2 * k_)) + palindromes) / 2 - seen;
    return h;
}

int census_k(int64_t letters) {
    int k = 12;
    while (k < 14 && (1ll << (2 * k)) < letters) ++k;
    return k;
}

int census_threshold(int64_t counted, int k, int floor, double chance) {
    const double classes = std::ldexp(1.0, 2 * k - 1);
    const double mean = static_cast<double>(counted) / classes;
    // the Poisson tail P(X >= t), summed from the terms below t
    double term = std::exp(-mean), below = 0.0;
    int t = 0;
    while (t < KmerCensus::kMaxCount) {
        below += term;
        ++t;
        term *= mean / t;
        if (t >= floor && 1.0 - below < chance) break;
    }
    return std::clamp(t, floor, static_cast<int>(KmerCensus::kMaxCount));
}
