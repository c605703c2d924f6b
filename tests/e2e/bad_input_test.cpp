// Bad and extreme input, end to end: every row either fails with a clear message and
// status 1, leaving no alignment on the output and the inputs untouched, or is an
// accepted limit that completes with status 0 and a well-formed result. A hang
// fails the row through the timeout instead of blocking the suite.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <regex>
#include <sstream>
#include <vector>

#include "run_binary.h"

#include "../support/random_dna.h"
#include "../support/twobit_file.h"

namespace {

// long enough for the 50 MB row under the sanitizers, short enough that a hang fails
const std::string kGuard = "timeout 300 ";

// Deterministic bytes, so a failing row fails the same way every time.
std::string pseudo_random_bytes(size_t n, uint64_t seed) {
    std::string s(n, '\0');
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        s[i] = static_cast<char>(x >> 32);
    }
    return s;
}

// The sequence letters of a FASTA text, headers and line ends removed.
std::string sequence_of(const std::string& fasta) {
    std::istringstream in(fasta);
    std::string line, seq;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '>') seq += line;
    return seq;
}

enum class Check {
    Exact,         // standard error is exactly `message`
    CommandLine,   // "** ERROR:\n  " + message + "\n", then the usage screen
    LoaderJunk,    // bad-character warnings for `message` (a file name), then a loader error for it
    LastLine,      // the last line of standard error matches the regex `message`
    Completed,     // status 0: the report is complete and every record well-formed
};

struct Row {
    std::string label;
    std::string args;
    std::string prefix;  // shell text before the guarded binary (a background writer)
    int status;
    Check check;
    std::string message;
    bool needs_non_root = false;
    std::function<void(const RunResult&)> more = nullptr;
};

std::string regex_escape(const std::string& s) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(s, special, R"(\$&)");
}

void check_junk_messages(const Row& row, const RunResult& r) {
    std::vector<std::string> lines = lines_of(r.err);
    ASSERT_FALSE(lines.empty()) << row.label;
    const std::string name = regex_escape(row.message);
    // bytes are printed raw, so '.' must take any byte but a line end (the loader
    // never warns about those)
    const std::regex warn("\\* Warning : file \"" + name +
                          "\" : invalid character '[^\\n]' \\(\"0x[ 0-9A-F][0-9A-F]\"\\) on line [0-9]+, column [0-9]+ "
                          "\\(ignored and not reported anymore on this file\\)");
    const std::regex fail("\\* Error : (file \"" + name + "\" : invalid header char '[>#:]' on line [0-9]+, column "
                          "[0-9]+|empty file \"" + name + "\")");
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], warn)) << row.label << ": line " << i << ": " << lines[i];
    EXPECT_TRUE(std::regex_match(lines.back(), fail)) << row.label << ": " << lines.back();
    EXPECT_EQ(r.err.back(), '\n') << row.label;
}

void check_row(const Row& row, const RunResult& r) {
    EXPECT_EQ(r.status, row.status) << row.label << "\n" << r.err.substr(0, 2000);
    switch (row.check) {
        case Check::Exact:
            EXPECT_EQ(r.err, row.message) << row.label;
            break;
        case Check::CommandLine: {
            // the error may follow the progress dots of chunks already searched
            std::string head = "** ERROR:\n  " + row.message + "\n*  usage:\n";
            EXPECT_NE(r.err.find(head), std::string::npos) << row.label << "\n" << r.err.substr(0, 500);
            break;
        }
        case Check::LoaderJunk:
            check_junk_messages(row, r);
            break;
        case Check::LastLine: {
            std::vector<std::string> lines = lines_of(r.err);
            ASSERT_FALSE(lines.empty()) << row.label;
            EXPECT_TRUE(std::regex_search(lines.back(), std::regex(row.message)))
                << row.label << ": " << lines.back();
            break;
        }
        case Check::Completed:
            EXPECT_NE(r.err.find("* Statistical parameters"), std::string::npos) << row.label;
            EXPECT_NE(r.err.find("real-time spent = "), std::string::npos) << row.label;
            EXPECT_EQ(r.out.rfind("# Fields: Query id", 0), 0u) << row.label << r.out.substr(0, 200);
            for (const auto& rec : tabular_records(r.out)) EXPECT_EQ(rec.size(), 12u) << row.label;
            break;
    }
    // A failure never leaves alignments behind as if the run had worked.
    if (r.status != 0) {
        EXPECT_TRUE(tabular_records(r.out).empty()) << row.label << r.out.substr(0, 500);
    }
    if (row.more) row.more(r);
}

TEST(BadInput, EveryRowFailsCleanlyOrCompletes) {
    const std::string dir = scratch_dir() + "/bad_input";
    ASSERT_EQ(std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str()), 0);
    // private copies of the planted pair, compared at the end to prove no row wrote over an input
    const std::string query = dir + "/query.fa", target = dir + "/target.fa";
    const std::string query_text = read_file(data_path("planted_query.fa"));
    const std::string target_text = read_file(data_path("planted_target.fa"));
    ASSERT_FALSE(query_text.empty());
    write_file(query, query_text);
    write_file(target, target_text);
    const std::string pair = query + " " + target;

    const std::string random_file = dir + "/random.bin";
    write_file(random_file, pseudo_random_bytes(4000, 1));
    const std::string junk_gz = dir + "/junk.fa.gz";
    write_file(dir + "/junk", pseudo_random_bytes(3000, 2));
    ASSERT_EQ(std::system(("gzip -c " + dir + "/junk > " + junk_gz).c_str()), 0);
    const std::string empty = dir + "/empty.fa";
    write_file(empty, "");
    const std::string headers = dir + "/headers.fa";
    write_file(headers, ">first\n>second one\r\n>third");
    const std::string all_n = dir + "/all_n.fa";
    write_file(all_n, ">unknown\n" + std::string(3000, 'N') + "\n" + std::string(2000, 'n') + "\n");
    const std::string long_header = dir + "/long_header.fa";
    write_file(long_header, ">" + std::string(100000, 'x') + "\n" + sequence_of(query_text) + "\n");
    // one line of 50 MB with neither header nor line end; the planted target sits in its middle
    const std::string huge_line = dir + "/huge_line.fa";
    const size_t flank = 25000000;
    write_file(huge_line, xorshift_dna(flank, 3) + sequence_of(target_text) + xorshift_dna(flank, 4));
    const std::string unreadable = dir + "/unreadable.fa";
    write_file(unreadable, query_text);
    chmod(unreadable.c_str(), 0);
    const std::string fifo = dir + "/query.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string writer = kGuard + "sh -c 'cat " + query + " > " + fifo + "' & ";
    const std::string missing_dir_out = dir + "/no/such/dir/out.txt";
    const std::string short_inside = dir + "/short_inside.fa";
    write_file(short_inside, ">long_one\n" + sequence_of(query_text) + "\n>short\nACGTACGTAC\n>long_two\n" +
                                 sequence_of(target_text) + "\n");
    // reads pasted after a sequence, once with names of blanks only and once with an Illumina name
    const std::string fastq_inside = dir + "/fastq_inside.fa";
    write_file(fastq_inside, query_text + "@read one\nACGTACGTTTGACA\n+\nIIIIIIIIIIIIII\n@read2\nACGT\n+read2\nIIII\n");
    const std::string illumina_inside = dir + "/illumina_inside.fa";
    const size_t query_lines = lines_of(query_text).size();
    write_file(illumina_inside, query_text + ">next\nACGTAC\n@M00123:45:000:1:1101:15589:1331 1:N:0:1\nACGT\nAC\n+\n#III\nII\n");
    // .2bit files whose index or records lie: names that would inject a FASTA
    // record or cut the name, records that share their bytes, a size past the limit
    const std::string bases = xorshift_dna(3000, 5);
    auto twobit = [&](const std::string& name, const std::vector<TwoBitSequence>& seqs) {
        write_file(dir + "/" + name, twobit_file(seqs));
        return dir + "/" + name;
    };
    auto damaged_twobit = [](const std::string& path, const std::string& what) {
        return "* Error : \"" + path + "\" is a damaged .2bit file: " + what + "\n";
    };
    const std::string name_line_end = twobit("name_line_end.2bit", {{"x\n>inj\nACGT", bases}});
    const std::string name_nul = twobit("name_nul.2bit", {{std::string("dwv\0junk", 8), bases}});
    const std::string name_escape = twobit("name_escape.2bit", {{"a\x1b[2Jb", bases}, {"ok", bases}});
    const std::string shared_record = twobit("shared.2bit", {{"a", bases}, {"b", bases, -1, 16 + 2 * 6}});
    const std::string record_in_index = twobit("in_index.2bit", {{"a", bases, -1, 16}});
    const std::string too_long = twobit("too_long.2bit", {{"big", bases, (int64_t{1} << 31) + 1}});
    std::string seeds32;
    for (int i = 0; i < 32; ++i) seeds32 += (i ? "," : "") + std::string("##") + std::string(i % 8, '-') + "#@#";

    const std::string plain_out = run_trevo("-d 2 " + pair, kGuard).out;
    ASSERT_FALSE(tabular_records(plain_out).empty());

    const std::vector<Row> rows = {
        {"random bytes", "-d 2 " + random_file + " " + target, "", 1, Check::LoaderJunk, random_file},
        {"gzip of binary junk", "-d 2 " + query + " " + junk_gz, "", 1, Check::LoaderJunk, junk_gz},
        {"empty file", "-d 2 " + empty + " " + target, "", 1, Check::Exact,
         "* Error : empty file \"" + empty + "\"\n"},
        {"only headers", "-d 2 " + headers + " " + target, "", 1, Check::Exact,
         "* Error : empty file \"" + headers + "\"\n"},
        {"second file empty", "-d 2 " + query + " " + empty, "", 1, Check::Exact,
         "* Error : empty file \"" + empty + "\"\n"},
        // unknown bases load, take no part in seeds, and the composition falls back to uniform
        {"only N", "-d 2 " + all_n, "", 0, Check::Completed, "", false,
         [](const RunResult& r) {
             EXPECT_TRUE(tabular_records(r.out).empty()) << r.out;
             EXPECT_NE(r.err.find("GC: 50.00%"), std::string::npos) << r.err;
             EXPECT_EQ(r.err.find("nan"), std::string::npos) << r.err;
         }},
        {"only N against a real file", "-d 2 " + all_n + " " + target, "", 0, Check::Completed, "", false,
         [](const RunResult& r) { EXPECT_TRUE(tabular_records(r.out).empty()) << r.out; }},
        {"header of 100 000 characters", "-d 2 " + long_header + " " + target, "", 0, Check::Completed, "", false,
         [&](const RunResult& r) {
             auto recs = tabular_records(r.out);
             ASSERT_EQ(recs.size(), tabular_records(plain_out).size());
             for (const auto& rec : recs) EXPECT_EQ(rec[0], std::string(1024, 'x'));
         }},
        // one strand is enough to show the line loads whole and is searched to its end
        {"line of 50 MB without newline", "-d 2 -r 0 " + query + " " + huge_line, "", 0, Check::Completed, "", false,
         [&](const RunResult& r) {
             bool planted = false;
             for (const auto& rec : tabular_records(r.out)) {
                 EXPECT_EQ(rec[1], huge_line);  // a headerless file is named after itself
                 planted |= std::stol(rec[8]) > static_cast<long>(flank);
             }
             EXPECT_TRUE(planted) << r.out;
         }},
        {"FASTQ records after a FASTA sequence", "-d 2 " + fastq_inside + " " + target, "", 1, Check::Exact,
         "* Error : file \"" + fastq_inside + "\" : a FASTQ record on line " + std::to_string(query_lines + 1) +
             " among FASTA records: give reads and sequences in separate files\n"},
        {"a FASTQ record with an Illumina name", "-d 2 " + query + " " + illumina_inside, "", 1, Check::Exact,
         "* Error : file \"" + illumina_inside + "\" : a FASTQ record on line " + std::to_string(query_lines + 3) +
             " among FASTA records: give reads and sequences in separate files\n"},
        {"directory as a file", "-d 2 " + query + " " + dir, "", 1, Check::CommandLine,
         "Can't open file \"" + dir + "\""},
        {"unreadable file", "-d 2 " + unreadable + " " + target, "", 1, Check::CommandLine,
         "Can't open file \"" + unreadable + "\"", true},
        {"FIFO fed by a writer", "-d 2 " + fifo + " " + target, writer, 0, Check::Completed, "", false,
         [&](const RunResult& r) { EXPECT_EQ(r.out, plain_out); }},
        {"-o into a missing directory", "-d 2 -o " + missing_dir_out + " " + pair, "", 1, Check::CommandLine,
         "Can't create file \"" + missing_dir_out + "\"", false,
         [&](const RunResult&) {
             struct stat st {};
             EXPECT_NE(stat(missing_dir_out.c_str(), &st), 0);
         }},
        {"-o /dev/full", "-d 2 -o /dev/full " + pair, "", 1, Check::LastLine,
         R"(\* Error : .*"/dev/full")"},
        {"-X 0", "-d 2 -X 0 " + pair, "", 0, Check::Completed, ""},
        {"-X 100", "-d 2 -X 100 " + pair, "", 0, Check::Completed, ""},
        {"-e 6", "-d 2 -e 6 " + pair, "", 0, Check::Completed, ""},
        {"-t 1e100", "-d 2 -t 1e100 " + pair, "", 0, Check::Completed, ""},
        {"-W 0,0", "-d 2 -W 0,0 " + pair, "", 0, Check::Completed, ""},
        {"-w 1e16", "-d 2 -w 1e16 " + pair, "", 0, Check::Completed, ""},
        {"-G 0,0", "-d 2 -G 0,0 " + pair, "", 0, Check::Completed, ""},
        {"32 seeds", "-d 2 -p '" + seeds32 + "' " + pair, "", 0, Check::Completed, "", false,
         [](const RunResult& r) { EXPECT_FALSE(tabular_records(r.out).empty()); }},
        {"33 seeds", "-d 2 -p '" + seeds32 + ",##' " + pair, "", 1, Check::CommandLine,
         " pattern \"-p\" has too many seeds"},
        {"seed of span 1", "-d 2 -p '#' " + pair, "", 0, Check::Completed, "", false,
         [](const RunResult& r) { EXPECT_FALSE(tabular_records(r.out).empty()); }},
        {".2bit name holding a line end", "-d 2 " + name_line_end + " " + target, "", 1, Check::Exact,
         damaged_twobit(name_line_end, "the name of sequence 1 holds the control byte 0x0A")},
        {".2bit name holding a NUL", "-d 2 " + name_nul + " " + target, "", 1, Check::Exact,
         damaged_twobit(name_nul, "the name of sequence 1 holds the control byte 0x00")},
        {".2bit name holding an escape", "-d 2 " + name_escape + " " + target, "", 1, Check::Exact,
         damaged_twobit(name_escape, "the name of sequence 1 holds the control byte 0x1B")},
        {".2bit records sharing their bytes", "-d 2 " + shared_record + " " + target, "", 1, Check::Exact,
         damaged_twobit(shared_record, "the records of \"a\" and \"b\" overlap")},
        {".2bit record inside the index", "-d 2 " + record_in_index + " " + target, "", 1, Check::Exact,
         damaged_twobit(record_in_index, "the record of \"a\" starts inside the sequence index")},
        // refused on its declared size, before the file is found too short for it
        {".2bit sequence of 2^31 + 1 bases", "-d 2 " + too_long + " " + target, "", 1, Check::Exact,
         "* Error : file \"" + too_long + "\" : sequence \"big\" is longer than 2147483647 letters\n"},
        // below the least segment each one would mostly repeat its warm-up
        {"TREVO_SCAN_SEGMENT=1", "-d 2 --threads 3 " + pair, "TREVO_SCAN_SEGMENT=1 ", 1, Check::Exact,
         "* Error : TREVO_SCAN_SEGMENT=\"1\" is not a number of positions (0, or a whole number from 4096)\n"},
        {"TREVO_SCAN_SEGMENT=4095", "-d 2 --threads 3 " + pair, "TREVO_SCAN_SEGMENT=4095 ", 1, Check::Exact,
         "* Error : TREVO_SCAN_SEGMENT=\"4095\" is not a number of positions (0, or a whole number from 4096)\n"},
        {"TREVO_SCAN_SEGMENT=4096", "-d 2 --threads 3 " + pair, "TREVO_SCAN_SEGMENT=4096 ", 0, Check::Completed, "",
         false, [&](const RunResult& r) { EXPECT_EQ(r.out, plain_out); }},
        {"TREVO_SCAN_SEGMENT=0", "-d 2 --threads 3 " + pair, "TREVO_SCAN_SEGMENT=0 ", 0, Check::Completed, "", false,
         [&](const RunResult& r) { EXPECT_EQ(r.out, plain_out); }},
        // a query of one sequence forms no batch, and the setting is still read
        {"TREVO_BATCH_BASES junk with one query sequence", "-d 2 " + target + " " + query, "TREVO_BATCH_BASES=lots ",
         1, Check::Exact,
         "* Error : TREVO_BATCH_BASES=\"lots\" is not a number of bases (a whole number from 0)\n"},
        {"query shorter than the seed span inside a multi-sequence file", "-d 2 " + short_inside + " " + target, "",
         1, Check::CommandLine,
         "selected query chunk \"" + short_inside +
             "\" is too small to be indexed, please change the seed with the -p ##-# parameter"},
    };

    const bool root = geteuid() == 0;
    for (const Row& row : rows) {
        if (row.needs_non_root && root) {
            std::cout << "[ SKIPPED  ] " << row.label << " (root reads every file)\n";
            continue;
        }
        SCOPED_TRACE(row.label);
        check_row(row, run_trevo(row.args, row.prefix + kGuard));
    }
    EXPECT_EQ(read_file(query), query_text);
    EXPECT_EQ(read_file(target), target_text);
    chmod(unreadable.c_str(), 0600);
    std::system(("rm -rf " + dir).c_str());
}

}  // namespace
