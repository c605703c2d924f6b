// The file a reader target hands its input to, in /dev/shm, one per fuzzing process.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

inline std::string scratch_file_name(const char* target) {
    return "/dev/shm/trevo-" + std::string(target) + "-fuzz-" + std::to_string(getpid());
}

// Writes `text` as the whole file; false when it cannot be written.
inline bool write_scratch_file(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}
