/*
 * Builds a second code array with the same chunk layout as the loaded one, each chunk holding its
 * own reverse complement.
 */
#include <new>

#include "base/messages.h"
#include "sequence/codes.h"
#include "sequence/composition.h"

std::vector<uint8_t> CreateDataReverseComplement(const SeqFile& f) {
    std::vector<uint8_t> rev;
    try {
        rev.resize(static_cast<size_t>(f.total));
    } catch (const std::bad_alloc&) {
        alloc_error("data_rev", "CreateDataReverseComplement");
    }
    const uint8_t* src = f.data.data();
    uint8_t* dst = rev.data();
    for (int i = 0; i < f.chunk_count; ++i) {
        const int64_t start = f.chunkstart[i];
        const int64_t length = f.chunksize[i];
        // each chunk's reverse complement occupies the chunk's own offsets
        const uint8_t* in = src + start;
        // Writing runs backwards: with start 10 and length 4, code 10 lands complemented at 13.
        uint8_t* out = dst + start + length - 1;
        for (int64_t k = 0; k < length; ++k) *out-- = complement_code[in[k]];
    }
    return rev;
}
