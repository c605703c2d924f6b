// --cs: the cs tag of PAF and SAM records, checked against the record's own
// columns (spans, residue matches, NM), the same in both formats, and refused
// with the formats that have no tags.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "run_binary.h"

namespace {

// Runs the binary and splits each output line at its tabs, leaving out blank lines and the "@"
// header lines of SAM. A failed run is only noted with EXPECT, since gtest's ASSERT macros cannot
// be used in a function that returns a value; callers guard the number of records themselves.
std::vector<std::vector<std::string>> records(const std::string& args) {
    const RunResult run = run_trevo(args);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::vector<std::string>> out;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '@') continue;
        std::vector<std::string> fields;
        std::istringstream f(line);
        for (std::string field; std::getline(f, field, '\t');) fields.push_back(field);
        // a SAM record of a read without alignments has no cs to compare
        if (args.find("sam") != std::string::npos && (std::stol(fields.at(1)) & 4) != 0) continue;
        out.push_back(fields);
    }
    return out;
}

// The 3 added to the name's length skips the colon, the one-letter type and the second colon, so
// "NM:i:5" gives "5". An absent tag and an empty one both give "".
std::string tag(const std::vector<std::string>& fields, const std::string& name) {
    for (const std::string& f : fields)
        if (f.rfind(name + ":", 0) == 0) return f.substr(name.size() + 3);
    return "";
}

// What a cs string counts: query and subject letters, identical pairs, differences (NM).
struct CsCounts {
    long query = 0, subject = 0, identical = 0, edits = 0;
};

// Reads the string one operation at a time: a kind character, then its text up to the next kind
// character or the end. For example ":10*ag+tt:5" gives query 18, subject 16, identical 15 and
// edits 3.
CsCounts count_cs(const std::string& cs) {
    CsCounts c;
    for (size_t k = 0; k < cs.size();) {
        const char kind = cs[k++];
        const size_t end = cs.find_first_of(":*+-", k);
        const std::string text = cs.substr(k, end == std::string::npos ? std::string::npos : end - k);
        k = end == std::string::npos ? cs.size() : end;
        EXPECT_FALSE(text.empty()) << cs;
        if (kind == ':') {
            const long n = std::stol(text);
            c.query += n, c.subject += n, c.identical += n;
        } else if (kind == '*') {
            // A substitution holds one letter from each sequence, and they must differ, or the
            // pair belonged in an identical run.
            EXPECT_EQ(text.size(), 2u) << cs;
            EXPECT_NE(text[0], text[1]) << cs;
            ++c.query, ++c.subject, ++c.edits;
        } else {
            (kind == '+' ? c.query : c.subject) += static_cast<long>(text.size());
            // Each inserted or deleted letter is one difference, so a gap of three adds 3 here, as
            // NM counts it.
            c.edits += static_cast<long>(text.size());
        }
        for (char ch : text) EXPECT_TRUE(kind == ':' ? std::isdigit(ch) : std::islower(ch)) << cs;
    }
    return c;
}

TEST(CsTag, PafAndSamRecordsEndWithTheCsOfTheirAlignment) {
    const std::string files = data_path("target_pieces.fa") + " " + data_path("staph_col.fa");
    const auto paf = records("--format paf --cs " + files);
    const auto sam = records("--format sam --cs " + files);
    ASSERT_GT(paf.size(), 3u);
    // The loop pairs records by index, so both formats must give the same alignments in the same
    // order.
    ASSERT_EQ(paf.size(), sam.size());
    bool reverse = false;
    for (size_t i = 0; i < paf.size(); ++i) {
        const std::string cs = tag(paf[i], "cs");
        // The tag must be the last field, which the comparison with the plain run below relies on
        // when it drops only that one.
        ASSERT_EQ(paf[i].back(), "cs:Z:" + cs);
        EXPECT_EQ(sam[i].back(), "cs:Z:" + cs);
        const CsCounts c = count_cs(cs);
        // PAF columns count from zero with the end excluded, so end minus start is the number of
        // letters the cs must consume.
        EXPECT_EQ(c.query, std::stol(paf[i][3]) - std::stol(paf[i][2]));
        EXPECT_EQ(c.subject, std::stol(paf[i][8]) - std::stol(paf[i][7]));
        EXPECT_EQ(c.identical, std::stol(paf[i][9]));
        EXPECT_EQ(std::to_string(c.edits), tag(paf[i], "NM"));
        reverse = reverse || paf[i][4] == "-";
    }
    // At least one record must lie on the reverse strand, or the checks above would have covered
    // forward alignments only.
    EXPECT_TRUE(reverse);
    // without --cs the records are as before: the same fields, no cs
    const auto plain = records("--format paf " + files);
    ASSERT_EQ(plain.size(), paf.size());
    for (size_t i = 0; i < paf.size(); ++i)
        EXPECT_EQ(plain[i], std::vector<std::string>(paf[i].begin(), paf[i].end() - 1));
}

TEST(CsTag, OtherFormatsRefuseIt) {
    // The empty entry gives no format option, so the default output has to refuse the tag too.
    for (const std::string format : {"-d 2", "--format blast6", "--format maf", ""}) {
        const RunResult run = run_trevo(format + " --cs " + data_path("staph_n315.fa") + " " + data_path("staph_col.fa"));
        EXPECT_EQ(run.status, 1) << format;
        EXPECT_NE(run.err.find("\"--cs\" adds the cs tag to PAF and SAM records"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << format;
    }
}

}  // namespace
