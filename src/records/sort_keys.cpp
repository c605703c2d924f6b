// The -s criteria (units digit) and block keys (tens digit). Larger keys come
// first; only bits 30 to 0 of a key are sorted on.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "records/sort_keys.h"

#include "records/records.h"

namespace {

// Truncates toward zero, saturating outside the int range (NaN gives 0).
int truncate_key(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT_MAX;
    if (v <= -2147483648.0) return INT_MIN;
    return static_cast<int>(v);
}

// 1000 - 1000 x differences / length; an empty length has no identity and
// gets key 0, the lowest identity.
int identity_key(int64_t differences, int64_t length) {
    if (length == 0) return 0;
    return static_cast<int>(1000 - (1000 * differences) / length);
}

int key_score(const SortKeys&, const MA* m) { return m->score; }

int key_entropy(const SortKeys&, const MA* m) { return truncate_key(static_cast<double>(m->entropy) * 1000.0); }

int key_mutual_information(const SortKeys&, const MA* m) {
    return truncate_key(static_cast<double>(m->mutual_information) * 1000.0);
}

int key_score_entropy(const SortKeys&, const MA* m) {
    return truncate_key(static_cast<double>(m->score) * static_cast<double>(m->entropy));
}

// Distance from the alignment's end (forward coordinates) to the end of the query.
int key_query_position(const SortKeys& k, const MA* m) {
    if (m->reverse) return m->left1;
    return (*k.query_lengths)[static_cast<size_t>(m->chunk1)] - m->right1;
}

int key_second_position(const SortKeys&, const MA* m) { return INT_MAX - m->left2; }

int64_t mismatches(const MA* m) { return static_cast<int64_t>(m->transitions) + m->transversions; }

int key_alignment_identity(const SortKeys&, const MA* m) {
    return identity_key(mismatches(m) + m->gaps, static_cast<int64_t>(m->right2) - m->left2 + m->insert_bases1);
}

int key_first_identity(const SortKeys&, const MA* m) {
    return identity_key(mismatches(m) + m->insert_bases1, std::llabs(static_cast<int64_t>(m->right1) - m->left1));
}

int key_second_identity(const SortKeys&, const MA* m) {
    return identity_key(mismatches(m) + m->insert_bases2, static_cast<int64_t>(m->right2) - m->left2);
}

int block_chunk1(const SortKeys&, const MA* m) { return m->chunk1; }
int block_chunk2(const SortKeys&, const MA* m) { return m->chunk2; }

// Combined (second-file sequence, query sequence) index, wrapping like unsigned
// arithmetic: only equality of neighbouring blocks is asked.
int block_both(const SortKeys& k, const MA* m) {
    const uint32_t n2 = k.second_count;
    return static_cast<int>(n2 * static_cast<uint32_t>(m->chunk2) + static_cast<uint32_t>(m->chunk1));
}

const SortKeys::Key kCriteria[9] = {
    key_score,           key_entropy,         key_mutual_information, key_score_entropy,
    key_query_position,  key_second_position, key_alignment_identity, key_first_identity,
    key_second_identity,
};

}  // namespace

SortKeys select_sort_keys(int sort_code, const SeqFile* file1, const SeqFile* file2) {
    SortKeys s;
    s.code = sort_code;
    s.group = sort_code / 10;
    s.unit = sort_code % 10;
    s.criterion = s.unit >= 0 && s.unit < 9 ? kCriteria[s.unit] : key_score;
    switch (s.group) {
        case 4:
        case 6:
            s.block = block_chunk1;
            break;
        case 5:
        case 7:
            s.block = block_chunk2;
            break;
        case 8:
            s.block = block_both;
            break;
        default:
            s.block = nullptr;
    }
    s.query_lengths = file1 ? &file1->chunksize : nullptr;
    s.second_count = file2 ? static_cast<uint32_t>(file2->chunk_count) : 0u;
    return s;
}
