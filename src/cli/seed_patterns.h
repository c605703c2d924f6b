// -p: seed patterns separated by commas, normalised and ordered by span.
#pragma once

// Largest seed weight accepted: the key index keeps two tables of 2^weight ints
// (the key offsets and, while it is built, the key counts), so 28 bits already
// costs 1 GiB per table.
constexpr int kMaxSeedWeight = 28;

// `opt` is the option as typed, `value` the argument after it. Replaces the
// whole seed table only once every pattern has passed its checks.
struct Settings;
void parse_seed_patterns(Settings& s, const char* opt, const char* value);
