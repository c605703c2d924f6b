#include "sequence/fasta_loader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "base/messages.h"
#include "base/processors.h"
#include "sequence/codes.h"
#include "sequence/fastq_reader.h"
#include "sequence/input_format.h"
#include "sequence/stream_reader.h"
#include "sequence/twobit_reader.h"

namespace {

// Byte classes of the text.
enum : uint8_t { kLetter = 1, kBlank = 2, kLineEnd = 4, kHeaderMark = 8, kBad = 16 };
constexpr uint8_t kSpecial = kHeaderMark | kBad;

constexpr std::array<uint8_t, 256> make_byte_kind() {
    std::array<uint8_t, 256> t{};
    for (auto& v : t) v = kBad;
    const char* letters = "ACGTRYNUKWSMVHDBacgtrynukwsmvhdb";
    for (int c = 0; c < 32; ++c) t[static_cast<unsigned char>(letters[c])] = kLetter;
    t[' '] = t['\t'] = kBlank;
    t['\n'] = t['\r'] = kLineEnd;
    t['>'] = t['#'] = t[':'] = kHeaderMark;
    return t;
}
constexpr std::array<uint8_t, 256> kByteKind = make_byte_kind();

// Counted nucleotide of each code: A, C, G, T/U as 0 to 3; 4 for the others,
// which are stored but neither counted nor pushed into the trinucleotide window.
constexpr uint8_t kCounted[32] = {0, 1, 2, 3, 4, 4, 4, 3, 4, 4, 4, 4, 4, 4, 4, 4,
                                  0, 1, 2, 3, 4, 4, 4, 3, 4, 4, 4, 4, 4, 4, 4, 4};

constexpr size_t kMaxNameLength = 1024;

inline bool is_line_end(uint8_t b) { return kByteKind[b] & kLineEnd; }

// Line and column of a position, found lazily: messages are rare, so the line
// ends are counted only up to the position asked for, resuming where the last
// question stopped.
class LineCounter {
public:
    explicit LineCounter(const uint8_t* begin) : scanned_(begin), line_start_(begin) {}
    void locate(const uint8_t* at, long& line, long& column) {
        for (; scanned_ < at; ++scanned_) {
            if (is_line_end(*scanned_)) {
                ++line_;
                line_start_ = scanned_ + 1;
            }
        }
        line = line_;
        column = static_cast<long>(at - line_start_) + 1;
    }

private:
    const uint8_t* scanned_;
    const uint8_t* line_start_;
    long line_ = 1;
};

// Whether the line starting at `p` (an '@') opens a FASTQ record: after it, lines
// of letters only up to a '+' line. In FASTA text such a record would be read as
// letters of the sequence before it, its name and qualities included.
bool fastq_record_at(const uint8_t* p, const uint8_t* end) {
    while (p < end && !is_line_end(*p)) ++p;
    for (;;) {
        while (p < end && is_line_end(*p)) ++p;
        if (p == end) return false;
        if (*p == '+') return true;
        for (; p < end && !is_line_end(*p); ++p)
            if (!(kByteKind[*p] & (kLetter | kBlank))) return false;
    }
}

struct TextCounts {
    int64_t letters = 0;
    int64_t headers = 0;
};

// First pass: validates header marks, warns once per bad byte value, counts.
TextCounts validate_text(const std::string& name, const uint8_t* begin, size_t size) {
    TextCounts counts;
    const uint8_t* p = begin;
    const uint8_t* const end = begin + size;
    LineCounter lines(begin);
    bool reported[256] = {};
    int64_t letters = 0;
    while (p < end) {
        // Blocks of plain sequence lines are counted without a branch per byte.
        constexpr ptrdiff_t kBlock = 64;
        if (end - p >= kBlock) {
            uint8_t seen = 0;
            unsigned block_letters = 0;
            for (ptrdiff_t i = 0; i < kBlock; ++i) {
                const uint8_t kind = kByteKind[p[i]];
                seen |= kind;
                block_letters += kind & kLetter;
            }
            if (!(seen & kSpecial)) {
                letters += block_letters;
                p += kBlock;
                continue;
            }
        }
        const uint8_t kind = kByteKind[*p];
        if (!(kind & kSpecial)) {
            letters += kind & kLetter;
            ++p;
            continue;
        }
        if (kind & kHeaderMark) {
            if (p != begin && !is_line_end(p[-1])) {
                long line, column;
                lines.locate(p, line, column);
                fatal_error(strprintf("* Error : file \"%s\" : invalid header char '%c' on line %ld, column %ld\n",
                                      name.c_str(), *p, line, column));
            }
            ++counts.headers;
            for (++p; p < end && !is_line_end(*p); ++p) {
            }
            if (p < end) ++p;  // the header's line end
            continue;
        }
        if (*p == '@' && (p == begin || is_line_end(p[-1])) && fastq_record_at(p, end)) {
            long line, column;
            lines.locate(p, line, column);
            fatal_error(
                strprintf("* Error : file \"%s\" : a FASTQ record on line %ld among FASTA records: give reads "
                          "and sequences in separate files\n",
                          name.c_str(), line));
        }
        if (!reported[*p]) {
            reported[*p] = true;
            long line, column;
            lines.locate(p, line, column);
            emit_warning(
                WarningKind::input,
                strprintf("* Warning : file \"%s\" : invalid character '%c' (\"0x%2X\") on line %ld, column %ld "
                          "(ignored and not reported anymore on this file)\n",
                          name.c_str(), *p, *p, line, column));
        }
        ++p;
    }
    counts.letters = letters;
    if (letters == 0) fatal_error(strprintf("* Error : empty file \"%s\"\n", name.c_str()));
    if (counts.headers > INT_MAX)
        fatal_error(strprintf("* Error : file \"%s\" : more than %d sequences\n", name.c_str(), INT_MAX));
    return counts;
}

// Chunk lengths are ints everywhere downstream: refuse rather than wrap.
int checked_chunk_size(const std::string& file, const std::string& chunk, int64_t size) {
    if (size > INT_MAX)
        fatal_error(strprintf("* Error : file \"%s\" : sequence \"%s\" is longer than %d letters\n", file.c_str(),
                              chunk.c_str(), INT_MAX));
    return static_cast<int>(size);
}

template <typename Vector>
void allocate(Vector& v, size_t n, const char* what) {
    try {
        v.assign(n, typename Vector::value_type{});
    } catch (const std::bad_alloc&) {
        alloc_error(what, "CreateData");
    }
}

// The nucleotide and trinucleotide counters of the second pass: one counter per
// (letters pushed before this one since the window was emptied: 0, 1, 2 or more)
// x (last three 2-bit values), plus a spare cell for the letters that are not
// counted, so each letter costs one increment and no branch. The nucleotide
// counts are the last values of all cells, the trinucleotides the third row.
struct WindowCounts {
    static constexpr unsigned kRow = 64;
    static constexpr unsigned kSpare = 3 * kRow;
    uint64_t cells[3 * kRow + 1] = {};
    unsigned window = 0;
    unsigned filled = 0;  // row of the next push: 0, kRow or 2 * kRow

    void empty_window() { window = filled = 0; }
};

// Stores the codes of the letters from buf[r] up to the next header mark (or the
// end), skipping every other byte; returns the position of that mark.
size_t store_letters(uint8_t* buf, size_t r, size_t size, size_t& w_io, WindowCounts& counts) {
    size_t w = w_io;
    unsigned window = counts.window;
    unsigned filled = counts.filled;
    uint64_t* cells = counts.cells;
    for (; r < size; ++r) {
        const int8_t code = code_of_byte[buf[r]];
        if (code < 0) {
            if (kByteKind[buf[r]] & kHeaderMark) break;
            continue;
        }
        buf[w++] = static_cast<uint8_t>(code);
        const unsigned v = kCounted[code];
        const bool counted = v < 4;
        const unsigned next = ((window << 2) | (v & 3)) & 63;
        ++cells[counted ? filled + next : WindowCounts::kSpare];
        window = counted ? next : window;
        filled = counted ? std::min(filled + WindowCounts::kRow, 2 * WindowCounts::kRow) : filled;
    }
    w_io = w;
    counts.window = window;
    counts.filled = filled;
    return r;
}

// Before the blanks of a header are made '_'.
NameWord first_word(const std::string& header) {
    auto blank = [](char c) { return (kByteKind[static_cast<uint8_t>(c)] & kBlank) != 0; };
    size_t b = 0;
    while (b < header.size() && blank(header[b])) ++b;
    size_t e = b;
    while (e < header.size() && !blank(header[e])) ++e;
    return NameWord{static_cast<uint32_t>(b), static_cast<uint32_t>(e - b)};
}

// Second pass, in place: codes are written over the text they come from (one
// code per letter read, so the write position never passes the read position).
void store_codes(const std::string& name, uint8_t* buf, size_t size, const TextCounts& counts, SeqFile& out) {
    const size_t slots = counts.headers > 0 ? static_cast<size_t>(counts.headers) : 1;
    allocate(out.chunkname, slots, "chunkname");
    allocate(out.chunksize, slots, "chunksize");
    allocate(out.chunkstart, slots, "chunkstart");
    allocate(out.chunkid, slots, "chunkid");

    WindowCounts windows;
    size_t w = 0;
    size_t s = 0;
    int k = 0;
    std::string chunk_name;

    for (size_t r = store_letters(buf, 0, size, w, windows); r < size; r = store_letters(buf, r, size, w, windows)) {
        // a header closes the previous chunk
        if (k == 0)
            w = 0;  // letters before the first header are overwritten by the first chunk
        else if (s < w)
            out.chunksize[k - 1] = checked_chunk_size(name, out.chunkname[k - 1], static_cast<int64_t>(w - s));
        else
            --k;  // the previous chunk is empty: its slot is reused
        out.chunkstart[k] = static_cast<int64_t>(w);
        const size_t name_begin = ++r;
        while (r < size && !is_line_end(buf[r])) ++r;
        const size_t name_length = std::min(r - name_begin, kMaxNameLength);
        try {
            chunk_name.assign(reinterpret_cast<const char*>(buf + name_begin), name_length);
            out.chunkid[k] = first_word(chunk_name);
            for (char& c : chunk_name)
                if (kByteKind[static_cast<uint8_t>(c)] & kBlank) c = '_';
            out.chunkname[k] = chunk_name;
        } catch (const std::bad_alloc&) {
            alloc_error("chunkname[j]", "CreateData");
        }
        ++k;
        s = w;
        windows.empty_window();
    }

    const int64_t total = counts.letters;
    size_t covered = w;  // codes before this offset belong to a chunk or stand before the first header
    if (k == 0 || (s >= w && k == 1)) {
        // no header, or only letters before the one header: one chunk named by the file
        out.chunkname[0] = name;
        out.chunkid[0] = NameWord{0, static_cast<uint32_t>(name.size())};
        out.chunksize[0] = checked_chunk_size(name, name, total);
        out.chunkstart[0] = 0;
        out.chunk_count = 1;
        covered = static_cast<size_t>(total);
    } else if (s < w) {
        out.chunksize[k - 1] = checked_chunk_size(name, out.chunkname[k - 1], static_cast<int64_t>(w - s));
        out.chunk_count = k;
    } else {
        out.chunk_count = k - 1;  // a header at the end holds nothing: dropped
    }
    // Letters overwritten by the first chunk leave a tail of text bytes: make it N.
    if (covered < static_cast<size_t>(total)) std::memset(buf + covered, kCodeN, static_cast<size_t>(total) - covered);
    out.chunkname.resize(out.chunk_count);
    out.chunksize.resize(out.chunk_count);
    out.chunkstart.resize(out.chunk_count);
    out.chunkid.resize(out.chunk_count);

    for (unsigned c = 0; c < WindowCounts::kSpare; ++c) out.base_count[c & 3] += windows.cells[c];
    for (unsigned i = 0; i < WindowCounts::kRow; ++i) out.trinuc_count[i] += windows.cells[2 * WindowCounts::kRow + i];
    out.total = total;
}

}  // namespace

void CreateDataInPlace(const std::string& name, std::vector<uint8_t>&& text, SeqFile& out) {
    out.file_name = name;
    if (looks_like_twobit(text.data(), text.size()))
        twobit_to_fasta(name, text);
    else if ((out.from_fastq = looks_like_fastq(text.data(), text.size())))
        fastq_to_fasta(name, text, out.keep_quality ? &out.quality : nullptr);
    // a library search stopped while a large input loads leaves between its passes
    check_search_stop();
    const TextCounts counts = validate_text(name, text.data(), text.size());
    check_search_stop();
    const size_t raw_size = text.size();
    store_codes(name, text.data(), raw_size, counts, out);
    check_search_stop();
    const size_t total = static_cast<size_t>(counts.letters);
    text.resize(total);
    // The bytes between the letters and the end of the text were touched, so they
    // stay resident: worth a copy only when they are many (long names, wide gaps).
    if (raw_size - total > total / 8) {
        try {
            text.shrink_to_fit();
        } catch (const std::bad_alloc&) {
            // keeping the larger buffer is harmless
        }
    }
    out.data = std::move(text);
    // every letter of a kept read is a code, so the qualities follow the chunks
    // one for one; empty reads give no chunk and no quality
    if (!out.quality.empty()) {
        int64_t at = 0;
        for (int k = 0; k < out.chunk_count; ++k) {
            out.quality_start.push_back(at);
            at += out.chunksize[static_cast<size_t>(k)];
        }
        if (at != static_cast<int64_t>(out.quality.size())) {
            out.quality.clear();
            out.quality_start.clear();
        }
    }
}

void CreateDataFromBuffer(const std::string& name, const uint8_t* bytes, size_t size, SeqFile& out) {
    std::vector<uint8_t> text;
    try {
        text.assign(bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        alloc_error("data", "CreateData");
    }
    CreateDataInPlace(name, std::move(text), out);
}

void CreateData(const std::string& name, FILE* stream, SeqFile& out) {
    if (stream == nullptr) {
        fatal_error(strprintf("* Error : unable to open \"%s\": errno = %d \n", name.c_str(), errno));
    }
    std::vector<uint8_t> text = read_whole_stream(name, stream);
    std::fclose(stream);
    CreateDataInPlace(name, std::move(text), out);
}
