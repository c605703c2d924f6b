// SAM: @HD, one @SQ per second-file sequence, @PG; one record per alignment
// with the first file's sequence as the read, hard-clipped to its aligned part,
// CIGAR with =/X, then NM, AS and the E-value as ev.
#include "output/sam_format.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/messages.h"
#include "output/alignment_columns.h"
#include "output/cigar.h"
#include "output/cs_tag.h"
#include "output/format_writers.h"
#include "output/record_roles.h"
#include "output/sequence_id.h"
#include "records/records.h"
#include "records/run_record.h"
#include "sequence/codes.h"
#include "sequence/seqfile.h"

namespace {

// SAM's grammar: QNAME [!-?A-~]{1,254}; RNAME [0-9A-Za-z!#$%&+./:;?@^_|~-][0-9A-Za-z!#$%&*+./:;=?@^_|~-]*.
bool valid_qname(std::string_view s) {
    // The upper limit is the read name length of SAM's grammar: 254 characters pass, 255 do not.
    if (s.empty() || s.size() > 254) return false;
    // Bytes of 128 and above fail whether char is signed or not: as negative values they lie below
    // '!', as positive ones above '~'.
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '!' && c <= '~' && c != '@'; });
}

bool valid_rname(std::string_view s) {
    if (s.empty()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // The range test already drops blanks, tabs and control characters, any of which would
        // break the tab-separated header and records.
        bool bad = c < '!' || c > '~' || c == '"' || c == '\'' || c == '(' || c == ')' || c == ',' || c == '<' ||
                   c == '>' || c == '[' || c == ']' || c == '\\' || c == '`' || c == '{' || c == '}';
        // '*' and '=' are barred only in first place, where SAM gives them meanings of their own:
        // "=chr1" is refused, "chr=1" passes.
        if (bad || (i == 0 && (c == '*' || c == '='))) return false;
    }
    return true;
}

// Ends the run, so callers need no path for a bad name. k counts from 0, the message from 1.
[[noreturn]] void name_error(const SeqFile& f, int k, const char* what) {
    std::string_view id = sequence_id(f, k);
    fatal_error(strprintf("* Error : sequence %d of \"%s\" (\"%.*s\") %s\n", k + 1, f.file_name.c_str(),
                          static_cast<int>(id.size()), id.data(), what));
}

}  // namespace

// Writes the names as they are; check_sam_inputs() is what tests them against the grammar and for
// repeats.
void write_sam_header(FILE* out, const RunRecord& run) {
    const SeqFile* file2 = run.file2;
    const std::string& command_line = run.settings.command_line;
    std::fputs("@HD\tVN:1.6\tSO:unsorted\n", out);
    for (int k = 0; k < file2->chunk_count; ++k) {
        std::string_view id = sequence_id(*file2, k);
        std::fprintf(out, "@SQ\tSN:%.*s\tLN:%d\n", static_cast<int>(id.size()), id.data(), file2->chunksize[k]);
    }
    std::fputs("@PG\tID:trevo\tPN:trevo", out);
    // Written unescaped: a tab or line break in it would start a new field or header line, which
    // is why command_line_text() turns them into blanks.
    if (!command_line.empty()) std::fprintf(out, "\tCL:%s", command_line.c_str());
    std::fputs("\n", out);
}

void write_sam_record(FILE* out, const RecordView& v) {
    const MA* ma = v.ma;
    AlignmentColumns cols = alignment_columns(v);
    const std::string cigar = sam_cigar(v, cols);
    // the read's aligned bases in the reference's orientation, upper case, U as T
    std::string seq(static_cast<size_t>(v.L1), 'N');
    // left1 is an offset in the record's orientation, as codes1() is, so a reverse record needs no
    // complementing here.
    const uint8_t* c1 = v.codes1() + ma->left1;
    for (long k = 0; k < v.L1; ++k) {
        // The mask keeps the index within 0 to 15, whatever the code's upper bits hold.
        char letter = kCodeLetters[c1[k] & 15];
        seq[static_cast<size_t>(k)] = letter == 'U' ? 'T' : letter;
    }
    std::string_view id1 = first_id(*v.run, ma), id2 = second_id(*v.run, ma);
    // SAM positions count from 1, so a left2 of 0 is written as 1. The ids are views without a
    // closing null, hence the explicit lengths.
    std::fprintf(out, "%.*s\t%d\t%.*s\t%ld\t255\t%s\t*\t0\t0\t%s\t*\tNM:i:%ld\tAS:i:%ld\tev:f:%.3g",
                 static_cast<int>(id1.size()), id1.data(), v.flag, static_cast<int>(id2.size()), id2.data(),
                 ma->left2 + 1L, cigar.c_str(), seq.c_str(), cols.edit_distance(), static_cast<long>(ma->score),
                 v.evalue);
    // Optional tags can follow here because the line break is written last.
    if (v.run->settings.cs_tag) std::fprintf(out, "\tcs:Z:%s", cs_short(v).c_str());
    std::fputc('\n', out);
}

std::string command_line_text(int argc, char** argv) {
    std::string text;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) text += ' ';
        // Works byte by byte: a two-byte UTF-8 letter becomes two blanks.
        for (const char* p = argv[i]; *p; ++p) text += (*p >= ' ' && *p <= '~') ? *p : ' ';
    }
    return text;
}

// Read names (first file) and reference names (second file) that SAM's grammar
// rejects, and a reference name given twice: samtools could not index them.
void check_sam_inputs(const RunRecord& run, const char* format_name) {
    const SeqFile* file1 = run.file1;
    const SeqFile* file2 = run.file2;
    check_ids_present(run, format_name);
    for (int k = 0; k < file1->chunk_count; ++k)
        if (!valid_qname(sequence_id(*file1, k)))
            name_error(*file1, k,
                       "cannot name a SAM read: its first word must be 1 to 254 printable characters, no '@'");
    // Holds views, not copies, of the names stored with file2. Read names get no such test, so
    // they may repeat.
    std::unordered_set<std::string_view> seen;
    for (int k = 0; k < file2->chunk_count; ++k) {
        std::string_view id = sequence_id(*file2, k);
        if (!valid_rname(id)) name_error(*file2, k, "cannot name a SAM reference sequence");
        // Ids are first words only, so the headers "chr1 a" and "chr1 b" collide here.
        if (!seen.insert(id).second) name_error(*file2, k, "names a SAM reference sequence already named");
    }
}
