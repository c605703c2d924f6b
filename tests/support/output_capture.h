// The alignment output stream sent into memory, for the tests of what is written.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/settings.h"

// Captures the alignment output stream of `settings` for one test.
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
