// Small helpers shared by the sequence input tests.
#pragma once

#include <string>

#include "sequence/codes.h"
#include "sequence/fasta_loader.h"
#include "sequence/seqfile.h"

namespace seqtest {

inline SeqFile load_text(const std::string& name, const std::string& text) {
    SeqFile f;
    CreateDataFromBuffer(name, reinterpret_cast<const uint8_t*>(text.data()), text.size(), f);
    return f;
}

// Letters of `length` codes starting at `start`.
inline std::string letters(const uint8_t* codes, int64_t start, int64_t length) {
    std::string s;
    for (int64_t i = 0; i < length; ++i) s += kCodeLetters[codes[start + i]];
    return s;
}

inline std::string chunk_letters(const SeqFile& f, int chunk) {
    return letters(f.data.data(), f.chunkstart[chunk], f.chunksize[chunk]);
}

// A literal text as an extended regular expression.
inline std::string literal(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string(".^$|()[]{}*+?\\").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace seqtest
