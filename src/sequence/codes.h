// Nucleotide codes: one byte per letter, 0 to 15 for "ACGTRYNUKWSMVHDB" and the
// same plus 16 for the lowercase letter.
#pragma once

#include <array>
#include <cstdint>

constexpr int kCodeN = 6;
constexpr int kCodeU = 7;

// Letter of each code.
extern const char kCodeLetters[33];  // "ACGTRYNUKWSMVHDBacgtrynukwsmvhdb"

// 2-bit value used for seed keys and trinucleotide indexes.
extern const uint8_t code_2bit[32];

// 1 for codes that may not occur in a seed word; with -l (`masked`) every
// lowercase code too.
std::array<uint8_t, 32> seed_invalid_codes(bool masked);

// Complement of each code (lowercase to lowercase).
extern const uint8_t complement_code[32];

// Code of a byte, or -1 when the byte is not one of the 32 accepted letters.
extern const std::array<int8_t, 256> code_of_byte;
