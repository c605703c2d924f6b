// Letters to nucleotide codes, for the tests that build sequences by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sequence/codes.h"

// The code of each letter (the letters must be among the 32 accepted).
inline std::vector<uint8_t> codes(const std::string& letters) {
    std::vector<uint8_t> v;
    for (char ch : letters) v.push_back(static_cast<uint8_t>(code_of_byte[static_cast<unsigned char>(ch)]));
    return v;
}

// The reverse complement of a string of letters.
inline std::string revcomp(const std::string& s) {
    std::string r(s.rbegin(), s.rend());
    for (char& c : r) c = kCodeLetters[complement_code[code_of_byte[static_cast<unsigned char>(c)]]];
    return r;
}
