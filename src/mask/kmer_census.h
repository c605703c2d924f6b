// Counts of the k-mers of a set of sequences, a k-mer and its reverse complement
// counted as one: a k-mer seen far more often than chance in these sequences lies
// in an interspersed repeat (many diverged copies share it).
#pragma once

#include <cstddef>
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

    // Once counted: a k-mer is frequent when its count is one that its expected
    // count (from its C and G letters, for letters whose C + G share is
    // `gc_share`) reaches by chance with a probability below `chance` (Poisson),
    // and at least `floor`. A k-mer expected too often to tell is never frequent.
    void set_thresholds(double gc_share, int floor, double chance);

    // One more for every count that makes a k-mer frequent.
    void raise_thresholds();

    // The count from which a k-mer holding `gc` letters C or G is frequent
    // (kMaxCount + 1: never).
    int threshold(int gc) const { return thresholds_[static_cast<size_t>(gc)]; }

    // The probability that the k-mer at a random place of random letters of that
    // composition is frequent: of a chance match of a frequent one.
    double chance_rate() const;

    // Sets `bit` in marks[j] for every frequent k-mer starting at j; returns how many.
    int64_t mark_frequent(const uint8_t* codes, int64_t length, uint8_t* marks, uint8_t bit) const;

    // The k-mers counted (all shares).
    int64_t counted() const { return counted_; }
    int k() const { return k_; }

private:
    int k_;
    uint64_t mask_;
    std::vector<uint8_t> nibbles_;  // two counts a byte, indexed by the canonical k-mer
    int64_t counted_ = 0;
    double gc_share_ = 0.5;
    std::vector<int> thresholds_;  // by the k-mer's C and G letters, 0 to k
};

// The k for sequences of `letters` letters in all: 13, or 14 past 4^13 letters (a
// shorter k-mer recurs by chance too often in real genomes, a longer one survives
// in fewer diverged copies of a family).
int census_k(int64_t letters);

// The smallest count of at least `floor` that a Poisson count of mean `mean`
// reaches with a probability below `chance`.
int chance_count(double mean, int floor, double chance);
