// Pseudo-random DNA for the tests. The two bit generators are written out, not
// taken from <random>'s distributions, so that a seed gives the same letters with
// every standard library: the tests whose expected values were worked out on
// these letters keep them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

// `n` letters drawn from the first `letters` of `alphabet` by the top byte of a
// linear congruential generator.
inline std::string random_dna(size_t n, uint32_t seed, const char* alphabet = "ACGT", int letters = 4) {
    std::string s;
    s.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        s += alphabet[(seed >> 24) % letters];
    }
    return s;
}

// `n` bases from the top two bits of a 32-bit xorshift generator (`seed` not 0):
// other letters than random_dna's for the same seed.
inline std::string xorshift_dna(size_t n, uint32_t seed) {
    std::string s;
    s.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        s += "ACGT"[seed >> 30];
    }
    return s;
}

// A shuffled sequence with exactly the given GC share, A and T as even as the
// length allows, so that sequences of one share have one composition (for tests
// that count chance alignments, whose expectations hold for any shuffle).
inline std::string dna_with_gc(int length, double gc, unsigned seed) {
    const int g = static_cast<int>(std::lround(length * gc / 2));
    const int a = length / 2 - g;
    std::string s = std::string(a, 'A') + std::string(g, 'C') + std::string(g, 'G') + std::string(length - a - 2 * g, 'T');
    std::mt19937 rng(seed);
    std::shuffle(s.begin(), s.end(), rng);
    return s;
}
