#include "parts/part_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "records/records.h"
#include "sequence/seqfile.h"

namespace {

// A line of a few numbers: part, chunk, counters, message and end lines.
constexpr size_t kShortLine = 1024;
// An input name or a setting (the substitution table, a few kB, is the longest).
constexpr size_t kHeaderLine = size_t{1} << 20;
constexpr size_t kMaxSettings = 1000;
constexpr int64_t kMaxParts = 1000000;  // the range of --part
// The shortest record of each kind, to bound a declared count by the bytes left:
// "ma" with 24 one-digit fields and one tuple; "message e 0" with its empty text.
constexpr int64_t kShortestMa = 2 + 2 * 27 + 1;
constexpr int64_t kShortestMessage = 11 + 2;
// Per field of an ma line: a blank and an int; the fixed fields, then three per tuple.
constexpr size_t kIntField = 12;

float bits_float(uint32_t b) {
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Closes its descriptor however the reader is left, an unwinding error included.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

// The bytes of a part file, read in order and checksummed as they go.
class PartReader {
public:
    explicit PartReader(const std::string& name) : name_(name), buffer_(1 << 16) {
        // a FIFO without a writer must not hold the open; only regular files are read
        file_.fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (file_.fd < 0) read_error(errno);
        struct stat st {};
        if (fstat(file_.fd, &st) != 0) read_error(errno);
        if (!S_ISREG(st.st_mode))
            fatal_error(strprintf("* Error : cannot read part file \"%s\": it is not a regular file\n", name.c_str()));
        size_ = st.st_size;
    }

    // Up to n bytes from `offset`, apart from the reading in order.
    std::string peek(int64_t offset, size_t n) const {
        std::string bytes(n, '\0');
        ssize_t got;
        do got = pread(file_.fd, bytes.data(), n, offset);
        while (got < 0 && errno == EINTR);
        if (got < 0) read_error(errno);
        bytes.resize(static_cast<size_t>(got));
        return bytes;
    }

    // Whether the file has an end line: a file cut short anywhere lacks it. The
    // last line is looked at first; only a file that does not end with one is searched.
    bool has_end_line() const {
        if (ends_with_end_line()) return true;
        constexpr size_t kBlock = 1 << 16;
        for (int64_t at = 0; at < size_; at += kBlock - 5) {
            if (peek(at, kBlock).find("\nend ") != std::string::npos) return true;
        }
        return false;
    }

    bool ends_with_end_line() const {
        const size_t n = static_cast<size_t>(std::min<int64_t>(size_, 64));
        const std::string tail = peek(size_ - static_cast<int64_t>(n), n);
        if (tail.empty() || tail.back() != '\n') return false;
        const size_t start = tail.rfind('\n', tail.size() - 2);
        const std::string_view last = std::string_view(tail).substr(start == std::string::npos ? 0 : start + 1);
        return starts_with(last, "end ") && (start != std::string::npos || n == static_cast<size_t>(size_));
    }

    // The next line without its line break, valid until the next call; false at
    // the end of the file. A line longer than `cap` is damage.
    bool next(std::string_view& line, size_t cap, bool count = true) {
        line_.clear();
        bool any = false;
        for (;;) {
            if (at_ == end_ && !fill()) {
                if (!any) return false;
                incomplete();
            }
            any = true;
            const char* from = buffer_.data() + at_;
            const void* nl = std::memchr(from, '\n', end_ - at_);
            const size_t n = nl ? static_cast<size_t>(static_cast<const char*>(nl) - from) : end_ - at_;
            if (line_.size() + n > cap) {
                ++line_number_;
                damaged();
            }
            line_.append(from, n);
            at_ += n;
            if (nl) {
                ++at_;
                break;
            }
        }
        consumed_ += static_cast<int64_t>(line_.size()) + 1;
        ++line_number_;
        if (count) add_to_checksum(line_);
        line = line_;
        return true;
    }

    // A line that must be there.
    std::string_view need(size_t cap) {
        std::string_view line;
        if (!next(line, cap)) incomplete();
        return line;
    }

    // `size` bytes and the line break after them.
    std::string text(int64_t size) {
        if (size >= remaining()) damaged();
        std::string t;
        t.reserve(static_cast<size_t>(size));
        while (t.size() < static_cast<size_t>(size)) {
            if (at_ == end_ && !fill()) incomplete();
            const size_t n = std::min(static_cast<size_t>(size) - t.size(), end_ - at_);
            t.append(buffer_.data() + at_, n);
            at_ += n;
        }
        if (at_ == end_ && !fill()) incomplete();
        if (buffer_[at_++] != '\n') damaged();
        consumed_ += size + 1;
        sum_.add(t);
        sum_.add("\n", 1);
        line_number_ += std::count(t.begin(), t.end(), '\n') + 1;
        return t;
    }

    // The bytes of the file not read yet (by its size when it was opened).
    int64_t remaining() const { return size_ > consumed_ ? size_ - consumed_ : 0; }
    bool at_end() { return at_ == end_ && !fill(); }

    uint64_t checksum() const { return sum_.value(); }
    void add_to_checksum(std::string_view line) {
        sum_.add(line.data(), line.size());
        sum_.add("\n", 1);
    }

    [[noreturn]] void incomplete() const {
        fatal_error(
            strprintf("* Error : part file \"%s\" is incomplete (it has no end line): its part was "
                      "interrupted or is still running; run that part again\n",
                      name_.c_str()));
    }
    [[noreturn]] void damaged() const {
        fatal_error(strprintf("* Error : part file \"%s\" is damaged (line %lld): run its part again\n", name_.c_str(),
                              line_number_));
    }
    [[noreturn]] void read_error(int err) const {
        fatal_error(
            strprintf("* Error : cannot read part file \"%s\": %s\n", name_.c_str(), std::strerror(err ? err : EIO)));
    }

private:
    bool fill() {
        ssize_t n;
        do n = read(file_.fd, buffer_.data(), buffer_.size());
        while (n < 0 && errno == EINTR);
        if (n < 0) read_error(errno);
        at_ = 0;
        end_ = static_cast<size_t>(n);
        return n > 0;
    }

    const std::string& name_;
    Descriptor file_;
    int64_t size_ = 0;
    int64_t consumed_ = 0;
    std::vector<char> buffer_;
    size_t at_ = 0, end_ = 0;
    std::string line_;
    Checksum sum_;
    long long line_number_ = 0;
};

// The blank-separated fields of a line, read in turn.
class Fields {
public:
    Fields(std::string_view line, const PartReader& reader) : line_(line), reader_(reader) {}

    std::string_view word() {
        if (at_ >= line_.size()) reader_.damaged();
        size_t end = line_.find(' ', at_);
        if (end == std::string_view::npos) end = line_.size();
        const std::string_view w = line_.substr(at_, end - at_);
        at_ = end + 1;
        return w;
    }
    // What is left of the line, blanks included.
    std::string_view rest() {
        const std::string_view r = at_ < line_.size() ? line_.substr(at_) : std::string_view();
        at_ = line_.size();
        return r;
    }
    int64_t integer(int64_t low, int64_t high) {
        const std::string_view w = word();
        int64_t v = 0;
        const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
        if (w.empty() || ec != std::errc() || end != w.data() + w.size() || v < low || v > high) reader_.damaged();
        return v;
    }
    int number(int64_t low = INT32_MIN, int64_t high = INT32_MAX) { return static_cast<int>(integer(low, high)); }
    uint64_t hex(size_t digits) {
        const std::string_view w = word();
        uint64_t v = 0;
        const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v, 16);
        if (w.size() != digits || ec != std::errc() || end != w.data() + w.size()) reader_.damaged();
        return v;
    }
    void expect(std::string_view keyword) {
        if (word() != keyword) reader_.damaged();
    }
    void finish() const {
        if (at_ < line_.size()) reader_.damaged();
    }

private:
    std::string_view line_;
    const PartReader& reader_;
    size_t at_ = 0;
};

// What the inputs allow, worked out once per file.
struct Limits {
    const PartBounds& bounds;
    int chunks1, chunks2;
    int longest2;
    size_t header_line;  // the share line lists up to every query sequence
};

Limits limits_of(const PartBounds& b) {
    Limits l{b, b.first->chunk_count, b.second->chunk_count, 0, kHeaderLine};
    for (int k = 0; k < l.chunks2; ++k) l.longest2 = std::max(l.longest2, b.second->chunksize[k]);
    l.header_line = std::max(kHeaderLine, 16 + kIntField * (static_cast<size_t>(l.chunks1) + 1));
    return l;
}

void read_counters(PartReader& r, char strand, StrandCounters& c) {
    Fields f(r.need(kShortLine), r);
    f.expect("counters");
    if (f.word() != std::string_view(&strand, 1)) r.damaged();
    for (auto count : kStrandCounts) c.*count = f.integer(0, INT64_MAX);
    for (int& count : c.MAcount) count = f.number(0, INT32_MAX);
    f.finish();
}

// An alignment record of chunk c, checked against its sequences field by field
// before anything is allocated. Its tuples lie inside it, one after the other
// along the second sequence (the order of the scan; on the first one, tuples of
// neighbouring diagonals may overlap); a tuple may be empty.
void read_ma(PartReader& r, const Limits& lim, const PartHeader& h, ChunkRecord& c) {
    const int64_t size1 = lim.bounds.first->chunksize[static_cast<size_t>(c.chunk)];
    const size_t cap = 30 * kIntField + 3 * kIntField * static_cast<size_t>(size1 + lim.longest2 + 1);
    Fields f(r.need(cap), r);
    f.expect("ma");
    MA v{};
    v.chunk1 = f.number(c.chunk, c.chunk);
    v.chunk2 = f.number(h.first2, h.end2 - 1);  // a sequence of the part's range
    const int64_t size2 = lim.bounds.second->chunksize[static_cast<size_t>(v.chunk2)];
    v.reverse =
        static_cast<uint8_t>(f.integer(lim.bounds.strand_mode == 1 ? 1 : 0, lim.bounds.strand_mode == 0 ? 0 : 1));
    v.left1 = f.number(0, size1 - 1);
    v.left2 = f.number(0, size2 - 1);
    v.right1 = f.number(v.left1 + 1, size1);
    v.right2 = f.number(v.left2 + 1, size2);
    v.score = f.number();
    v.entropy = bits_float(static_cast<uint32_t>(f.hex(8)));
    v.mutual_information = bits_float(static_cast<uint32_t>(f.hex(8)));
    if (!std::isfinite(v.entropy) || !std::isfinite(v.mutual_information)) r.damaged();
    // every count of the statistics is of columns of the alignment
    const int64_t columns = std::min<int64_t>(INT32_MAX, int64_t{v.right1} - v.left1 + v.right2 - v.left2);
    for (int& n : v.triplet_mutations) n = f.number(0, columns);
    for (int* n :
         {&v.transitions, &v.transversions, &v.gaps, &v.insert_bases1, &v.insert_bases2, &v.inserts1, &v.inserts2})
        *n = f.number(0, columns);
    for (int& n : v.triplet_mutations2) n = f.number(0, columns);
    const int64_t tuples = f.integer(1, columns);

    auto* m = static_cast<MA*>(std::calloc(1, sizeof(MA)));
    if (!m) alloc_error("ma", "read_part_file");
    *m = v;
    (c.tail ? c.tail->next : c.head) = m;
    c.tail = m;
    tuple** link = &m->tuples;
    int64_t last_end2 = v.left2;
    for (int64_t k = 0; k < tuples; ++k) {
        const int64_t right2 = f.number(last_end2, v.right2);
        const int64_t diag = f.number();
        const int64_t size = f.number(0, right2 - last_end2);
        const int64_t end1 = right2 - diag;
        if (end1 - size < v.left1 || end1 > v.right1) r.damaged();
        last_end2 = right2;
        *link = CreateTuple(static_cast<int>(right2), static_cast<int>(diag), static_cast<int>(size));
        link = &(*link)->next;
    }
    f.finish();
}

void read_chunk(PartReader& r, std::string_view line, const Limits& lim, const PartHeader& h, ChunkRecord& c,
                size_t index) {
    Fields f(line, r);
    f.expect("chunk");
    c.chunk = f.number(0, lim.chunks1 - 1);
    // the share's sequences in its order, once each
    if (index >= h.share.size() || c.chunk != h.share[index]) r.damaged();
    c.threshold = f.number();
    const int64_t alignments = f.integer(0, r.remaining() / kShortestMa);
    const int64_t messages = f.integer(0, r.remaining() / kShortestMessage);
    f.finish();
    read_counters(r, 'f', c.forward);
    read_counters(r, 'r', c.reverse);
    for (int64_t k = 0; k < messages; ++k) {
        Fields g(r.need(kShortLine), r);
        g.expect("message");
        const std::string_view stream = g.word();
        if (stream != "e" && stream != "o") r.damaged();
        const char kind = stream[0];
        const int64_t size = g.integer(0, r.remaining());
        g.finish();
        c.messages.emplace_back(kind, r.text(size));
    }
    for (int64_t k = 0; k < alignments; ++k) read_ma(r, lim, h, c);
}

void check_magic(const PartReader& r, const std::string& name) {
    const std::string head = r.peek(0, 64);
    if (!starts_with(head, "trevo-part "))
        fatal_error(strprintf("* Error : \"%s\" is not a trevo part file (made by --part I/N)\n", name.c_str()));
    const std::string_view first = std::string_view(head).substr(0, head.find('\n'));
    if (first != kPartMagic)
        fatal_error(
            strprintf("* Error : part file \"%s\" is of another form (\"%s\", this trevo reads \"%s\"): "
                      "make the parts again with this trevo\n",
                      name.c_str(), quoted_prefix(first, 32).c_str(), kPartMagic));
}

// The header up to the share: what identifies the run the part belongs to.
// Returns the line after it (the share's).
std::string read_identity(PartReader& r, const Limits& lim, PartHeader& h) {
    if (r.need(kShortLine) != kPartMagic) r.damaged();
    {
        Fields f(r.need(kShortLine), r);
        f.expect("part");
        h.index = f.number(1, kMaxParts);
        h.count = f.number(h.index, kMaxParts);
        f.finish();
    }
    std::string_view line = r.need(lim.header_line);
    for (; starts_with(line, "input "); line = r.need(lim.header_line)) {
        Fields f(line, r);
        f.expect("input");
        if (f.integer(1, 2) != static_cast<int64_t>(h.run.inputs.size()) + 1) r.damaged();
        RunInput in;
        in.bases = f.integer(0, INT64_MAX);
        in.sequences = f.number(0, INT32_MAX);
        in.checksum = f.hex(16);
        in.name = f.rest();
        h.run.inputs.push_back(in);
    }
    if (h.run.inputs.empty()) r.damaged();
    for (; starts_with(line, "setting "); line = r.need(lim.header_line)) {
        if (h.run.settings.size() == kMaxSettings) r.damaged();
        Fields f(line, r);
        f.expect("setting");
        const std::string key(f.word());
        h.run.settings.emplace_back(key, f.rest());
    }
    return std::string(line);
}

// The share (its line read already) and the second-file range, bounded by this run's inputs.
void read_share(PartReader& r, const Limits& lim, const std::string& line, PartHeader& h) {
    {
        Fields f(line, r);
        f.expect("share");
        const int64_t count = f.integer(0, lim.chunks1);
        int64_t last = -1;
        for (int64_t k = 0; k < count; ++k) {
            last = f.integer(last + 1, lim.chunks1 - 1);
            h.share.push_back(static_cast<int>(last));
        }
        f.finish();
    }
    Fields f(r.need(kShortLine), r);
    f.expect("second");
    h.first2 = f.number(0, lim.chunks2);
    h.end2 = f.number(h.first2, lim.chunks2);
    f.finish();
}

}  // namespace

void read_part_file(const std::string& name, const PartBounds& bounds, PartFile& part,
                    const std::function<void(const PartFile&)>& check_header) {
    part.name = name;
    PartReader r(part.name);
    check_magic(r, part.name);
    if (!r.has_end_line()) r.incomplete();
    const Limits lim = limits_of(bounds);
    // the run the part belongs to is checked before the lines that only its inputs bound
    const std::string share_line = read_identity(r, lim, part.header);
    check_header(part);
    read_share(r, lim, share_line, part.header);
    for (;;) {
        const uint64_t before = r.checksum();
        std::string_view line;
        if (!r.next(line, kShortLine, false)) r.incomplete();
        if (starts_with(line, "end ")) {
            Fields f(line, r);
            f.expect("end");
            const int64_t chunks = f.integer(0, INT64_MAX);
            const uint64_t sum = f.hex(16);
            f.finish();
            if (chunks != static_cast<int64_t>(part.chunks.size()) || sum != before || !r.at_end())
                fatal_error(
                    strprintf("* Error : part file \"%s\" is damaged (its record count or checksum does not "
                              "match its contents): run its part again\n",
                              part.name.c_str()));
            return;
        }
        // the line counts towards the checksum once it is known not to be the end line
        r.add_to_checksum(line);
        const size_t index = part.chunks.size();
        read_chunk(r, line, lim, part.header, part.chunks.emplace_back(), index);
    }
}
