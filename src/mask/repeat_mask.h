// Soft-masking of repeats before a search: tandem repeats and low-complexity runs
// (tandem_model.h) and interspersed repeats (k-mers over-represented in the inputs,
// kmer_census.h) become lowercase, so that a search that skips lowercase seeds
// (-l) starts no alignment inside them.
#pragma once

#include <cstdint>
#include <vector>

#include "mask/tandem_model.h"
#include "sequence/seqfile.h"

struct RepeatMasking {
    TandemModel tandem;
    int k = 0;                    // the k-mers' length, 0 for one fitted to the inputs' length
    int min_count = 5;            // a k-mer seen fewer times is never over-represented
    double chance = 1e-3;         // nor one seen as often by chance in a larger share of k-mers
    double biased_rate = 3.0;     // unique letters holding this many times the chance frequent k-mers
    double biased_floor = 0.005;  // (and more than this share of their letters)
    int max_raises = 8;           // raise the counts that make one frequent, at most this many times
    int window = 100;             // interspersed repeats are looked for in windows this long
    int window_hits = 4;          // that hold at least this many frequent k-mers
    double window_chance = 1e-3;  // and more than chance gives them in a larger share
};

struct MaskSummary {
    int64_t letters = 0;       // in all the files
    int64_t tandem = 0;        // letters the tandem model put in a repeat
    int64_t interspersed = 0;  // letters under a cluster of over-represented k-mers
    int64_t masked = 0;        // letters made lowercase (those lowercase before excluded)
    int k = 0;
    int threshold = 0;          // the count from which a k-mer with k / 2 C and G is frequent
    double frequent_share = 0;  // the chance that random letters hold a frequent k-mer at a place
    int window_hits = 0;        // the frequent k-mers a window held to be masked
};

// Masks the files' letters in place (the k-mers are counted over all of them);
// letters already lowercase stay so. Uses the process's work pool when it has one;
// the result does not depend on it.
MaskSummary mask_repeats(const std::vector<SeqFile*>& files, const RepeatMasking& how = {});

// The share of a file's letters that are lowercase (0 for an empty file).
double lowercase_share(const SeqFile& file);
