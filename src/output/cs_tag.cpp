/*
 * Builds the cs string in one pass: walk_alignment drives a CsWriter, which holds back identical
 * pairs as a count and writes differing and gapped letters at once. finish() must come last, since
 * it writes a pending count and moves the text out.
 */
#include "output/cs_tag.h"

#include <cctype>

#include "output/alignment_columns.h"
#include "sequence/codes.h"

namespace {

char cs_letter(uint8_t code) {
    const char letter = kCodeLetters[code & 15];
    return static_cast<char>(std::tolower(static_cast<unsigned char>(letter == 'U' ? 'T' : letter)));
}

class CsWriter {
public:
    CsWriter(const uint8_t* codes1, const uint8_t* codes2) : codes1_(codes1), codes2_(codes2) {}

    void pair(int p1, int p2) {
        if (is_sequence_match(codes1_[p1], codes2_[p2])) {
            if (kind_ != ':') start(':');
            ++identical_;
            return;
        }
        // Unconditional, unlike the other kinds: each differing pair needs its own '*', so two in
        // a row give "*ag*ct".
        start('*');
        text_ += cs_letter(codes2_[p2]);
        text_ += cs_letter(codes1_[p1]);
    }
    void gap1(int p1) {
        if (kind_ != '+') start('+');
        text_ += cs_letter(codes1_[p1]);
    }
    void gap2(int p2) {
        if (kind_ != '-') start('-');
        text_ += cs_letter(codes2_[p2]);
    }
    std::string finish() {
        start('\0');
        return std::move(text_);
    }

private:
    // Ends the run in progress and opens one of `kind`.
    void start(char kind) {
        // The ':' went out when the run opened; its length is known only now, so five identical
        // pairs end as ":5".
        if (kind_ == ':') text_ += std::to_string(identical_);
        identical_ = 0;
        kind_ = kind;
        if (kind != '\0') text_ += kind;
    }

    const uint8_t* codes1_;
    const uint8_t* codes2_;
    std::string text_;
    char kind_ = '\0';
    long identical_ = 0;
};

}  // namespace

std::string cs_short(const RecordView& v) {
    CsWriter writer(v.codes1(), v.codes2());
    walk_alignment(v, writer);
    return writer.finish();
}
