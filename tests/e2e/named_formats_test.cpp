// --format's formats on the multi-sequence golden pair (descriptions in the
// headers, both strands): each agrees with -d 2 and is accepted by the readers
// users run (Biopython, samtools, bedtools), which are skipped when absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "run_binary.h"

namespace {

// The tests run trevo once per output format on one pair of files and reduce each output to spans:
// 1-based query and subject ranges, subject start first, plus strand. The suite setup parses the
// -d 2 output into the shared tabular_ and spans_, which the fixture's tests then only read and
// compare with. Formats that spell out an alignment are also walked base by base against the FASTA
// files, and outside tools are run on the output where they are installed. The tests without the
// fixture cover the header settings, option handling and refusals.
const std::string kQuery = data_path("golden/query.fa");
const std::string kTarget = data_path("golden/target.fa");
const std::string kPair = kQuery + " " + kTarget;

using Row = std::vector<std::string>;
using Span = std::tuple<long, long, long, long, char>;  // 1-based q. start, q. end, s. start, s. end, strand

RunResult shell(const std::string& cmd) { return run_shell(cmd); }
bool have(const std::string& command) { return have_command(command); }

// Debian's interpreter, where python3-biopython installs.
const char* kPython = "/usr/bin/python3";
// Asks the interpreter that will run the script, since another python3 on the PATH may have other
// modules.
bool have_biopython() { return shell(std::string(kPython) + " -c 'import Bio'").status == 0; }

// The key is the header up to its first blank, the id that the named formats print; wrapped
// sequence lines are joined.
std::map<std::string, std::string> fasta_by_id(const std::string& path) {
    std::map<std::string, std::string> seqs;
    std::string id;
    for (const std::string& l : lines_of(read_file(path))) {
        if (!l.empty() && l[0] == '>') {
            id = split_fields(l.substr(1), ' ')[0];
            // Creates the entry even if no letters follow, so the map's size is the number of
            // headers with distinct ids.
            seqs[id];
        } else {
            seqs[id] += l;
        }
    }
    return seqs;
}

// Reverses first and then swaps each base, which also turns it to upper case: "AACg" becomes
// "CGTT". Letters other than A, C, G and T become N.
std::string reverse_complement(const std::string& s) {
    std::string r(s.rbegin(), s.rend());
    for (char& c : r) {
        // The cast matters because toupper is undefined for negative char values.
        switch (std::toupper(static_cast<unsigned char>(c))) {
            case 'A': c = 'T'; break;
            case 'C': c = 'G'; break;
            case 'G': c = 'C'; break;
            case 'T': c = 'A'; break;
            default: c = 'N'; break;
        }
    }
    return r;
}

// Ignores case, and an N matches nothing, not even another N.
bool same_base(char a, char b) {
    a = static_cast<char>(std::toupper(static_cast<unsigned char>(a)));
    b = static_cast<char>(std::toupper(static_cast<unsigned char>(b)));
    return a == b && (a == 'A' || a == 'C' || a == 'G' || a == 'T');
}

// Digits build up the length until an operator closes it: "12M3D" gives {12, M} and {3, D}.
std::vector<std::pair<long, char>> cigar_ops(const std::string& cigar) {
    std::vector<std::pair<long, char>> ops;
    long n = 0;
    for (char c : cigar) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            n = n * 10 + (c - '0');
        } else {
            ops.push_back({n, c});
            n = 0;
        }
    }
    return ops;
}

// Starts at index 11, where SAM's optional fields begin; in PAF that index is still the mapping
// quality, which cannot match a tag name. The 3 skips the type and its two colons, so "NM:i:5"
// gives "5". A missing tag gives an empty string.
std::string tag(const Row& r, const std::string& name) {
    for (size_t i = 11; i < r.size(); ++i)
        if (r[i].rfind(name + ":", 0) == 0) return r[i].substr(name.size() + 3);
    return "";
}

class NamedFormats : public ::testing::Test {
protected:
    // googletest calls this once before the first test of the suite, so the reference run is not
    // repeated for each test.
    static void SetUpTestSuite() {
        RunResult d2 = run_trevo("-d 2 " + kPair);
        ASSERT_EQ(d2.status, 0) << d2.err;
        for (const Row& c : tabular_records(d2.out)) {
            ASSERT_EQ(c.size(), 12u);
            // A subject start above its end marks the reverse strand. The span stores the ends in
            // rising order with the strand apart: 900 to 500 becomes 500, 900, '-'.
            long ss = std::stol(c[8]), se = std::stol(c[9]);
            spans_.insert({std::stol(c[6]), std::stol(c[7]), std::min(ss, se), std::max(ss, se), ss > se ? '-' : '+'});
            tabular_.push_back(c);
        }
        ASSERT_GE(tabular_.size(), 10u);
        ASSERT_EQ(spans_.size(), tabular_.size());  // distinct alignments: sets can be compared
    }
    // The extra options are put right before the file names, so they must end with a blank. The
    // check is an EXPECT because ASSERT macros cannot be used in a function that returns a value.
    static std::string output(const std::string& format, const std::string& extra = "") {
        RunResult r = run_trevo("--format " + format + " " + extra + kPair);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
    // Static, because googletest makes a new fixture object for each test and the setup itself is
    // a static function.
    static std::vector<Row> tabular_;
    static std::set<Span> spans_;
};
std::vector<Row> NamedFormats::tabular_;
std::set<Span> NamedFormats::spans_;

TEST_F(NamedFormats, Blast6IsTheTabularOfDashD2WithIdsAndBlastNumbers) {
    std::string out = output("blast6");
    EXPECT_EQ(out.find('#'), std::string::npos);  // no header line
    std::vector<Row> rows = tabular_records(out);
    ASSERT_EQ(rows.size(), tabular_.size());
    // Rows are paired by index, so the order of the hits has to agree as well as their values.
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row &b = rows[i], &t = tabular_[i];
        ASSERT_EQ(b.size(), 12u);
        // The first two '_' pieces of the -d 2 name are put back together to give the id.
        EXPECT_EQ(b[0], split_fields(t[0], '_')[0] + "_" + split_fields(t[0], '_')[1]);  // "q_one", not the header
        EXPECT_EQ(b[1], t[1].substr(0, 5));
        // The point and three digits make 4 characters: "98.765" has size 6 and its point at 2.
        EXPECT_EQ(b[2].size() - b[2].find('.'), 4u) << b[2];  // three decimals
        // The tolerance is just above 0.005, the most that rounding to two decimals can change.
        EXPECT_NEAR(std::stod(b[2]), std::stod(t[2]), 0.0051);
        // These columns, the fourth to the tenth, are compared as text, so their formatting counts
        // too.
        for (int k = 3; k <= 9; ++k) EXPECT_EQ(b[k], t[k]) << "column " << k + 1;
        double e = std::stod(t[10]);  // two significant digits in -d 2
        // Below 1e-180 the value has to be written as "0.0". Otherwise the allowance is 6 % of e
        // once e passes 0.01, for example 0.12 for e = 2, and a flat 0.0006 under that.
        if (e < 1e-180)
            EXPECT_EQ(b[10], "0.0");
        else
            EXPECT_NEAR(std::stod(b[10]), e, std::max(e * 0.06, 0.0006)) << b[10] << " " << t[10];
    }
}

TEST_F(NamedFormats, BiopythonReadsBlast6AndMafAsTheSameAlignments) {
    if (!have_biopython()) GTEST_SKIP() << "python3-biopython not installed";
    std::string b6 = scratch_dir() + "/hits.b6", maf = scratch_dir() + "/hits.maf";
    write_file(b6, output("blast6"));
    write_file(maf, output("maf"));
    std::string script = scratch_dir() + "/read.py";
    // The script prints both formats in one nine-field layout, with the kind first, then the
    // 1-based span and strand. MAF counts a '-' row's start from the far end of the sequence, so
    // it is turned back: with srcSize 1000, start 100 and size 50 the query start is 850, printed
    // as 851 to 900. In each block the second-file sequence is row 0 and the query row 1.
    write_file(script,
               "import sys, warnings\n"
               "warnings.simplefilter('ignore')\n"
               "from Bio import SearchIO, AlignIO\n"
               "for q in SearchIO.parse(sys.argv[1], 'blast-tab'):\n"
               "    for hit in q:\n"
               "        for h in hit:\n"
               "            print('b', h.query_start + 1, h.query_end, h.hit_start + 1, h.hit_end,\n"
               "                  '-' if h.hit_strand < 0 else '+', h.ident_pct, q.id, hit.id)\n"
               "for a in AlignIO.parse(sys.argv[2], 'maf'):\n"
               "    t, q = a[0].annotations, a[1].annotations\n"
               "    qs = q['start'] if q['strand'] > 0 else q['srcSize'] - q['start'] - q['size']\n"
               "    ungapped = len(str(a[1].seq).replace('-', ''))\n"
               "    print('m', qs + 1, qs + q['size'], t['start'] + 1, t['start'] + t['size'],\n"
               "          '+' if q['strand'] > 0 else '-', ungapped == q['size'], a[1].id, a[0].id)\n");
    RunResult r = shell(std::string(kPython) + " " + script + " " + b6 + " " + maf);
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<Span> blast, blocks;
    for (const std::string& l : lines_of(r.out)) {
        Row f = split_fields(l, ' ');
        ASSERT_EQ(f.size(), 9u) << l;
        Span s{std::stol(f[1]), std::stol(f[2]), std::stol(f[3]), std::stol(f[4]), f[5][0]};
        (f[0] == "b" ? blast : blocks).insert(s);
        EXPECT_TRUE(f[7] == "q_one" || f[7] == "q_two" || f[7] == "q_three") << l;
        if (f[0] == "m") {
            // For MAF lines the seventh field tells whether the query row without its gaps is as
            // long as its size column says.
            EXPECT_EQ(f[6], "True") << l;
        }
    }
    EXPECT_EQ(blast, spans_);
    EXPECT_EQ(blocks, spans_);
}

TEST_F(NamedFormats, MafRowsSpellTheSequences) {
    auto q = fasta_by_id(kQuery), t = fasta_by_id(kTarget);
    std::vector<std::string> s_lines;
    std::string out = output("maf");
    ASSERT_EQ(out.rfind("##maf version=1 scoring=", 0), 0u);
    long blocks = 0;
    for (const std::string& l : lines_of(out)) {
        if (l.rfind("a score=", 0) == 0) ++blocks;
        if (l.rfind("s ", 0) != 0) continue;
        std::istringstream in(l);
        std::string s, src, strand, text;
        long start, size, src_size;
        in >> s >> src >> start >> size >> strand >> src_size >> text;
        // Ids are looked up in the query file first, so the two files must not share one. An
        // unknown id yields an empty sequence and fails the length check that follows.
        const std::string& seq = q.count(src) ? q[src] : t[src];
        ASSERT_EQ(static_cast<long>(seq.size()), src_size) << src;
        std::string letters = text;
        letters.erase(std::remove(letters.begin(), letters.end(), '-'), letters.end());
        std::string strand_seq = strand == "+" ? seq : reverse_complement(seq);
        // A MAF start counts on the strand of its row, so for '-' the piece is cut from the
        // reverse complement of the whole sequence. The size leaves out gaps, which is why they
        // were removed from the text.
        EXPECT_EQ(letters, strand_seq.substr(static_cast<size_t>(start), static_cast<size_t>(size))) << l.substr(0, 60);
        s_lines.push_back(l);
    }
    // One block per alignment, each with exactly two sequence rows.
    EXPECT_EQ(blocks, static_cast<long>(tabular_.size()));
    EXPECT_EQ(s_lines.size(), 2 * tabular_.size());
}

// The MAF header carries the scoring the split and post-masking tools of MAF
// pipelines need (they refuse MAF without it), from the run's own settings.
TEST_F(NamedFormats, MafIsReadByLastSplitLastPostmaskAndMafConvert) {
    // The three tools form one pipeline test, so a single missing one skips it all.
    for (const char* tool : {"last-split", "last-postmask", "maf-convert"})
        if (!have(tool)) GTEST_SKIP() << tool << " is not installed (Debian's last-align package)";
    const std::string maf = scratch_dir() + "/pipeline.maf";
    write_file(maf, output("maf"));

    RunResult split = shell("last-split " + maf);
    ASSERT_EQ(split.status, 0) << split.err;
    long split_blocks = 0;
    for (const std::string& l : lines_of(split.out))
        if (l.rfind("a score=", 0) == 0) {
            // The split may drop or shorten alignments, so the blocks are not compared with
            // tabular_; each one must carry the mismap value that last-split adds.
            ++split_blocks;
            EXPECT_NE(l.find(" mismap="), std::string::npos) << l;
        }
    EXPECT_GT(split_blocks, 0);

    RunResult masked = shell("last-postmask " + maf);
    ASSERT_EQ(masked.status, 0) << masked.err;
    // The leading newline ties the match to the start of a line.
    EXPECT_NE(masked.out.find("\na score="), std::string::npos);

    RunResult tab = shell("maf-convert tab " + maf + " | grep -vc '^#'");
    // The status is that of grep, which is 1 when it counts no line, so an empty conversion stops
    // the test here.
    ASSERT_EQ(tab.status, 0) << tab.err;
    EXPECT_EQ(std::stol(tab.out), static_cast<long>(tabular_.size()));
    RunResult sam = shell("maf-convert sam " + maf + " | grep -vc '^@'");
    EXPECT_EQ(std::stol(sam.out), static_cast<long>(tabular_.size())) << sam.err;
}

TEST(NamedFormatOptions, MafHeaderGivesTheRunsGapCostsThresholdAndScale) {
    const std::string out = run_trevo("--format maf -G 20,2 -E 1e-5 " + kPair).out;
    // a gap of k costs 20 + 2 (k - 1), that is a + b k with a = 18, b = 2
    EXPECT_NE(out.find("\n# a=18 b=2 A=18 B=2 e="), std::string::npos) << out.substr(0, 400);
    // The matrix is expected with the header, in the order A, C, G, T, so a change of layout or of
    // the default scores shows up here.
    EXPECT_NE(out.find(" Q=0\n# reference sequences=2 letters=18078\n#\n#    A   C   G   T\n# A   5  -4  -3  -4\n"),
              std::string::npos)
        << out.substr(0, 400);
    // The e= value is read with stol, which stops at the first character that is not part of the
    // number.
    const std::string loose = run_trevo("--format maf -E 10 " + kPair).out;
    auto threshold = [](const std::string& text) { return std::stol(text.substr(text.find(" e=") + 3)); };
    EXPECT_GT(threshold(out), threshold(loose));  // a stricter E-value, a higher score to pass
}

TEST_F(NamedFormats, PafColumnsKeepTheirInvariantsAndTheCigarSpellsTheAlignment) {
    auto q = fasta_by_id(kQuery), t = fasta_by_id(kTarget);
    std::vector<Row> rows = tabular_records(output("paf"));
    ASSERT_EQ(rows.size(), tabular_.size());
    std::set<Span> spans;
    for (const Row& r : rows) {
        // Twelve fixed columns and at least five tags.
        ASSERT_GE(r.size(), 17u);
        long qlen = std::stol(r[1]), qs = std::stol(r[2]), qe = std::stol(r[3]);
        long tlen = std::stol(r[6]), ts = std::stol(r[7]), te = std::stol(r[8]);
        long matches = std::stol(r[9]), block = std::stol(r[10]);
        ASSERT_TRUE(q.count(r[0]) && t.count(r[5])) << r[0] << " " << r[5];
        EXPECT_EQ(qlen, static_cast<long>(q[r[0]].size()));
        EXPECT_EQ(tlen, static_cast<long>(t[r[5]].size()));
        EXPECT_TRUE(0 <= qs && qs < qe && qe <= qlen && 0 <= ts && ts < te && te <= tlen);
        EXPECT_LE(matches, block);
        // Each gap adds a column without using a base of the other sequence, so the block is never
        // shorter than the longer of the two spans.
        EXPECT_GE(block, std::max(qe - qs, te - ts));
        EXPECT_TRUE(tag(r, "tp") == "P" || tag(r, "tp") == "S") << tag(r, "tp");
        // the mapping quality: 0 to 60, 0 for another place of bases placed better
        const int mapq = std::stoi(r[11]);
        EXPECT_TRUE(0 <= mapq && mapq <= 60) << mapq;
        if (tag(r, "tp") == "S") {
            EXPECT_EQ(mapq, 0);
        }
        // Zero is a valid E-value and passes; a missing tag is an empty string, on which stod
        // throws and fails the test.
        EXPECT_GT(std::stod(tag(r, "ev")), -1.0);
        // PAF ranges are 0-based and half-open, so only the starts move: 99 to 200 becomes 100 to
        // 200.
        spans.insert({qs + 1, qe, ts + 1, te, r[4][0]});

        // walk the CIGAR over the two sequences
        std::string qseq = q[r[0]].substr(static_cast<size_t>(qs), static_cast<size_t>(qe - qs));
        // PAF gives query positions on the forward strand even for '-', so the piece is cut out
        // first and turned afterwards. Turning the whole sequence first would select other bases.
        if (r[4] == "-") qseq = reverse_complement(qseq);
        const std::string& tseq = t[r[5]];
        // qi counts within the cut-out query piece and so starts at 0, while ti is a position in
        // the whole target and starts at ts.
        long qi = 0, ti = ts, same = 0, edits = 0, columns = 0, gaps = 0;
        for (auto [n, op] : cigar_ops(tag(r, "cg"))) {
            ASSERT_TRUE(op == 'M' || op == 'I' || op == 'D') << op;
            columns += n;
            gaps += op != 'M';
            if (op == 'M') {
                for (long k = 0; k < n; ++k, ++qi, ++ti) {
                    bool s = same_base(qseq[static_cast<size_t>(qi)], tseq[static_cast<size_t>(ti)]);
                    same += s;
                    edits += !s;
                }
            } else if (op == 'I') {
                // An insertion uses up query bases only and a deletion target bases only; either
                // way each base is one edit.
                qi += n, edits += n;
            } else {
                ti += n, edits += n;
            }
        }
        // Both walks must end exactly at the span ends, or the CIGAR covers too few or too many
        // bases.
        EXPECT_EQ(qi, qe - qs);
        EXPECT_EQ(ti, te);
        EXPECT_EQ(same, matches);
        EXPECT_EQ(columns, block);
        EXPECT_EQ(std::to_string(edits), tag(r, "NM"));
        // gap-compressed divergence: a run of gaps is one difference (no N in these files)
        const long gapped = block - (qe - qs) + block - (te - ts);  // bases over gaps: I plus D
        // Takes the gap bases out of the edits and puts one back for each run of gaps. With 4
        // mismatches and 5 gap bases in 2 runs, edits are 9 and differences 9 - 5 + 2 = 6; with 91
        // equal bases that makes 6 / 97, printed as 0.0619.
        const long differences = edits - gapped + gaps;
        char de[32];
        std::snprintf(de, sizeof de, "%.4f", static_cast<double>(differences) / static_cast<double>(same + differences));
        EXPECT_EQ(tag(r, "de"), de);
    }
    EXPECT_EQ(spans, spans_);
}

// A read's secondary records (another place for the same bases) are tp:A:S in PAF
// and flag 256 in SAM: the filters users keep primary alignments with agree.
TEST_F(NamedFormats, PrimaryOnlyFiltersOfPafAndSamKeepTheSameAlignments) {
    using Key = std::tuple<std::string, std::string, long, long, char, std::string>;  // read, ref, span, strand, AS
    // Multisets, so that records with equal keys still have to occur equally often in both
    // formats.
    std::multiset<Key> paf_all, paf_primary, sam_all, sam_primary;
    for (const Row& r : tabular_records(output("paf"))) {
        Key k{r[0], r[5], std::stol(r[7]), std::stol(r[8]), r[4][0], tag(r, "AS")};
        paf_all.insert(k);
        if (tag(r, "tp") == "P") paf_primary.insert(k);
    }
    for (const std::string& l : lines_of(output("sam"))) {
        if (l[0] == '@') continue;
        Row r = split_fields(l, '\t');
        // SAM positions are 1-based, and the end has to be worked out from the operators that use
        // reference bases. Position 101 with 50=2D30=3I gives start 100 and end 182, the same
        // half-open range as in PAF.
        long start = std::stol(r[3]) - 1, end = start;
        for (auto [n, op] : cigar_ops(r[5]))
            if (op == '=' || op == 'X' || op == 'D') end += n;
        const int flag = std::stoi(r[1]);
        // The score is the text between "AS:i:" and the ev tag, so ev has to come right after AS;
        // another tag in between would end up in the key.
        Key k{r[0], r[2], start, end, (flag & 0x10) ? '-' : '+', l.substr(l.find("\tAS:i:") + 6, l.find("\tev:") - l.find("\tAS:i:") - 6)};
        sam_all.insert(k);
        // Only the secondary flag is tested, so supplementary records count as primary here, as
        // tp:A:P does in PAF.
        if (!(flag & 0x100)) sam_primary.insert(k);
    }
    EXPECT_EQ(paf_all, sam_all);
    EXPECT_EQ(paf_primary, sam_primary);
    // the golden pair's repeats make most records secondary: the filter has work to do
    EXPECT_LT(paf_primary.size(), paf_all.size());
    EXPECT_GT(paf_primary.size(), 0u);
}

TEST_F(NamedFormats, SamRecordsSpellTheReadAgainstTheReference) {
    auto q = fasta_by_id(kQuery), t = fasta_by_id(kTarget);
    std::string out = output("sam");
    std::vector<std::string> sq;
    std::map<std::string, int> primaries;
    long records = 0;
    for (const std::string& l : lines_of(out)) {
        if (l[0] == '@') {
            if (l.rfind("@SQ", 0) == 0) sq.push_back(l);
            continue;
        }
        Row r = split_fields(l, '\t');
        // SAM's eleven fixed fields and at least three tags.
        ASSERT_GE(r.size(), 14u);
        ++records;
        int flag = std::stoi(r[1]);
        // 0x900 joins the secondary flag 0x100 and the supplementary flag 0x800; a record with
        // neither is the read's primary one.
        if ((flag & 0x900) == 0) ++primaries[r[0]];
        std::string read = q.at(r[0]);
        // SAM spells a reverse-strand record in the direction of the reference, so the whole read
        // is turned and the CIGAR, clips included, is walked from left to right.
        if (flag & 0x10) read = reverse_complement(read);
        const std::string& ref = t.at(r[2]);
        auto ops = cigar_ops(r[5]);
        // the primary record soft-clipped with the whole read, a supplementary one
        // hard-clipped to its aligned bases, a secondary one soft-clipped without SEQ
        const char clip = (flag & 0x800) ? 'H' : 'S';
        for (auto [n, op] : ops)
            if (op == 'H' || op == 'S') {
                EXPECT_EQ(op, clip) << r[5];
            }
        const bool has_seq = (flag & 0x100) == 0;
        if (!has_seq) {
            EXPECT_EQ(r[9], "*");
        }
        if ((flag & 0x900) == 0) {
            EXPECT_EQ(r[9].size(), read.size());
        }
        // Three positions advance together: qi in the whole turned read, ri in the reference and
        // si in the SEQ field.
        long qi = 0, ri = std::stol(r[3]) - 1, si = 0, nm = 0;
        if (ops.front().second == clip) qi = ops.front().first;
        // Soft-clipped bases are still in SEQ and hard-clipped ones are not: after 30S both qi and
        // si are 30, after 30H qi is 30 and si stays 0.
        if (clip == 'S') si = qi;
        for (auto [n, op] : ops) {
            if (op == 'H' || op == 'S') continue;
            ASSERT_TRUE(op == '=' || op == 'X' || op == 'I' || op == 'D') << r[5];
            for (long k = 0; k < n; ++k) {
                if (op == '=' || op == 'X') {
                    // Checked both ways: '=' must stand on equal bases and 'X' on different ones.
                    EXPECT_EQ(same_base(read[static_cast<size_t>(qi)], ref[static_cast<size_t>(ri)]), op == '=');
                    if (has_seq) {
                        // SEQ is expected in upper case even where the input file has lower-case
                        // letters.
                        EXPECT_EQ(r[9][static_cast<size_t>(si)], std::toupper(read[static_cast<size_t>(qi)]));
                    }
                    nm += op == 'X', ++qi, ++ri, ++si;
                } else if (op == 'I') {
                    ++nm, ++qi, ++si;
                } else {
                    ++nm, ++ri;
                }
            }
        }
        long trailing = ops.back().second == clip ? ops.back().first : 0;
        if (has_seq) {
            EXPECT_EQ(si + (clip == 'S' ? trailing : 0), static_cast<long>(r[9].size()));
        }
        // Leading clip, aligned bases and trailing clip must add up to the full read, for hard
        // clips too.
        EXPECT_EQ(qi + trailing, static_cast<long>(read.size())) << r[5];
        EXPECT_EQ(r[10], "*");  // no qualities in FASTA
        const int mapq = std::stoi(r[4]);
        EXPECT_TRUE(0 <= mapq && mapq <= 60) << mapq;
        if (flag & 0x100) {
            EXPECT_EQ(mapq, 0);
        }
        // Takes one character more than the number and expects a tab there, so a count of 1 does
        // not pass for a tag that says 12.
        EXPECT_EQ(l.substr(l.find("\tNM:i:") + 6, std::to_string(nm).size() + 1), std::to_string(nm) + "\t");
    }
    EXPECT_EQ(records, static_cast<long>(tabular_.size()));
    EXPECT_EQ(sq.size(), t.size());  // every second-file sequence, hits or not
    for (auto& [read, n] : primaries) EXPECT_EQ(n, 1) << read;
    ASSERT_EQ(out.rfind("@HD\tVN:1.6", 0), 0u);
    EXPECT_NE(out.find("\n@PG\tID:trevo\tPN:trevo\tCL:"), std::string::npos);
}

TEST_F(NamedFormats, SamtoolsViewsSortsIndexesAndFindsNoNmToMend) {
    if (!have("samtools")) GTEST_SKIP() << "samtools not installed";
    std::string dir = scratch_dir(), sam = dir + "/hits.sam", ref = dir + "/ref.fa";
    write_file(sam, output("sam"));
    // A copy, because samtools faidx writes its index next to the FASTA file.
    write_file(ref, read_file(kTarget));
    // The commands are joined with &&, so the status shows a failure of any of them. The earlier
    // ones write to files or to /dev/null, which leaves the final count alone on stdout.
    RunResult r = shell("samtools view -b -o " + dir + "/hits.bam " + sam + " && samtools sort -o " + dir +
                        "/sorted.bam " + dir + "/hits.bam && samtools index " + dir + "/sorted.bam && samtools faidx " +
                        ref + " && samtools calmd " + dir + "/sorted.bam " + ref + " > /dev/null && samtools view -c " +
                        dir + "/sorted.bam");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::stol(r.out), static_cast<long>(tabular_.size()));
    // calmd reports every record whose NM it would change
    EXPECT_EQ(r.err.find("NM"), std::string::npos) << r.err;
}

TEST_F(NamedFormats, Bed6ColumnsAndBedtoolsMergeAndGetfastaByStrand) {
    auto q = fasta_by_id(kQuery);
    std::string out = output("bed6");
    std::vector<Row> rows = tabular_records(out);
    ASSERT_EQ(rows.size(), tabular_.size());
    std::set<Span> spans;
    for (const Row& r : rows) {
        ASSERT_EQ(r.size(), 9u);
        ASSERT_TRUE(q.count(r[0])) << r[0];
        long score = std::stol(r[4]);
        EXPECT_TRUE(0 <= score && score <= 1000);
        // The score is rounded from the full bit score and this check from the printed one, so
        // they can differ by 1: 57.46 gives 57, but is shown as 57.5, which rounds to 58.
        EXPECT_NEAR(score, std::min(1000L, std::lround(std::stod(r[7]))), 1);  // the bit score shows one decimal
        ASSERT_TRUE(r[5] == "+" || r[5] == "-");
        // The name column ends in ":start-end". Searching from the right keeps a ':' or '-' inside
        // the sequence id from being taken for the separators.
        size_t colon = r[3].rfind(':'), dash = r[3].rfind('-');
        long ts = std::stol(r[3].substr(colon + 1)), te = std::stol(r[3].substr(dash + 1));
        spans.insert({std::stol(r[1]) + 1, std::stol(r[2]), ts + 1, te, r[5][0]});
    }
    EXPECT_EQ(spans, spans_);

    // Skips only after the column checks, so those run on machines without bedtools too.
    if (!have("bedtools")) GTEST_SKIP() << "bedtools not installed";
    std::string dir = scratch_dir(), bed = dir + "/hits6.bed", fa = dir + "/query.fa";
    write_file(bed, out);
    write_file(fa, read_file(kQuery));
    // bedtools merge needs sorted input. With -s it joins hits of one strand only, so the list of
    // distinct strands in the last column must be a single sign.
    RunResult merged = shell("bedtools sort -i " + bed + " | bedtools merge -s -c 6 -o distinct -i -");
    ASSERT_EQ(merged.status, 0) << merged.err;
    ASSERT_FALSE(merged.out.empty());
    for (const Row& m : tabular_records(merged.out)) EXPECT_TRUE(m.back() == "+" || m.back() == "-") << m.back();
    // Reads the BED file in its written order, not the sorted one, so its output can be paired
    // with rows by index.
    RunResult fasta = shell("bedtools getfasta -s -name -tab -fi " + fa + " -bed " + bed);
    ASSERT_EQ(fasta.status, 0) << fasta.err;
    std::vector<Row> got = tabular_records(fasta.out);
    ASSERT_EQ(got.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(got[i][0].rfind(rows[i][3], 0), 0u) << got[i][0];  // named by the second-file part
        // BED ranges are 0-based and half-open, so the length is simply end minus start.
        std::string part = q[rows[i][0]].substr(std::stoul(rows[i][1]), std::stoul(rows[i][2]) - std::stoul(rows[i][1]));
        EXPECT_EQ(got[i][1], rows[i][5] == "+" ? part : reverse_complement(part));
    }
}

TEST(NamedFormatOptions, SpecifiedFormatsByNameAreByteIdenticalToDashD) {
    const std::string pair = "-E 1e-5 " + data_path("planted_query.fa") + " " + data_path("planted_target.fa");
    // The position in the array is the -d number: names[2] is "tabular", the same as -d 2.
    const char* names[] = {"positions", "full", "tabular", "light", "bed", "psl"};
    for (int d = 0; d <= 5; ++d) {
        RunResult by_number = run_trevo("-d " + std::to_string(d) + " " + pair);
        RunResult by_name = run_trevo("--format " + std::string(names[d]) + " " + pair);
        EXPECT_EQ(by_name.status, 0);
        EXPECT_EQ(by_name.out, by_number.out) << names[d];
        EXPECT_EQ(without_times(by_name.err), without_times(by_number.err)) << names[d];
    }
    // the last of -d and --format decides
    EXPECT_EQ(run_trevo("--format sam -d 3 " + pair).out, run_trevo("-d 3 " + pair).out);
    EXPECT_EQ(run_trevo("-d 3 --format paf " + pair).out, run_trevo("--format paf " + pair).out);
}

TEST(NamedFormatOptions, BadValuesAndNamesSamCannotHoldAreRefused) {
    std::string dir = scratch_dir();
    std::string dup = dir + "/dup.fa", spaced = dir + "/spaced.fa";
    // The two headers differ only after the blank, so their ids are both "chr1", which a SAM
    // header could not tell apart.
    write_file(dup, ">chr1 one\n" + std::string(300, 'A') + "C\n>chr1 two\nACGTACGTTTGACCA\n");
    write_file(spaced, ">*star\n" + std::string(300, 'A') + "\n");
    const std::string query = data_path("planted_query.fa");
    // Messages are matched as a part of stderr. In the row with two --dotplot options the first
    // name is acceptable and the second is the query file itself, which has to be refused for its
    // ending.
    struct Case {
        std::string args, message;
    } cases[] = {
        {"--format", "\"--format\" found without format name"},
        {"--format blast " + query, "\"--format\" is followed by \"blast\", not one of positions, full, tabular"},
        {"--dotplot", "\"--dotplot\" found without filename"},
        {"--dotplot plot.jpg " + query, "\"--dotplot\" file \"plot.jpg\" must end in .png or .svg"},
        {"--dotplot " + query + ".png --dotplot " + query + " " + query, "must end in .png or .svg"},
        {"--dotplot /nonexistent/dir/p.png " + query, "Can't create file \"/nonexistent/dir/p.png\""},
        {"--format sam " + query + " " + dup, "sequence 2 of \"" + dup + "\" (\"chr1\") names a SAM reference"},
        {"--format sam " + query + " " + spaced, "(\"*star\") cannot name a SAM reference sequence"},
    };
    for (const Case& c : cases) {
        RunResult r = run_trevo(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
        // A refusal must come before any output is written, or a pipe would receive half a result.
        EXPECT_EQ(r.out, "") << c.args;
    }
    // the same duplicate ids are fine where the format allows them
    RunResult paf = run_trevo("--format paf " + query + " " + dup);
    EXPECT_EQ(paf.status, 0) << paf.err;
}

TEST(NamedFormatOptions, DotplotIsRefusedOverAnInputOrTheOutputFile) {
    std::string dir = scratch_dir(), fa = dir + "/in.png", out = dir + "/o.svg";
    // The input is named .png so that it passes the check of the ending and reaches the comparison
    // with the input files.
    write_file(fa, read_file(data_path("planted_query.fa")));
    RunResult over_input = run_trevo("--dotplot " + fa + " " + fa);
    EXPECT_EQ(over_input.status, 1);
    EXPECT_NE(over_input.err.find("is also an input file"), std::string::npos) << over_input.err;
    // The refused run must also leave the input's content as it was.
    EXPECT_EQ(read_file(fa), read_file(data_path("planted_query.fa")));
    RunResult over_output = run_trevo("-o " + out + " --dotplot " + out + " " + fa);
    EXPECT_EQ(over_output.status, 1);
    EXPECT_NE(over_output.err.find("is also the \"-o\" output file"), std::string::npos) << over_output.err;
}

}  // namespace
