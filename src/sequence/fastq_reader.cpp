#include "sequence/fastq_reader.h"

#include <cstdio>

#include "base/messages.h"
#include "sequence/codes.h"

namespace {

class FastqText {
public:
    FastqText(const std::string& name, std::vector<uint8_t>& text, std::vector<uint8_t>* quality)
        : name_(name), b_(text.data()), n_(text.size()), quality_(quality) {}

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
        skipped_.clear();
        for (;;) {
            if (r_ == n_) malformed(first, "has no '+' line");
            if (b_[r_] == '+') break;
            for (; r_ < n_ && !is_line_end(b_[r_]); ++r_, ++sequence_length) {
                const uint8_t c = b_[r_];
                if (code_of_byte[c] >= 0) {
                    b_[w_++] = c;
                    continue;
                }
                if (!is_blank(c)) warn_bad(c);
                if (quality_) skipped_.push_back(sequence_length);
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
            if (quality_) keep_quality(start, quality_length, sequence_length);
            quality_length += r_ - start;
            if (r_ < n_) end_line();
        }
        if (quality_length > sequence_length) malformed(first, "has a quality longer than its sequence");
    }

    // The quality bytes [start, r_) of a line, the first at index `at` of the
    // read's quality; those of skipped sequence bytes and beyond the sequence are left out.
    void keep_quality(size_t start, size_t at, size_t sequence_length) {
        size_t s = 0;
        while (s < skipped_.size() && skipped_[s] < at) ++s;
        for (size_t p = start; p < r_ && at < sequence_length; ++p, ++at) {
            if (s < skipped_.size() && skipped_[s] == at) {
                ++s;
                continue;
            }
            quality_->push_back(b_[p]);
        }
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
    std::vector<uint8_t>* quality_;
    std::vector<size_t> skipped_;  // the read's sequence bytes that are no letter, by index
};

}  // namespace

void fastq_to_fasta(const std::string& name, std::vector<uint8_t>& text, std::vector<uint8_t>* quality) {
    const size_t size = FastqText(name, text, quality).convert();
    text.resize(size);
}
