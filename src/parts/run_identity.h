// What makes two runs the same search: their inputs (by content) and every setting
// the search or its statistics depend on. Parts and their merge must agree on it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct RunInput {
    std::string name;  // as given on the command line, for messages only
    int64_t bases = 0;
    int sequences = 0;
    uint64_t checksum = 0;  // of the loaded codes, sequence names and lengths
};

struct RunIdentity {
    std::vector<RunInput> inputs;  // one entry when a file is compared with itself
    // (name, value) in a fixed order; reals with the 17 digits that give them back exactly
    std::vector<std::pair<std::string, std::string>> settings;
};

// The identity of this run, once the inputs are loaded and the statistics computed
// (the corrected matrix, lambda and K are part of it). The output format, the
// -o and --dotplot files and the split itself are not: the merge chooses them.
struct RunRecord;
RunIdentity current_run_identity(const RunRecord& run);
