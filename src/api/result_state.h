// What a Result holds: each alignment's values without its names, which are
// kept once per sequence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trevo/trevo.h"

namespace trevo {

struct Result::State {
    struct Record {
        int query = 0, subject = 0;  // sequence numbers in each input
        int64_t query_start = 0, query_end = 0, subject_start = 0, subject_end = 0;
        char strand = '+';
        int score = 0;
        double bit_score = 0, evalue = 0, identity = 0;
        int64_t columns = 0, mismatches = 0, gap_opens = 0;
        std::string cigar;
    };
    std::vector<std::string> query_names, subject_names;
    std::vector<int64_t> query_lengths, subject_lengths;
    std::vector<Record> records;
    Counters counters;
    std::vector<std::string> warnings;
};

}  // namespace trevo
