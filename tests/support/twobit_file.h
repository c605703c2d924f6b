// Small .2bit files for the readers' tests: version 0, little-endian, no N or
// mask blocks, with the index's offsets and the records' sizes open to forgery.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct TwoBitSequence {
    std::string name;
    std::string bases;              // ACGT only
    int64_t declared_size = -1;     // the record's dnaSize when not bases.size()
    int64_t offset = -1;            // the index's offset when not where the record is
};

inline std::string twobit_file(const std::vector<TwoBitSequence>& seqs) {
    auto u32 = [](std::string& out, uint64_t v) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
    };
    std::string out, index, records;
    u32(out, 0x1A412743);
    u32(out, 0);
    u32(out, seqs.size());
    u32(out, 0);
    uint64_t at = out.size();
    for (const TwoBitSequence& s : seqs) at += 1 + s.name.size() + 4;
    for (const TwoBitSequence& s : seqs) {
        index += static_cast<char>(s.name.size());
        index += s.name;
        u32(index, s.offset >= 0 ? static_cast<uint64_t>(s.offset) : at + records.size());
        u32(records, s.declared_size >= 0 ? static_cast<uint64_t>(s.declared_size) : s.bases.size());
        u32(records, 0);  // N blocks
        u32(records, 0);  // mask blocks
        u32(records, 0);  // reserved
        std::string packed((s.bases.size() + 3) / 4, '\0');
        const char* order = "TCAG";
        for (size_t i = 0; i < s.bases.size(); ++i) {
            const int code = static_cast<int>(std::strchr(order, s.bases[i]) - order);
            packed[i / 4] = static_cast<char>(packed[i / 4] | code << (6 - 2 * (i % 4)));
        }
        records += packed;
    }
    return out + index + records;
}
