#include "sequence/codes.h"

#include <cstddef>

#include <array>

const char kCodeLetters[33] = "ACGTRYNUKWSMVHDBacgtrynukwsmvhdb";

//                              A  C  G  T  R  Y  N  U  K  W  S  M  V  H  D  B
const uint8_t code_2bit[32] = {0, 1, 2, 3, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0,
                               0, 1, 2, 3, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0};

std::array<uint8_t, 32> seed_invalid_codes(bool masked) {
    std::array<uint8_t, 32> invalid = {0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1,
                                       0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1};
    if (masked)
        for (int c = 16; c < 32; ++c) invalid[static_cast<size_t>(c)] = 1;
    return invalid;
}

// A<->T, C<->G, R<->Y, N, U->A, K<->M, W, S, V<->B, H<->D
const uint8_t complement_code[32] = {3,  2,  1,  0,  5,  4,  6,  0,  11, 9,  10, 8,  15, 14, 13, 12,
                                     19, 18, 17, 16, 21, 20, 22, 16, 27, 25, 26, 24, 31, 30, 29, 28};

static constexpr std::array<int8_t, 256> make_code_of_byte() {
    std::array<int8_t, 256> t{};
    for (auto& v : t) v = -1;
    const char* letters = "ACGTRYNUKWSMVHDBacgtrynukwsmvhdb";
    for (int c = 0; c < 32; ++c) t[static_cast<unsigned char>(letters[c])] = static_cast<int8_t>(c);
    return t;
}
const std::array<int8_t, 256> code_of_byte = make_code_of_byte();
