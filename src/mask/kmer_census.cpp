/*
 * Counts k-mers in a table of 4-bit counters, with both strands of a k-mer sharing the entry of
 * the smaller packed value. The calls have an order: count() fills the table and the total,
 * set_thresholds() turns the total into a limit for each number of C and G letters, and
 * chance_rate() and mark_frequent() then compare counts with those limits.
 */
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
            // The old letters stay in fwd and rc, but k new ones push them out before the next
            // visit.
            run = 0;
            continue;
        }
        fwd = ((fwd << 2) | static_cast<uint64_t>(b)) & mask;
        // The complement enters at the top because the other strand reads backwards. For ACG with
        // k = 3, fwd ends as 6 and rc goes 48, 44, 27 (CGT), so 6 is visited.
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
        // Shares are split by byte, not by k-mer: two threads updating the two halves of one byte
        // would lose counts.
        if (byte % share != mine) return;
        const int shift = static_cast<int>(kmer & 1) * 4;
        // Without the stop at 15, the low count would carry into its neighbour.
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

namespace {

// The probability of one k-mer holding `gc` letters C or G among k.
double kmer_probability(int k, int gc, double gc_share) {
    return std::pow(gc_share / 2, gc) * std::pow((1.0 - gc_share) / 2, k - gc);
}

// The C and G letters of a k-mer of 2-bit letters (C 1 and G 2 differ in their two bits).
int gc_of(uint64_t kmer) { return __builtin_popcountll((kmer ^ (kmer >> 1)) & 0x5555555555555555ull); }

}  // namespace

void KmerCensus::set_thresholds(double gc_share, int floor, double chance) {
    gc_share_ = std::clamp(gc_share, 0.01, 0.99);
    thresholds_.assign(static_cast<size_t>(k_) + 1, kMaxCount + 1);
    for (int gc = 0; gc <= k_; ++gc) {
        // a pair of reverse complements shares one count
        const double mean = 2.0 * static_cast<double>(counted_) * kmer_probability(k_, gc, gc_share_);
        // A full counter holds 15, so a limit of 16 is out of reach.
        thresholds_[static_cast<size_t>(gc)] = std::min(chance_count(mean, floor, chance), kMaxCount + 1);
    }
}

void KmerCensus::raise_thresholds() {
    for (int& t : thresholds_) t = std::min(t + 1, kMaxCount + 1);
}

double KmerCensus::chance_rate() const {
    if (thresholds_.empty()) return 0.0;
    const int lowest = *std::min_element(thresholds_.begin(), thresholds_.end());
    double rate = 0.0;
    for (size_t byte = 0; byte < nibbles_.size(); ++byte) {
        const uint8_t b = nibbles_[byte];
        // Most of the work is skipped here when neither count reaches even the lowest limit.
        if ((b & 15) < lowest && (b >> 4) < lowest) continue;
        for (uint64_t half = 0; half < 2; ++half) {
            const uint64_t kmer = byte * 2 + half;
            const int gc = gc_of(kmer);
            // An entry stands for both strands, hence the factor of two.
            if ((b >> (half * 4) & 15) >= thresholds_[static_cast<size_t>(gc)])
                rate += 2.0 * kmer_probability(k_, gc, gc_share_);
        }
    }
    return rate;
}

int64_t KmerCensus::mark_frequent(const uint8_t* codes, int64_t length, uint8_t* marks, uint8_t bit) const {
    const uint8_t* table = nibbles_.data();
    const int* thresholds = thresholds_.data();
    int64_t found = 0;
    for_each_kmer(codes, length, k_, mask_, [&](int64_t start, uint64_t kmer) {
        // `thresholds` is indexed without a check, so set_thresholds() must have run.
        if ((table[kmer >> 1] >> ((kmer & 1) * 4) & 15) >= thresholds[gc_of(kmer)]) {
            marks[start] |= bit;
            ++found;
        }
    });
    return found;
}

int census_k(int64_t letters) {
    int k = 13;
    while (k < 14 && (1ll << (2 * k)) < letters) ++k;
    return k;
}

int chance_count(double mean, int floor, double chance) {
    // `term` is P(X = t), each derived from the one before. With mean 1, floor 2 and chance 0.05,
    // the tail is 0.264 at 2, 0.080 at 3 and 0.019 at 4, so 4 is returned.
    double term = std::exp(-mean), below = 0.0;
    for (int t = 0;; ++t) {
        // below: P(X < t)
        if (t >= floor && 1.0 - below < chance) return t;
        // For a mean above about 745 exp(-mean) underflows to zero and `below` stays 0, so this
        // ends the loop; set_thresholds caps the result.
        if (t > 1000) return t;
        below += term;
        term *= mean / (t + 1);
    }
}
