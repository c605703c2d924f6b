#include "sequence/twobit_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "base/messages.h"

namespace {

constexpr uint32_t kSignature = 0x1A412743;

// The file's 32- and 64-bit fields in the byte order its signature was written in.
class TwoBitView {
public:
    TwoBitView(const std::string& name, const std::vector<uint8_t>& data) : name_(name), data_(data) {
        // Anything but the native signature counts as swapped; this does not itself verify that
        // the data is .2bit.
        swapped_ = read_raw32(0) != kSignature;
    }

    [[noreturn]] void damaged(const std::string& what) const {
        fatal_error("* Error : \"" + name_ + "\" is a damaged .2bit file: " + what + "\n");
    }

    // Ends the run unless `count` bytes are there from `at`.
    void need(uint64_t at, uint64_t count, const char* what) const {
        // Subtracting, rather than adding at and count, keeps a huge 64-bit offset from wrapping
        // round; the first test keeps the subtraction from going below zero.
        if (at > data_.size() || count > data_.size() - at)
            damaged(std::string(what) + " lies beyond the end of the file");
    }
    uint32_t u32(uint64_t at, const char* what) const {
        need(at, 4, what);
        const uint32_t v = read_raw32(at);
        return swapped_ ? __builtin_bswap32(v) : v;
    }
    uint64_t u64(uint64_t at, const char* what) const {
        const uint64_t lo = u32(at, what), hi = u32(at + 4, what);
        // Each half is already in host order, so only their order is left to settle: in a swapped
        // file the first word is the high half.
        return swapped_ ? (lo << 32) | hi : (hi << 32) | lo;
    }
    uint8_t byte(uint64_t at, const char* what) const {
        need(at, 1, what);
        return data_[at];
    }
    // Does no check of its own: callers pass the range to need() first.
    const uint8_t* bytes(uint64_t at) const { return data_.data() + at; }

private:
    uint32_t read_raw32(uint64_t at) const {
        uint32_t v;
        std::memcpy(&v, data_.data() + at, 4);
        return v;
    }
    const std::string& name_;
    const std::vector<uint8_t>& data_;
    bool swapped_ = false;
};

struct Block {
    uint32_t start, size;
};

// One sequence as the index and its record declare it, read before anything is
// allocated for its letters.
struct Record {
    std::string name;
    uint64_t offset = 0;  // of the record, from the index
    uint32_t dna_size = 0;
    uint64_t blocks_at = 0;  // the N blocks, then the mask blocks
    uint64_t bases_at = 0;   // the packed bases, (dna_size + 3) / 4 bytes
    uint64_t end() const { return bases_at + (static_cast<uint64_t>(dna_size) + 3) / 4; }
};

// Reads a count, then all the starts, then all the sizes, and leaves `at` just past them. With a
// count of 2 at offset 100, starts are at 104 and 108, sizes at 112 and 116, and `at` ends at 120.
std::vector<Block> read_blocks(const TwoBitView& f, uint64_t& at, uint32_t dna_size, const char* what) {
    const uint32_t count = f.u32(at, what);
    at += 4;
    // Also bounds count by the data's size before the vector is allocated.
    f.need(at, 8 * static_cast<uint64_t>(count), what);
    std::vector<Block> blocks(count);
    for (uint32_t i = 0; i < count; ++i) blocks[i].start = f.u32(at + 4 * static_cast<uint64_t>(i), what);
    at += 4 * static_cast<uint64_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
        blocks[i].size = f.u32(at + 4 * static_cast<uint64_t>(i), what);
        // The sum is taken in 64 bits so it cannot wrap; the later writes into the output rely on
        // this bound.
        if (static_cast<uint64_t>(blocks[i].start) + blocks[i].size > dna_size)
            f.damaged(std::string("a") + (what[0] == 'N' ? "n " : " ") + what + " runs past its sequence's end");
    }
    at += 4 * static_cast<uint64_t>(count);
    return blocks;
}

// A name becomes a FASTA header line: a line end would start another record
// there, a NUL would cut it and other control bytes have no place in a name.
void check_name(const TwoBitView& f, const std::string& name, uint32_t k) {
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            f.damaged(strprintf("the name of sequence %u holds the control byte 0x%02X", k + 1, byte));
    }
}

}  // namespace

bool looks_like_twobit(const uint8_t* bytes, size_t size) {
    if (size < 4) return false;
    uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v == kSignature || __builtin_bswap32(v) == kSignature;
}

void twobit_to_fasta(const std::string& name, std::vector<uint8_t>& data) {
    const TwoBitView f(name, data);
    const uint32_t version = f.u32(4, "the header");
    if (version > 1) f.damaged("version " + std::to_string(version) + " is not 0 or 1");
    const uint32_t count = f.u32(8, "the header");
    f.u32(12, "the header");
    // the index: each name, then its record's offset (64-bit from version 1 on);
    // every entry is checked against the file before the next one is kept
    std::vector<Record> records;
    uint64_t at = 16;
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t length = f.byte(at, "the sequence index");
        if (length == 0) f.damaged("sequence " + std::to_string(k + 1) + " has an empty name");
        f.need(at + 1, length, "the sequence index");
        Record r;
        r.name.assign(reinterpret_cast<const char*>(f.bytes(at + 1)), length);
        check_name(f, r.name, k);
        at += 1 + length;
        r.offset = version == 0 ? f.u32(at, "the sequence index") : f.u64(at, "the sequence index");
        at += version == 0 ? 4 : 8;
        records.push_back(std::move(r));
    }
    const uint64_t index_end = at;

    // every record's sizes, checked against the limits and the file before its
    // letters are made
    uint64_t text_size = 0;
    for (Record& r : records) {
        if (r.offset < index_end) f.damaged("the record of \"" + r.name + "\" starts inside the sequence index");
        at = r.offset;
        r.dna_size = f.u32(at, "a sequence record");
        if (r.dna_size > static_cast<uint32_t>(INT_MAX))
            fatal_error(strprintf("* Error : file \"%s\" : sequence \"%s\" is longer than %d letters\n", name.c_str(),
                                  r.name.c_str(), INT_MAX));
        at += 4;
        r.blocks_at = at;
        read_blocks(f, at, r.dna_size, "N block");
        read_blocks(f, at, r.dna_size, "mask block");
        at += 4;  // reserved
        r.bases_at = at;
        f.need(at, r.end() - at, ("the bases of \"" + r.name + "\"").c_str());
        text_size += 3 + r.name.size() + r.dna_size;
    }
    // records that share bytes would let a small file declare any number of bases
    std::vector<const Record*> by_offset;
    for (const Record& r : records) by_offset.push_back(&r);
    std::stable_sort(by_offset.begin(), by_offset.end(),
                     [](const Record* a, const Record* b) { return a->offset < b->offset; });
    for (size_t i = 1; i < by_offset.size(); ++i) {
        const Record& r = *by_offset[i];
        if (r.offset < by_offset[i - 1]->end())
            f.damaged("the records of \"" + by_offset[i - 1]->name + "\" and \"" + r.name + "\" overlap");
    }

    std::vector<uint8_t> text;
    try {
        text.reserve(text_size);
        for (const Record& r : records) {
            at = r.blocks_at;
            const std::vector<Block> n_blocks = read_blocks(f, at, r.dna_size, "N block");
            const std::vector<Block> mask_blocks = read_blocks(f, at, r.dna_size, "mask block");
            text.push_back('>');
            text.insert(text.end(), r.name.begin(), r.name.end());
            text.push_back('\n');
            const size_t first = text.size();
            text.resize(first + r.dna_size);
            uint8_t* out = text.data() + first;
            // two bits a base, the first base in the high bits: T, C, A, G
            static constexpr char kBases[4] = {'T', 'C', 'A', 'G'};
            const uint8_t* in = f.bytes(r.bases_at);
            for (uint32_t i = 0; i < r.dna_size; ++i) out[i] = kBases[(in[i / 4] >> (6 - 2 * (i % 4))) & 3];
            for (const Block& b : n_blocks) std::fill(out + b.start, out + b.start + b.size, 'N');
            for (const Block& b : mask_blocks)
                for (uint8_t* p = out + b.start; p != out + b.start + b.size; ++p) *p = (*p == 'N') ? 'n' : *p | 0x20;
            text.push_back('\n');
        }
    } catch (const std::bad_alloc&) {
        alloc_error("text", "twobit_to_fasta");
    }
    data.swap(text);
}
