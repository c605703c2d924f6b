// The cache of --calibrate: one file per scoring under $XDG_CACHE_HOME/trevo (or
// ~/.cache/trevo) holding the scores found between the random sequences, so that
// a later run with the same scoring fits them again without searching.
#pragma once

#include <string>

#include "stats/tail_fit.h"

// The file that holds the sample of `key` (the scoring in full); empty when the
// environment names no cache directory (neither an absolute XDG_CACHE_HOME nor HOME).
std::string calibration_cache_path(const std::string& key);

// Reads the sample saved under `key`. Returns false when the file is missing
// (`why` empty) or is not a complete file of this format written for this key
// with its checksum intact (`why` says what is wrong): such a file is never used.
bool read_calibration_cache(const std::string& path, const std::string& key, ScoreSample& sample, std::string& why);

// Writes the sample under `key`, creating the directories, through a temporary
// file renamed over the name once complete. Returns false with the reason in `why`.
bool write_calibration_cache(const std::string& path, const std::string& key, const ScoreSample& sample,
                             std::string& why);
