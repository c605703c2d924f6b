// The alignment output stream sent into memory, for the tests of what is written.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/settings.h"

// Captures the alignment output stream for one test.
class Capture {
public:
    Capture() {
        stream_ = open_memstream(&buf_, &len_);
        settings.output_file = stream_;
    }
    ~Capture() {
        settings.output_file = nullptr;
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
    char* buf_ = nullptr;
    size_t len_ = 0;
    FILE* stream_;
};
