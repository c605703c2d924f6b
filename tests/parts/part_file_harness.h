// Reading part files in a test: the process end a refusal calls becomes an
// exception, and the read's status, message and records are handed back.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "parts/part_file.h"
#include "parts/part_reader.h"

struct Ended {
    int status;
};
inline void throw_ended(int status) { throw Ended{status}; }

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The bytes the writer makes of `h` and `chunks`, written to `path`.
inline std::string write_part(const std::string& path, const PartHeader& h, const std::vector<ChunkRecord>& chunks) {
    FILE* out = std::fopen(path.c_str(), "wb");
    EXPECT_NE(out, nullptr) << path;
    if (!out) return "";
    PartWriter w(out);
    w.header(h);
    for (const ChunkRecord& c : chunks) w.chunk(c);
    w.end();
    std::fclose(out);
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a read gave: its status, what it wrote and the records read so far, whose
// alignment lists it releases (a moved-from read holds none).
struct PartRead {
    int status = 0;  // 0: read whole
    std::string err;
    PartFile part;

    PartRead() = default;
    PartRead(PartRead&&) = default;
    PartRead& operator=(PartRead&&) = delete;
    ~PartRead() { release_part_file(part); }
};

// Reads `path` as the merge would with these bounds, accepting any header.
inline PartRead read_part(const std::string& path, const PartBounds& bounds) {
    PartRead o;
    end_process_hook = throw_ended;
    testing::internal::CaptureStderr();
    try {
        read_part_file(path, bounds, o.part, [](const PartFile&) {});
    } catch (const Ended& e) {
        o.status = e.status;
    }
    o.err = testing::internal::GetCapturedStderr();
    end_process_hook = nullptr;
    return o;
}

// A fresh directory under /tmp, removed with what it holds.
class ScratchDir {
public:
    ScratchDir() {
        char tmpl[] = "/tmp/trevo-part-test-XXXXXX";
        if (mkdtemp(tmpl)) path_ = tmpl;
        EXPECT_FALSE(path_.empty());
    }
    ~ScratchDir() {
        if (!path_.empty()) std::system(("rm -rf " + path_).c_str());
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};
