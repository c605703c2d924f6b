// Hand-built alignments for the tests of measurement, alignment text and PSL blocks.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/settings.h"
#include "codes.h"
#include "records/records.h"
#include "sequence/codes.h"

// A gap-free segment: first-sequence start, second-sequence start, length.
struct Seg {
    int start1, start2, size;
};

// An MA with the given ends and segments (true diagonals); release with release_MA.
inline MA* make_ma(int left1, int left2, int right1, int right2, const std::vector<Seg>& segs) {
    MA* ma = static_cast<MA*>(std::calloc(1, sizeof(MA)));
    ma->left1 = left1, ma->left2 = left2, ma->right1 = right1, ma->right2 = right2;
    tuple** link = &ma->tuples;
    for (const Seg& s : segs) {
        *link = CreateTuple(s.start2 + s.size, s.start2 - s.start1, s.size);
        link = &(*link)->next;
    }
    return ma;
}

// Sends the alignment output stream of `settings` into memory for one test.
class Capture {
public:
    explicit Capture(Settings& settings) : settings_(settings) {
        stream_ = open_memstream(&buf_, &len_);
        settings_.output_file = stream_;
    }
    ~Capture() {
        settings_.output_file = nullptr;
        std::fclose(stream_);
        std::free(buf_);
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    std::string text() {
        std::fflush(stream_);
        return std::string(buf_, len_);
    }

private:
    Settings& settings_;
    char* buf_ = nullptr;
    size_t len_ = 0;
    FILE* stream_;
};
