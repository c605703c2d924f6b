#include "sequence/random_sequence.h"

#include <new>
#include <string>

#include "base/messages.h"

namespace {

// SplitMix64: a fixed generator, so that a seed means the same bases everywhere
// (the standard library's distributions are not specified bit for bit).
uint64_t next_random(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

SeqFile* random_seqfile(const double freq[4], int chunks, int length, uint64_t seed) {
    // Cumulative bounds on 2^32, compared with the top 32 bits of each draw.
    double sum = freq[0] + freq[1] + freq[2] + freq[3];
    uint64_t bound[3];
    double acc = 0;
    for (int b = 0; b < 3; ++b) {
        acc += freq[b];
        bound[b] = static_cast<uint64_t>(acc / sum * 4294967296.0);
    }
    SeqFile* f = nullptr;
    try {
        f = new SeqFile();
        f->file_name = "random";
        f->data.resize(static_cast<size_t>(chunks) * static_cast<size_t>(length));
        for (int c = 0; c < chunks; ++c) {
            f->chunkname.push_back("random_" + std::to_string(c + 1));
            f->chunksize.push_back(length);
            f->chunkstart.push_back(static_cast<int64_t>(c) * length);
        }
    } catch (const std::bad_alloc&) {
        alloc_error("data", "random_seqfile");
    }
    f->chunk_count = chunks;
    f->total = static_cast<int64_t>(chunks) * length;
    uint64_t state = seed;
    unsigned previous = 0;  // the two bases before, for the trinucleotide counts
    for (int c = 0; c < chunks; ++c) {
        uint8_t* codes = f->data.data() + f->chunkstart[c];
        for (int i = 0; i < length; ++i) {
            const uint64_t r = next_random(state) >> 32;
            const unsigned b = r < bound[0] ? 0u : r < bound[1] ? 1u : r < bound[2] ? 2u : 3u;
            codes[i] = static_cast<uint8_t>(b);
            f->base_count[b]++;
            previous = ((previous << 2) | b) & 63u;
            if (i >= 2) f->trinuc_count[previous]++;
        }
    }
    return f;
}
