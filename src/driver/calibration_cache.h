// The cache of --calibrate: one file per scoring under $XDG_CACHE_HOME/trevo (or
// ~/.cache/trevo) holding the scores found between the random sequences, so that
// a later run with the same scoring fits them again without searching.
#pragma once

#include <cstdint>
#include <string>

#include "stats/tail_fit.h"

// The file that holds the sample of `key` (the scoring in full); empty when the
// environment names no cache directory (neither an absolute XDG_CACHE_HOME nor HOME).
std::string calibration_cache_path(const std::string& key);

// Whether the directory of `path` may hold the cache, creating it (mode 0700) and
// its parents when missing. One that is a symbolic link, is owned by another user
// or is writable by others is refused: false, with the reason in `why`.
bool usable_cache_directory(const std::string& path, std::string& why);

// What a sample of the key can hold: the search space it was measured on, the
// threshold its alignments passed, a bound on their number and the highest score
// an alignment of its sequences can reach.
struct SampleLimits {
    double area = 0;
    int threshold = 0;
    int64_t alignments = 0;
    int64_t best_score = INT32_MAX;
};

// Reads the sample saved under `key`. Returns false when the file is missing
// (`why` empty) or is not a complete file of this format written for this key
// with its checksum intact, or is a link or no regular file, or holds a sample
// outside `limits` (`why` says what is wrong): such a file is never used. The
// file is opened without following a link and without waiting on a FIFO.
bool read_calibration_cache(const std::string& path, const std::string& key, const SampleLimits& limits,
                            ScoreSample& sample, std::string& why);

// The last line of a cache file whose text before it is `body`: "checksum " and
// the FNV-1a hash of the body, 16 hexadecimal digits.
std::string calibration_checksum_line(const std::string& body);

// Writes the sample under `key` in a directory usable_cache_directory() accepted,
// through a temporary file renamed over the name once complete; a symbolic link
// or another kind of file at the name is left as it is. Returns false with the
// reason in `why`.
bool write_calibration_cache(const std::string& path, const std::string& key, const ScoreSample& sample,
                             std::string& why);
