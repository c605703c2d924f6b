// What a Result holds: each alignment's values without its sequences' names and
// lengths, which are kept once per sequence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trevo/trevo.h"

namespace trevo {

struct Result::State {
    struct Record {
        int query = 0, subject = 0;  // sequence numbers in each input
        Alignment values;            // without the names and lengths of the sequences
    };
    std::vector<std::string> query_names, subject_names;
    std::vector<int64_t> query_lengths, subject_lengths;
    std::vector<Record> records;
    Counters counters;
    std::vector<std::string> warnings;
};

}  // namespace trevo
