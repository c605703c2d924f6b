// SAM from FASTQ reads: the primary records give every read back, bases and
// qualities, through `samtools fastq -F 0x900`; samtools calmd finds no NM to
// mend and samtools stats counts every read; the mapping quality tells reads
// placed once from reads of a repeat.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "run_binary.h"

namespace {

RunResult shell(const std::string& cmd) { return run_shell(cmd); }
bool have(const std::string& command) { return have_command(command); }

std::string genome() {
    std::string g;
    for (const std::string& l : lines_of(read_file(data_path("staph_n315.fa"))))
        if (!l.empty() && l[0] != '>') g += l;
    return g;
}

std::string reverse_complement(std::string s) {
    std::reverse(s.begin(), s.end());
    for (char& c : s) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : c == 'T' ? 'A' : c;
    return s;
}

// 300 reads of 80 to 700 bases drawn from the fixture genome with 4 % of
// substitutions and a few indels, half of them reverse-complemented; 20 more of
// random bases that align nowhere, and 10 copies of one stretch put twice in the
// reference (a repeat). Qualities are random, one per base.
struct Reads {
    std::string fastq, reference;
    std::map<std::string, bool> repeated;  // read name -> taken from the repeat
};

Reads make_reads() {
    std::mt19937 rng(34);
    const std::string g = genome();
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const char* bases = "ACGT";
    Reads r;
    // the repeat: 600 bases of the genome's start copied at its end
    const std::string repeat = g.substr(1000, 600);
    r.reference = ">ref extra words\n" + g + repeat + "\n";
    auto add = [&](const std::string& name, const std::string& seq, bool repeated) {
        std::string qual;
        for (size_t k = 0; k < seq.size(); ++k) qual += static_cast<char>(uniform(33, 74));
        r.fastq += "@" + name + "\n" + seq + "\n+\n" + qual + "\n";
        r.repeated[name] = repeated;
    };
    for (int i = 0; i < 300; ++i) {
        const int length = uniform(80, 700);
        const int start = uniform(2000, static_cast<int>(g.size()) - length - 1);
        std::string seq;
        for (int k = 0; k < length; ++k) {
            char b = g[static_cast<size_t>(start + k)];
            const int roll = uniform(0, 999);
            if (roll < 40) b = bases[uniform(0, 3)];
            if (roll == 999) continue;                   // a deletion
            if (roll == 998) seq += bases[uniform(0, 3)];  // an insertion
            seq += b;
        }
        add("read" + std::to_string(i), uniform(0, 1) ? reverse_complement(seq) : seq, false);
    }
    for (int i = 0; i < 20; ++i) {
        std::string seq;
        for (int k = uniform(80, 400); k > 0; --k) seq += bases[uniform(0, 3)];
        add("random" + std::to_string(i), seq, false);
    }
    for (int i = 0; i < 10; ++i) add("repeat" + std::to_string(i), repeat.substr(static_cast<size_t>(20 * i), 300), true);
    return r;
}

// The FASTQ records (four lines each), sorted: samtools writes them in SAM's order.
std::vector<std::string> records_of(const std::string& fastq) {
    const std::vector<std::string> lines = lines_of(fastq);
    std::vector<std::string> records;
    for (size_t i = 0; i + 3 < lines.size(); i += 4)
        records.push_back(lines[i] + "\n" + lines[i + 1] + "\n" + lines[i + 2] + "\n" + lines[i + 3] + "\n");
    std::sort(records.begin(), records.end());
    return records;
}

class SamReads : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        reads_ = new Reads(make_reads());
        dir_ = scratch_dir();
        write_file(dir_ + "/reads.fq", reads_->fastq);
        write_file(dir_ + "/ref.fa", reads_->reference);
        sam_ = new RunResult(run_trevo(dir_ + "/reads.fq " + dir_ + "/ref.fa --format sam -o " + dir_ + "/reads.sam"));
    }
    static void TearDownTestSuite() {
        delete reads_;
        delete sam_;
    }
    static Reads* reads_;
    static RunResult* sam_;
    static std::string dir_;
};

Reads* SamReads::reads_ = nullptr;
RunResult* SamReads::sam_ = nullptr;
std::string SamReads::dir_;

TEST_F(SamReads, SamtoolsFastqGivesEveryReadBackByteForByte) {
    ASSERT_EQ(sam_->status, 0) << sam_->err;
    if (!have("samtools")) GTEST_SKIP() << "samtools not installed";
    const RunResult back = shell("samtools fastq -F 0x900 " + dir_ + "/reads.sam");
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(records_of(back.out), records_of(reads_->fastq));
}

TEST_F(SamReads, EveryReadHasOnePrimaryOrUnmappedRecordAndTheRandomOnesAreUnmapped) {
    ASSERT_EQ(sam_->status, 0) << sam_->err;
    std::map<std::string, int> primaries, unmapped;
    for (const std::string& l : lines_of(read_file(dir_ + "/reads.sam"))) {
        if (l[0] == '@') continue;
        const std::vector<std::string> r = split_fields(l, '\t');
        const int flag = std::stoi(r[1]);
        if (flag & 4) {
            ++unmapped[r[0]];
            EXPECT_EQ(r[2] + r[3] + r[4] + r[5], "*00*") << l.substr(0, 200);
        } else if ((flag & 0x900) == 0) {
            ++primaries[r[0]];
        } else if (flag & 0x100) {
            EXPECT_EQ(r[9] + r[10], "**");  // the primary holds the bases
        }
    }
    for (const auto& [name, repeated] : reads_->repeated) {
        EXPECT_EQ(primaries[name] + unmapped[name], 1) << name;
        if (name.rfind("random", 0) == 0) {
            EXPECT_EQ(unmapped[name], 1) << name;
        } else {
            EXPECT_EQ(primaries[name], 1) << name;
        }
    }
}

TEST_F(SamReads, CalmdFindsNoNmToMendAndStatsCountsEveryRead) {
    ASSERT_EQ(sam_->status, 0) << sam_->err;
    if (!have("samtools")) GTEST_SKIP() << "samtools not installed";
    const RunResult calmd = shell("samtools calmd " + dir_ + "/reads.sam " + dir_ + "/ref.fa > /dev/null");
    ASSERT_EQ(calmd.status, 0) << calmd.err;
    // calmd names every record whose NM it would change ("different NM"); its other
    // notes are the secondary records, which carry no SEQ, as minimap2's do
    EXPECT_EQ(calmd.err.find("NM"), std::string::npos) << calmd.err;
    const RunResult stats = shell("samtools stats " + dir_ + "/reads.sam | grep '^SN'");
    ASSERT_EQ(stats.status, 0) << stats.err;
    EXPECT_NE(stats.out.find("raw total sequences:\t330\t"), std::string::npos) << stats.out;
    EXPECT_NE(stats.out.find("reads unmapped:\t20\n"), std::string::npos) << stats.out;
}

TEST_F(SamReads, MappingQualityIsHighForReadsPlacedOnceAndZeroInTheRepeat) {
    ASSERT_EQ(sam_->status, 0) << sam_->err;
    for (const std::string& l : lines_of(read_file(dir_ + "/reads.sam"))) {
        if (l[0] == '@') continue;
        const std::vector<std::string> r = split_fields(l, '\t');
        const int flag = std::stoi(r[1]), mapq = std::stoi(r[4]);
        if (flag & 4) continue;
        if (flag & 0x100) {
            EXPECT_EQ(mapq, 0) << l.substr(0, 200);
        } else if ((flag & 0x800) == 0) {
            // a repeat read's two places score alike: a tie, or near one
            if (reads_->repeated.at(r[0])) {
                EXPECT_EQ(mapq, 0) << l.substr(0, 200);
            } else if (r[0].rfind("read", 0) == 0) {
                EXPECT_GE(mapq, 30) << l.substr(0, 200);
            }
        }
    }
}

}  // namespace
