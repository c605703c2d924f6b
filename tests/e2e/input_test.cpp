// Inputs as users give them: pipes, "-", process substitution, gzip and bgzip
// files, FASTQ, refused compressions, and an -o that must never overwrite an input.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "run_binary.h"

namespace {

// These tests run the trevo binary on small planted inputs and check its exit status, stdout and
// stderr together. The first ones take a run on plain FASTA as the reference and expect other ways
// of giving the same sequences to reproduce it, once file names and times are taken out of the
// report. The later ones give input or an output path that has to be refused, and check the
// message as well as what was left untouched. Derived files go to the scratch directory, so the
// shared fixtures are only read.
const std::string kQuery = data_path("planted_query.fa");
const std::string kTarget = data_path("planted_target.fa");

// The report names the files it read, in quotes; compare everything else.
std::string report_without_names(const std::string& err, const std::string& name) {
    // The quotes are part of the match, so a name as short as "-" does not hit other hyphens in
    // the report. The loop ends because the replacement holds no quoted name.
    std::string s = without_times(err);
    const std::string quoted = "\"" + name + "\"";
    for (size_t p; (p = s.find(quoted)) != std::string::npos;) s.replace(p, quoted.size(), "<query>");
    return s;
}

TEST(Inputs, EveryWayOfGivingTheQueryGivesTheSameResult) {
    std::string dir = scratch_dir();
    std::string gz = dir + "/q.fa.gz", multi = dir + "/q.multi.gz";
    ASSERT_EQ(std::system(("gzip -c " + kQuery + " > " + gz).c_str()), 0);
    // two gzip members: the first half of the lines, then the rest
    ASSERT_EQ(std::system(("head -n 17 " + kQuery + " | gzip -c > " + multi + " && tail -n +18 " + kQuery +
                           " | gzip -c >> " + multi).c_str()), 0);
    RunResult plain = run_trevo("-d 2 " + kQuery + " " + kTarget);
    ASSERT_EQ(plain.status, 0) << plain.err;
    // Without a hit in the reference output, every variant could agree with it by printing
    // nothing.
    ASSERT_NE(plain.out.find("query_seq"), std::string::npos);
    std::string expected_report = report_without_names(plain.err, kQuery);

    // The prefix is shell text put before the command, and name is the input as the report quotes
    // it; an empty name skips the report comparison.
    struct Way {
        std::string label, args, prefix, name;
    };
    // The path behind <(...) is picked by the shell at run time, so that row has no name to
    // replace and only its status and stdout are checked.
    std::vector<Way> ways = {
        {"pipe", "-d 2 /dev/stdin " + kTarget, "cat " + kQuery + " | ", "/dev/stdin"},
        {"- from a pipe", "-d 2 - " + kTarget, "cat " + kQuery + " | ", "-"},
        {"process substitution", "-d 2 <(cat " + kQuery + ") " + kTarget, "", ""},
        {"gzip", "-d 2 " + gz + " " + kTarget, "", gz},
        {"multi-member gzip", "-d 2 " + multi + " " + kTarget, "", multi},
    };
    // written by the fixture script in the block layout bgzip uses
    std::string bgz = data_path("planted_query.fa.bgz");
    ways.push_back({"bgzip", "-d 2 " + bgz + " " + kTarget, "", bgz});
    for (const Way& w : ways) {
        RunResult r = run_trevo(w.args, w.prefix);
        EXPECT_EQ(r.status, 0) << w.label << ": " << r.err;
        EXPECT_EQ(r.out, plain.out) << w.label;
        if (!w.name.empty()) {
            EXPECT_EQ(report_without_names(r.err, w.name), expected_report) << w.label;
        }
    }
}

// Reads of the target, overlapping and not, as FASTA and as FASTQ in the
// layouts the format allows.
struct Reads {
    // The same reads three times, with equal names and bases, so that only the file layout can
    // change a result.
    std::string fasta, fastq4, fastq_wrapped;
};

// The sequence must be longer than 2400 letters: the last read starts there, and substr throws
// beyond the end.
Reads reads_of(const std::string& sequence) {
    // Half-open ranges: reads 1 and 2 share bases 650 to 699, while the later ones start exactly
    // where the one before ends.
    const size_t cuts[][2] = {{0, 700}, {650, 1500}, {1500, 2400}, {2400, sequence.size()}};
    Reads r;
    int n = 0;
    for (const auto& c : cuts) {
        const std::string name = "read" + std::to_string(++n) + " sample=1";
        const std::string seq = sequence.substr(c[0], c[1] - c[0]);
        r.fasta += ">" + name + "\n" + seq + "\n";
        // qualities may start with '@' or '+'
        const std::string qual = (n % 2 ? "@" : "+") + std::string(seq.size() - 1, 'I');
        // The quality string is one marker character plus size - 1 letters, as long as the
        // sequence. Odd reads start with '@' and even ones with '+', so a reader cannot tell a new
        // record by its first character alone.
        r.fastq4 += "@" + name + "\n" + seq + "\n+\n" + qual + "\n";
        r.fastq_wrapped += "@" + name + "\r\n";
        // Bases wrap at 60 and qualities at 70, so their line counts differ: the 700 bases of read
        // 1 take 12 lines, its qualities 10. The reader has to count letters, not lines, to find
        // the end of a record.
        for (size_t i = 0; i < seq.size(); i += 60) r.fastq_wrapped += seq.substr(i, 60) + "\r\n";
        r.fastq_wrapped += "+" + name + "\r\n";
        for (size_t i = 0; i < qual.size(); i += 70) r.fastq_wrapped += qual.substr(i, 70) + "\r\n";
    }
    return r;
}

// Joins the lines of all records into one string, so it suits a file with a single sequence.
std::string sequence_letters(const std::string& fasta) {
    std::string seq;
    for (const std::string& line : lines_of(fasta))
        if (!line.empty() && line[0] != '>') seq += line;
    return seq;
}

TEST(Inputs, FastqGivesTheAlignmentsOfTheEquivalentFasta) {
    const std::string dir = scratch_dir();
    const Reads reads = reads_of(sequence_letters(read_file(kTarget)));
    const std::string fa = dir + "/reads.fa", fq = dir + "/reads.fq", wrapped = dir + "/wrapped.fq";
    write_file(fa, reads.fasta);
    write_file(fq, reads.fastq4);
    write_file(wrapped, reads.fastq_wrapped);
    ASSERT_EQ(std::system(("gzip -c " + fq + " > " + fq + ".gz").c_str()), 0);
    for (const bool as_query : {false, true}) {
        auto args = [&](const std::string& reads_file) {
            return "-d 2 " + (as_query ? reads_file + " " + kQuery : kQuery + " " + reads_file);
        };
        const RunResult expected = run_trevo(args(fa));
        ASSERT_EQ(expected.status, 0) << expected.err;
        // Two records at least, so that the equalities below compare real alignments.
        ASSERT_GE(tabular_records(expected.out).size(), 2u);
        for (const std::string& file : {fq, wrapped, fq + ".gz"}) {
            SCOPED_TRACE(file + (as_query ? " as the query" : " as the second file"));
            const RunResult r = run_trevo(args(file));
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, expected.out);
            // reads given as the second file are warned about, the rest of the report is the FASTA run's
            const std::string warned = "* Warning : \"the second file holds reads: trevo takes the query first\" \n";
            // The warning has to be the very first text of the report. It is cut off only here, so
            // the FASTA run it is compared with must not have printed it.
            std::string err = report_without_names(r.err, file);
            if (!as_query) {
                ASSERT_EQ(err.rfind(warned, 0), 0u) << err;
                err = err.substr(warned.size());
            }
            EXPECT_EQ(err, report_without_names(expected.err, fa));
        }
    }
    // the same reads from standard input
    const RunResult piped = run_trevo("-d 2 " + kQuery + " -", "gzip -dc " + fq + ".gz | ");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, run_trevo("-d 2 " + kQuery + " " + fa).out);
}

TEST(Inputs, OtherCompressionsAreRefusedByName) {
    const std::string dir = scratch_dir();
    // The xz bytes come with an explicit length because a C string would end at the first NUL.
    // Their literal is split after \xfd, since the hex escape would otherwise take in the 7.
    struct Case {
        std::string tool, magic;
    } cases[] = {
        {"bzip2", "BZh91AY&SY"},
        {"xz", std::string("\xfd" "7zXZ\0\0\x04", 8)},
        {"zstd", "\x28\xb5\x2f\xfd\x24\x00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        const std::string file = dir + "/target.fa." + c.tool;
        // Filler follows the leading bytes, so no compression tool has to be installed for this
        // test.
        write_file(file, c.magic + std::string(200, '\x5a'));
        // Begins with the quote that closes the file name, so the same text completes both the
        // message for a path and the one for "-".
        const std::string refusal = "\" : " + c.tool + "-compressed data, which is not read (only gzip is): " +
                                    "decompress it first, e.g. with \"" + c.tool + " -dc\"\n";
        for (const std::string& args : {kQuery + " " + file, file + " " + kTarget}) {
            const RunResult r = run_trevo("-d 2 " + args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "* Error : file \"" + file + refusal);
            EXPECT_TRUE(r.out.empty());
        }
        // Through a pipe there is no file extension to go by, only the content.
        const RunResult piped = run_trevo("-d 2 - " + kTarget, "cat " + file + " | ");
        EXPECT_EQ(piped.status, 1);
        EXPECT_EQ(piped.err, "* Error : file \"-" + refusal);
    }
}

TEST(Inputs, TruncatedGzipFailsClearly) {
    std::string gz = scratch_dir() + "/t.fa.gz";
    // Cuts the compressed stream, not the text. The status checked is that of head, the last
    // command of the pipeline.
    ASSERT_EQ(std::system(("gzip -c " + kTarget + " | head -c 600 > " + gz).c_str()), 0);
    RunResult r = run_trevo("-d 2 " + kQuery + " " + gz);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("* Error : "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(gz), std::string::npos) << r.err;
    // What could be unpacked before the cut must not show up as hits.
    EXPECT_EQ(r.out.find("query_seq"), std::string::npos);
}

TEST(Inputs, OutputNamingAnInputIsRefusedAndTheInputIsKept) {
    std::string dir = scratch_dir();
    // A copy, so that a run that did overwrite its input would not destroy the fixture.
    std::string genome = dir + "/genome.fa";
    write_file(genome, read_file(kQuery));
    std::string link = dir + "/genome_link.fa";
    symlink(genome.c_str(), link.c_str());
    const std::string before = read_file(genome);
    // The output is the input under the same path, through a symlink and through a "/./" path, as
    // first or second file and with -o before or after the inputs. Comparing the argument strings
    // would miss the last two rows.
    const std::string cases[] = {
        genome + " -o " + genome,
        "-o " + genome + " " + genome,
        genome + " " + kTarget + " -o " + link,
        "-o " + dir + "/./genome.fa " + kTarget + " " + genome,
    };
    for (const std::string& args : cases) {
        RunResult r = run_trevo(args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.err.rfind("** ERROR:\n  ", 0), 0u) << args << r.err;
        // Read again after each run, because an error status alone would not show that the file
        // had already been truncated.
        EXPECT_EQ(read_file(genome), before) << args;
    }
}

TEST(Inputs, OutputFileHoldsTheAlignmentsOnly) {
    std::string out = scratch_dir() + "/hits.tsv";
    RunResult r = run_trevo("-d 2 -o " + out + " " + kQuery + " " + kTarget);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(read_file(out), run_trevo("-d 2 " + kQuery + " " + kTarget).out);
}

}  // namespace
