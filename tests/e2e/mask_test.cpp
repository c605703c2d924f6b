// --mask on a pair holding an interspersed repeat family, a tandem array and one
// unique homologous segment; the warning for soft-masked files searched without -l.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "run_binary.h"

namespace {

const std::string kQuery = data_path("mask_query.fa");
const std::string kTarget = data_path("mask_target.fa");

struct Piece {
    std::string file, kind;
    long start = 0, end = 0;
};

std::vector<Piece> layout() {
    std::vector<Piece> pieces;
    std::ifstream in(data_path("mask_layout.tsv"));
    Piece p;
    while (in >> p.file >> p.kind >> p.start >> p.end) pieces.push_back(p);
    return pieces;
}

// How many PAF records overlap a repeat piece of the query and one of the target,
// and whether one covers both copies of the homologous segment.
struct Found {
    int in_repeats = 0;
    bool homolog = false;
};

Found found(const std::string& paf) {
    Found f;
    const std::vector<Piece> pieces = layout();
    auto overlaps = [&](const std::string& file, long a, long b, bool repeat) {
        for (const Piece& p : pieces)
            if (p.file == file && (p.kind != "homolog") == repeat && std::min(b, p.end) - std::max(a, p.start) > 50)
                return true;
        return false;
    };
    for (const std::string& line : lines_of(paf)) {
        const std::vector<std::string> c = split_fields(line, '\t');
        if (c.size() < 9) continue;
        const long qs = std::stol(c[2]), qe = std::stol(c[3]), ts = std::stol(c[7]), te = std::stol(c[8]);
        f.in_repeats += overlaps("query", qs, qe, true) && overlaps("target", ts, te, true);
        f.homolog = f.homolog || (overlaps("query", qs, qe, false) && overlaps("target", ts, te, false));
    }
    return f;
}

TEST(Mask, MasksTheRepeatsAndStillFindsTheUniqueHomolog) {
    RunResult plain = run_trevo("--format paf " + kQuery + " " + kTarget);
    ASSERT_EQ(plain.status, 0) << plain.err;
    const Found unmasked = found(plain.out);
    // the fixture's repeats align to one another when nothing masks them
    EXPECT_GT(unmasked.in_repeats, 20);
    EXPECT_TRUE(unmasked.homolog);

    RunResult masked = run_trevo("--mask --format paf " + kQuery + " " + kTarget);
    ASSERT_EQ(masked.status, 0) << masked.err;
    const Found m = found(masked.out);
    EXPECT_EQ(m.in_repeats, 0) << masked.out;
    EXPECT_TRUE(m.homolog) << masked.out;

    // the same with every thread count, and -l changes nothing more
    for (const std::string& extra : {std::string("--threads 1"), std::string("--threads 4"), std::string("-l")}) {
        RunResult r = run_trevo("--mask " + extra + " --format paf " + kQuery + " " + kTarget);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, masked.out) << extra;
    }
}

// Each part masks the whole inputs as the whole run does: the merge is that run,
// and a part made without --mask does not merge with one made with it.
TEST(Mask, PartsOfAMaskedRunMergeIntoTheWholeRun) {
    const std::string dir = scratch_dir();
    const std::string two = dir + "/mask_two.fa";
    write_file(two, read_file(kQuery) + ">second\n" + read_file(kTarget).substr(read_file(kTarget).find('\n') + 1));
    const std::string common = " --format paf " + two + " " + kTarget;
    RunResult whole = run_trevo("--mask" + common);
    ASSERT_EQ(whole.status, 0) << whole.err;
    for (int i = 1; i <= 2; ++i) {
        RunResult part = run_trevo("--mask --part " + std::to_string(i) + "/2 -o " + dir + "/mask" +
                                   std::to_string(i) + ".part" + common);
        ASSERT_EQ(part.status, 0) << part.err;
    }
    RunResult merged = run_trevo("--mask" + common + " --merge " + dir + "/mask1.part " + dir + "/mask2.part");
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, whole.out);
    ASSERT_EQ(run_trevo("--part 1/2 -o " + dir + "/plain1.part" + common).status, 0);
    RunResult mixed = run_trevo("--mask" + common + " --merge " + dir + "/plain1.part " + dir + "/mask2.part");
    EXPECT_EQ(mixed.status, 1);
}

// A copy of the query with its last `share` of letters lowercase.
std::string soft_masked_copy(double share) {
    std::ifstream in(kQuery);
    std::string header, line, seq;
    std::getline(in, header);
    while (std::getline(in, line)) seq += line;
    const size_t from = static_cast<size_t>(static_cast<double>(seq.size()) * (1.0 - share));
    for (size_t i = from; i < seq.size(); ++i) seq[i] = static_cast<char>(std::tolower(seq[i]));
    const std::string path = scratch_dir() + "/soft" + std::to_string(static_cast<int>(share * 100)) + ".fa";
    write_file(path, header + "\n" + seq + "\n");
    return path;
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

TEST(Mask, WarnsOnceForAFileAFifthLowercaseSearchedWithoutL) {
    const std::string soft25 = soft_masked_copy(0.25), soft15 = soft_masked_copy(0.15);
    const std::string warning = "* Warning : \"file ";
    struct Case {
        std::string args;
        int warnings;
    };
    const std::vector<Case> cases = {
        {soft25 + " " + kTarget, 1},
        {kTarget + " " + soft25, 1},
        {soft25, 1},
        {soft25 + " " + soft25, 2},
        {"-l " + soft25 + " " + kTarget, 0},
        {"--mask " + soft25 + " " + kTarget, 0},
        {soft15 + " " + kTarget, 0},
        // the golden inputs hold a little lowercase: no warning there
        {data_path("golden/query.fa") + " " + data_path("golden/target.fa"), 0},
    };
    for (const Case& c : cases) {
        RunResult r = run_trevo("-d 3 " + c.args);
        EXPECT_EQ(r.status, 0) << c.args << "\n" << r.err;
        EXPECT_EQ(count_of(r.err, warning), c.warnings) << c.args << "\n" << r.err;
        if (c.warnings) {
            EXPECT_NE(r.err.find(warning + soft25 + " is 25 % lowercase"), std::string::npos) << r.err;
        }
    }
}

}  // namespace
