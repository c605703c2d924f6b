#include "parts/part_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/messages.h"
#include "records/records.h"

namespace {

constexpr const char* kMagic = "trevo-part 2";

uint32_t float_bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

float bits_float(uint32_t b) {
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

std::string counters_line(char strand, const StrandCounters& c) {
    std::string line = strprintf("counters %c %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld %lld",
                                 strand, static_cast<long long>(c.keys_removed), static_cast<long long>(c.single_hits),
                                 static_cast<long long>(c.single_hit_tests), static_cast<long long>(c.single_hit_exts),
                                 static_cast<long long>(c.align_tested), static_cast<long long>(c.chains_built),
                                 static_cast<long long>(c.align_detected), static_cast<long long>(c.grouping_tests),
                                 static_cast<long long>(c.align_postpros), static_cast<long long>(c.align_linked),
                                 static_cast<long long>(c.time_preproc), static_cast<long long>(c.time_chain),
                                 static_cast<long long>(c.time_align), static_cast<long long>(c.time_postpro));
    for (int count : c.MAcount) {
        line += ' ';
        line += std::to_string(count);
    }
    return line + "\n";
}

std::string ma_line(const MA* m) {
    int tuples = 0;
    for (const tuple* t = m->tuples; t; t = t->next) ++tuples;
    std::string line = strprintf(
        "ma %d %d %d %d %d %d %d %d %08x %08x %d %d %d %d %d %d %d %d %d %d %d %d %d %d", m->chunk1, m->chunk2,
        static_cast<int>(m->reverse), m->left1, m->left2, m->right1, m->right2, m->score, float_bits(m->entropy),
        float_bits(m->mutual_information), m->triplet_mutations[0], m->triplet_mutations[1], m->triplet_mutations[2],
        m->transitions, m->transversions, m->gaps, m->insert_bases1, m->insert_bases2, m->inserts1, m->inserts2,
        m->triplet_mutations2[0], m->triplet_mutations2[1], m->triplet_mutations2[2], tuples);
    for (const tuple* t = m->tuples; t; t = t->next) line += strprintf(" %d %d %d", t->right2, t->diag, t->size);
    return line + "\n";
}

// A name on one line: line breaks would end the field early.
std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = '?';
    return text;
}

}  // namespace

void PartWriter::put(const std::string& text) {
    sum_.add(text);
    std::fwrite(text.data(), 1, text.size(), out_);
}

void PartWriter::header(const PartHeader& h) {
    put(std::string(kMagic) + "\n");
    put(strprintf("part %d %d\n", h.index, h.count));
    for (size_t k = 0; k < h.run.inputs.size(); ++k) {
        const RunInput& in = h.run.inputs[k];
        put(strprintf("input %d %lld %d %s ", static_cast<int>(k + 1), static_cast<long long>(in.bases), in.sequences,
                      hex_checksum(in.checksum).c_str()) +
            one_line(in.name) + "\n");
    }
    for (const auto& [name, value] : h.run.settings) put(strprintf("setting %s %s\n", name.c_str(), value.c_str()));
    std::string share = strprintf("share %zu", h.share.size());
    for (int m : h.share) {
        share += ' ';
        share += std::to_string(m);
    }
    put(share + "\n");
    put(strprintf("second %d %d\n", h.first2, h.end2));
}

void PartWriter::chunk(const ChunkRecord& c) {
    long long alignments = 0;
    for (const MA* m = c.head; m; m = m->next) ++alignments;
    put(strprintf("chunk %d %d %lld %d\n", c.chunk, c.threshold, alignments, static_cast<int>(c.messages.size())));
    put(counters_line('f', c.forward));
    put(counters_line('r', c.reverse));
    for (const auto& [stream, text] : c.messages) {
        put(strprintf("message %c %zu\n", stream, text.size()));
        put(text + "\n");
    }
    for (const MA* m = c.head; m; m = m->next) put(ma_line(m));
    ++chunks_;
}

void PartWriter::end() {
    const std::string line =
        strprintf("end %lld %s\n", static_cast<long long>(chunks_), hex_checksum(sum_.value()).c_str());
    std::fwrite(line.data(), 1, line.size(), out_);
}

namespace {

// Lines of a part file, checksummed as they are read.
class PartReader {
public:
    PartReader(const std::string& name, FILE* in) : name_(name), in_(in) {}
    ~PartReader() { std::free(buffer_); }
    PartReader(const PartReader&) = delete;
    PartReader& operator=(const PartReader&) = delete;

    // The next line without its line break; false at the end of the file.
    bool next(std::string& line, bool count = true) {
        errno = 0;
        ssize_t n = getline(&buffer_, &capacity_, in_);
        if (n < 0) {
            if (std::ferror(in_))
                fatal_error(strprintf("* Error : cannot read part file \"%s\": %s\n", name_.c_str(),
                                      std::strerror(errno ? errno : EIO)));
            return false;
        }
        if (count) sum_.add(buffer_, static_cast<size_t>(n));
        ++line_number_;
        if (n == 0 || buffer_[n - 1] != '\n') incomplete();
        line.assign(buffer_, static_cast<size_t>(n - 1));
        return true;
    }

    // A line that must be there.
    std::string need() {
        std::string line;
        if (!next(line)) incomplete();
        return line;
    }

    // `size` bytes and the line break after them.
    std::string text(size_t size) {
        std::string t(size, '\0');
        if (size && std::fread(t.data(), 1, size, in_) != size) incomplete();
        int nl = std::fgetc(in_);
        if (nl == EOF) incomplete();
        if (nl != '\n') damaged();
        sum_.add(t);
        sum_.add("\n", 1);
        for (char c : t) line_number_ += c == '\n';
        ++line_number_;
        return t;
    }

    uint64_t checksum() const { return sum_.value(); }
    void add_to_checksum(const std::string& line) {
        sum_.add(line);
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
                              static_cast<long long>(line_number_)));
    }

private:
    const std::string& name_;
    FILE* in_;
    char* buffer_ = nullptr;
    size_t capacity_ = 0;
    Checksum sum_;
    long long line_number_ = 0;
};

// The blank-separated fields of a line, read in turn.
class Fields {
public:
    Fields(const std::string& line, const PartReader& reader) : line_(line), reader_(reader) {}

    std::string word() {
        if (at_ >= line_.size()) reader_.damaged();
        size_t end = line_.find(' ', at_);
        if (end == std::string::npos) end = line_.size();
        std::string w = line_.substr(at_, end - at_);
        at_ = end + 1;
        return w;
    }
    // What is left of the line, blanks included.
    std::string rest() {
        std::string r = at_ < line_.size() ? line_.substr(at_) : std::string();
        at_ = line_.size();
        return r;
    }
    long long integer(long long low, long long high) {
        const std::string w = word();
        errno = 0;
        char* end;
        long long v = std::strtoll(w.c_str(), &end, 10);
        if (w.empty() || errno == ERANGE || *end != '\0' || v < low || v > high) reader_.damaged();
        return v;
    }
    int number() { return static_cast<int>(integer(INT32_MIN, INT32_MAX)); }
    uint64_t hex(int digits) {
        const std::string w = word();
        char* end;
        unsigned long long v = std::strtoull(w.c_str(), &end, 16);
        if (static_cast<int>(w.size()) != digits || *end != '\0') reader_.damaged();
        return v;
    }
    void expect(const char* keyword) {
        if (word() != keyword) reader_.damaged();
    }
    void finish() const {
        if (at_ < line_.size()) reader_.damaged();
    }

private:
    const std::string& line_;
    const PartReader& reader_;
    size_t at_ = 0;
};

void read_counters(PartReader& r, char strand, StrandCounters& c) {
    const std::string line = r.need();
    Fields f(line, r);
    f.expect("counters");
    if (f.word() != std::string(1, strand)) r.damaged();
    int64_t* fields[] = {&c.keys_removed, &c.single_hits,    &c.single_hit_tests, &c.single_hit_exts, &c.align_tested,
                         &c.chains_built, &c.align_detected, &c.grouping_tests,   &c.align_postpros,  &c.align_linked,
                         &c.time_preproc, &c.time_chain,     &c.time_align,       &c.time_postpro};
    for (int64_t* v : fields) *v = f.integer(INT64_MIN, INT64_MAX);
    for (int& count : c.MAcount) count = f.number();
    f.finish();
}

MA* read_ma(PartReader& r) {
    const std::string line = r.need();
    Fields f(line, r);
    f.expect("ma");
    auto* m = static_cast<MA*>(std::calloc(1, sizeof(MA)));
    if (!m) alloc_error("ma", "read_part_file");
    m->chunk1 = f.number();
    m->chunk2 = f.number();
    m->reverse = static_cast<uint8_t>(f.integer(0, 1));
    m->left1 = f.number();
    m->left2 = f.number();
    m->right1 = f.number();
    m->right2 = f.number();
    m->score = f.number();
    m->entropy = bits_float(static_cast<uint32_t>(f.hex(8)));
    m->mutual_information = bits_float(static_cast<uint32_t>(f.hex(8)));
    for (int& v : m->triplet_mutations) v = f.number();
    m->transitions = f.number();
    m->transversions = f.number();
    m->gaps = f.number();
    m->insert_bases1 = f.number();
    m->insert_bases2 = f.number();
    m->inserts1 = f.number();
    m->inserts2 = f.number();
    for (int& v : m->triplet_mutations2) v = f.number();
    const long long tuples = f.integer(0, INT32_MAX);
    tuple** link = &m->tuples;
    for (long long k = 0; k < tuples; ++k) {
        const int right2 = f.number();
        const int diag = f.number();
        const int size = f.number();
        *link = CreateTuple(right2, diag, size);
        link = &(*link)->next;
    }
    f.finish();
    return m;
}

void read_chunk(PartReader& r, const std::string& line, ChunkRecord& c) {
    Fields f(line, r);
    f.expect("chunk");
    c.chunk = static_cast<int>(f.integer(0, INT32_MAX));
    c.threshold = f.number();
    const long long alignments = f.integer(0, INT64_MAX);
    const long long messages = f.integer(0, INT32_MAX);
    f.finish();
    read_counters(r, 'f', c.forward);
    read_counters(r, 'r', c.reverse);
    for (long long k = 0; k < messages; ++k) {
        const std::string head = r.need();
        Fields g(head, r);
        g.expect("message");
        const std::string stream = g.word();
        if (stream != "e" && stream != "o") r.damaged();
        const long long size = g.integer(0, INT64_MAX);
        g.finish();
        c.messages.emplace_back(stream[0], r.text(static_cast<size_t>(size)));
    }
    for (long long k = 0; k < alignments; ++k) {
        MA* m = read_ma(r);
        if (c.tail)
            c.tail->next = m;
        else
            c.head = m;
        c.tail = m;
    }
}

void read_header(PartReader& r, PartHeader& h, const std::string& name) {
    std::string line;
    if (!r.next(line) || line != kMagic) {
        if (line.rfind("trevo-part ", 0) == 0)
            fatal_error(
                strprintf("* Error : part file \"%s\" is of another form (\"%s\", this trevo reads \"%s\"): "
                          "make the parts again with this trevo\n",
                          name.c_str(), line.c_str(), kMagic));
        fatal_error(strprintf("* Error : \"%s\" is not a trevo part file (made by --part I/N)\n", name.c_str()));
    }
    {
        line = r.need();
        Fields f(line, r);
        f.expect("part");
        h.count = 0;
        h.index = static_cast<int>(f.integer(1, INT32_MAX));
        h.count = static_cast<int>(f.integer(h.index, INT32_MAX));
        f.finish();
    }
    for (line = r.need(); line.rfind("input ", 0) == 0; line = r.need()) {
        Fields f(line, r);
        f.expect("input");
        if (f.integer(1, 2) != static_cast<long long>(h.run.inputs.size()) + 1) r.damaged();
        RunInput in;
        in.bases = f.integer(0, INT64_MAX);
        in.sequences = static_cast<int>(f.integer(0, INT32_MAX));
        in.checksum = f.hex(16);
        in.name = f.rest();
        h.run.inputs.push_back(in);
    }
    for (; line.rfind("setting ", 0) == 0; line = r.need()) {
        Fields f(line, r);
        f.expect("setting");
        std::string key = f.word();
        h.run.settings.emplace_back(key, f.rest());
    }
    Fields f(line, r);
    f.expect("share");
    const long long count = f.integer(0, INT32_MAX);
    for (long long k = 0; k < count; ++k) h.share.push_back(static_cast<int>(f.integer(0, INT32_MAX)));
    f.finish();
    line = r.need();
    Fields second(line, r);
    second.expect("second");
    h.first2 = static_cast<int>(second.integer(0, INT32_MAX));
    h.end2 = static_cast<int>(second.integer(h.first2, INT32_MAX));
    second.finish();
    if (h.run.inputs.empty()) r.damaged();
}

}  // namespace

void read_part_file(const std::string& name, PartFile& part) {
    part.name = name;
    FILE* in = std::fopen(name.c_str(), "rb");
    if (!in) fatal_error(strprintf("* Error : cannot read part file \"%s\": %s\n", name.c_str(), std::strerror(errno)));
    PartReader r(part.name, in);
    read_header(r, part.header, part.name);
    std::string line;
    for (;;) {
        const uint64_t before = r.checksum();
        if (!r.next(line, false)) r.incomplete();
        if (line.rfind("end ", 0) == 0) {
            Fields f(line, r);
            f.expect("end");
            const long long chunks = f.integer(0, INT64_MAX);
            const uint64_t sum = f.hex(16);
            f.finish();
            int extra = std::fgetc(in);
            std::fclose(in);
            if (chunks != static_cast<long long>(part.chunks.size()) || sum != before || extra != EOF)
                fatal_error(
                    strprintf("* Error : part file \"%s\" is damaged (its record count or checksum does not "
                              "match its contents): run its part again\n",
                              part.name.c_str()));
            return;
        }
        // the line counts towards the checksum once it is known not to be the end line
        r.add_to_checksum(line);
        part.chunks.emplace_back();
        read_chunk(r, line, part.chunks.back());
    }
}

void release_part_file(PartFile& part) {
    for (ChunkRecord& c : part.chunks) {
        for (MA* m = c.head; m;) {
            MA* next = m->next;
            release_MA(m);
            m = next;
        }
        c.head = c.tail = nullptr;
    }
}
