#include "sequence/fastq_reader.h"

#include <cstdio>

#include "base/messages.h"
#include "sequence/codes.h"

namespace {

class FastqText {
public:
    FastqText(const std::string& name, std::vector<uint8_t>& text) : name_(name), b_(text.data()), n_(text.size()) {}

    size_t convert() {
        while (r_ < n_) {
            if (is_line_end(b_[r_])) {  // blank lines between records
                end_line();
                continue;
            }
            record();
        }
        return w_;
    }

private:
    static bool is_line_end(uint8_t c) { return c == '\n' || c == '\r'; }
    static bool is_blank(uint8_t c) { return c == ' ' || c == '\t'; }

    // Consumes one line end ("\r\n" is one) and counts the line.
    void end_line() {
        if (b_[r_] == '\r' && r_ + 1 < n_ && b_[r_ + 1] == '\n') ++r_;
        ++r_;
        ++line_;
        line_start_ = r_;
    }

    [[noreturn]] void malformed(long record_line, const char* what) const {
        fatal_error(
            strprintf("* Error : file \"%s\" : FASTQ record on line %ld %s\n", name_.c_str(), record_line, what));
    }

    // Writing never overtakes reading: the '@' becomes the '>', the title and
    // its line end are copied, and the '+' line is never written, which leaves
    // room for the line end after the letters.
    void record() {
        const long first = line_;
        if (b_[r_] != '@') malformed(first, "does not start with '@'");
        b_[w_++] = '>';
        ++r_;
        while (r_ < n_ && !is_line_end(b_[r_])) b_[w_++] = b_[r_++];
        if (r_ == n_) malformed(first, "has no '+' line");
        end_line();  // before the write, which may land on the line end
        b_[w_++] = '\n';

        size_t sequence_length = 0;  // every byte of the sequence lines, as the quality counts them
        for (;;) {
            if (r_ == n_) malformed(first, "has no '+' line");
            if (b_[r_] == '+') break;
            for (; r_ < n_ && !is_line_end(b_[r_]); ++r_, ++sequence_length) {
                const uint8_t c = b_[r_];
                if (code_of_byte[c] >= 0)
                    b_[w_++] = c;
                else if (!is_blank(c))
                    warn_bad(c);
            }
            if (r_ < n_) end_line();
        }
        while (r_ < n_ && !is_line_end(b_[r_])) ++r_;  // the '+' line, title repeated or not
        if (r_ < n_) end_line();
        b_[w_++] = '\n';

        size_t quality_length = 0;
        while (quality_length < sequence_length) {
            if (r_ == n_) malformed(first, "has a quality shorter than its sequence");
            const size_t start = r_;
            while (r_ < n_ && !is_line_end(b_[r_])) ++r_;
            quality_length += r_ - start;
            if (r_ < n_) end_line();
        }
        if (quality_length > sequence_length) malformed(first, "has a quality longer than its sequence");
    }

    void warn_bad(uint8_t c) {
        if (reported_[c]) return;
        reported_[c] = true;
        emit_warning(WarningKind::input,
                     strprintf("* Warning : file \"%s\" : invalid character '%c' (\"0x%2X\") on line %ld, column %ld "
                               "(ignored and not reported anymore on this file)\n",
                               name_.c_str(), c, c, line_, static_cast<long>(r_ - line_start_) + 1));
    }

    const std::string& name_;
    uint8_t* b_;
    size_t n_;
    size_t r_ = 0, w_ = 0;
    long line_ = 1;
    size_t line_start_ = 0;
    bool reported_[256] = {};
};

}  // namespace

void fastq_to_fasta(const std::string& name, std::vector<uint8_t>& text) {
    const size_t size = FastqText(name, text).convert();
    text.resize(size);
}
