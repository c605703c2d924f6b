// SAM: @HD, one @SQ per second-file sequence, @PG; one record per alignment
// with the first file's sequence as the read (the primary soft-clipped, the
// others as minimap2 clips them), CIGAR with =/X, then NM, AS and the E-value as
// ev; an unmapped record for each read without one.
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
    if (s.empty() || s.size() > 254) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '!' && c <= '~' && c != '@'; });
}

bool valid_rname(std::string_view s) {
    if (s.empty()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        bool bad = c < '!' || c > '~' || c == '"' || c == '\'' || c == '(' || c == ')' || c == ',' || c == '<' ||
                   c == '>' || c == '[' || c == ']' || c == '\\' || c == '`' || c == '{' || c == '}';
        if (bad || (i == 0 && (c == '*' || c == '='))) return false;
    }
    return true;
}

[[noreturn]] void name_error(const SeqFile& f, int k, const char* what) {
    std::string_view id = sequence_id(f, k);
    fatal_error(strprintf("* Error : sequence %d of \"%s\" (\"%.*s\") %s\n", k + 1, f.file_name.c_str(),
                          static_cast<int>(id.size()), id.data(), what));
}

}  // namespace

void write_sam_header(FILE* out, const RunRecord& run) {
    const SeqFile* file2 = run.file2;
    const std::string& command_line = run.settings.command_line;
    std::fputs("@HD\tVN:1.6\tSO:unsorted\n", out);
    for (int k = 0; k < file2->chunk_count; ++k) {
        std::string_view id = sequence_id(*file2, k);
        std::fprintf(out, "@SQ\tSN:%.*s\tLN:%d\n", static_cast<int>(id.size()), id.data(), file2->chunksize[k]);
    }
    std::fputs("@PG\tID:trevo\tPN:trevo", out);
    if (!command_line.empty()) std::fprintf(out, "\tCL:%s", command_line.c_str());
    std::fputs("\n", out);
}

namespace {

// count bases of a read from `from` in the given orientation, upper case, U as T
std::string read_letters(const uint8_t* codes, long from, long count) {
    std::string seq(static_cast<size_t>(count), 'N');
    for (long k = 0; k < count; ++k) {
        char letter = kCodeLetters[codes[from + k] & 15];
        seq[static_cast<size_t>(k)] = letter == 'U' ? 'T' : letter;
    }
    return seq;
}

// The read's qualities over the same bases, reversed on the reverse strand; "*"
// when the read came without them.
std::string read_qualities(const SeqFile& file, int chunk, bool reverse, long from, long count) {
    if (file.quality.empty()) return "*";
    const long n = file.chunksize[static_cast<size_t>(chunk)];
    const uint8_t* q = file.quality.data() + file.quality_start[static_cast<size_t>(chunk)];
    std::string qual(static_cast<size_t>(count), '!');
    for (long k = 0; k < count; ++k)
        qual[static_cast<size_t>(k)] = static_cast<char>(reverse ? q[n - 1 - (from + k)] : q[from + k]);
    return qual;
}

}  // namespace

void write_sam_record(FILE* out, const RecordView& v) {
    const MA* ma = v.ma;
    AlignmentColumns cols = alignment_columns(v);
    const bool secondary = (v.flag & kFlagSecondary) != 0, supplementary = (v.flag & kFlagSupplementary) != 0;
    const std::string cigar = sam_cigar(v, cols, supplementary ? 'H' : 'S');
    // SEQ and QUAL in the reference's orientation: the whole read for the
    // primary record, the aligned part for a supplementary one, none for a
    // secondary one (the primary holds them)
    std::string seq = "*", qual = "*";
    if (!secondary) {
        const long from = supplementary ? ma->left1 : 0, count = supplementary ? v.L1 : v.N1;
        seq = read_letters(v.codes1(), from, count);
        qual = read_qualities(*v.run->file1, ma->chunk1, v.reverse, from, count);
    }
    std::string_view id1 = first_id(*v.run, ma), id2 = second_id(*v.run, ma);
    std::fprintf(out, "%.*s\t%d\t%.*s\t%ld\t%d\t%s\t*\t0\t0\t%s\t%s\tNM:i:%ld\tAS:i:%ld\tev:f:%.3g",
                 static_cast<int>(id1.size()), id1.data(), v.flag, static_cast<int>(id2.size()), id2.data(),
                 ma->left2 + 1L, v.mapq, cigar.c_str(), seq.c_str(), qual.c_str(), cols.edit_distance(),
                 static_cast<long>(ma->score), v.evalue);
    if (v.run->settings.cs_tag) std::fprintf(out, "\tcs:Z:%s", cs_short(v).c_str());
    std::fputc('\n', out);
}

void write_sam_unaligned(FILE* out, const RunRecord& run, int chunk1) {
    const SeqFile& file1 = *run.file1;
    const long n = file1.chunksize[static_cast<size_t>(chunk1)];
    const std::string seq = read_letters(file1.data.data() + file1.chunkstart[static_cast<size_t>(chunk1)], 0, n);
    const std::string qual = read_qualities(file1, chunk1, false, 0, n);
    std::string_view id1 = sequence_id(file1, chunk1);
    std::fprintf(out, "%.*s\t4\t*\t0\t0\t*\t*\t0\t0\t%s\t%s\n", static_cast<int>(id1.size()), id1.data(), seq.c_str(),
                 qual.c_str());
}

std::string command_line_text(int argc, char** argv) {
    std::string text;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) text += ' ';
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
    std::unordered_set<std::string_view> seen;
    for (int k = 0; k < file2->chunk_count; ++k) {
        std::string_view id = sequence_id(*file2, k);
        if (!valid_rname(id)) name_error(*file2, k, "cannot name a SAM reference sequence");
        if (!seen.insert(id).second) name_error(*file2, k, "names a SAM reference sequence already named");
    }
}
