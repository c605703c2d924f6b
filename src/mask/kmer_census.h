// Counts of the k-mers of a set of sequences, a k-mer and its reverse complement
// counted as one: a k-mer seen far more often than chance in these sequences lies
// in an interspersed repeat (many diverged copies share it).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

class KmerCensus {
public:
    // k from 1 to 16; counts saturate at kMaxCount.
    explicit KmerCensus(int k);

    static constexpr int kMaxCount = 15;

    // Counts every k-mer of codes[0..length) (sequence codes, either case; a k-mer
    // holding a letter other than ACGTU is skipped) whose share is `part` of `parts`:
    // the shares of one table may be counted by different threads at once.
    void count(const uint8_t* codes, int64_t length, int part = 0, int parts = 1);

    // The count of the k-mer of these 2-bit letters (A 0, C 1, G 2, T 3), either strand.
    int count_of(uint64_t kmer) const;

    // Sets `bit` in marks[j] for every k-mer starting at j counted at least
    // `threshold` times; returns how many.
    int64_t mark_frequent(const uint8_t* codes, int64_t length, int threshold, uint8_t* marks, uint8_t bit) const;

    // How many k-mers (of either strand, a pair counted once) have each count.
    std::array<int64_t, kMaxCount + 1> histogram() const;

    // The k-mers counted (all shares).
    int64_t counted() const { return counted_; }
    int k() const { return k_; }

private:
    int k_;
    uint64_t mask_;
    std::vector<uint8_t> nibbles_;  // two counts a byte, indexed by the canonical k-mer
    int64_t counted_ = 0;
};

// The k for sequences of `letters` letters in all: about as many k-mers as letters,
// from 12 to 14.
int census_k(int64_t letters);

// The smallest count a k-mer reaches by chance in less than a `chance` share of the
// k-mers, for `counted` k-mers spread over the 4^k / 2 of either strand (Poisson);
// at least `floor`, at most KmerCensus::kMaxCount.
int census_threshold(int64_t counted, int k, int floor, double chance);
