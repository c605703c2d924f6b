// -N keeps each query sequence's N best alignments: the output of -N n is the
// full output with the other records filtered out, in every format and the dot
// plot, ties going to the record written first.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "run_binary.h"

namespace {

const std::string kPair = data_path("golden/query.fa") + " " + data_path("golden/target.fa");

// The records of an output in order, each with the lines that belong to it, and
// the lines that belong to none (headers, track lines) in order.
struct Split {
    std::vector<std::string> records;
    std::vector<std::string> others;
};

Split split_records(const std::string& out, const std::string& format) {
    Split s;
    const bool blocks = format == "full" || format == "maf";  // records of several lines
    for (const std::string& l : lines_of(out)) {
        const bool starts = format == "full"  ? l.rfind("*(", 0) == 0
                            : format == "maf" ? l.rfind("a score=", 0) == 0
                                              : !l.empty() && l[0] != '#' && l[0] != '@' && l.rfind("track ", 0) != 0;
        if (starts)
            s.records.push_back(l + "\n");
        else if (blocks && !s.records.empty())
            s.records.back() += l + "\n";
        else if (l.rfind("@PG", 0) != 0)  // the command line, -N and all
            s.others.push_back(l);
    }
    return s;
}

// The kept records' indices, from the PAF output's query names and AS scores
// (every format writes the same records in the same order).
std::vector<size_t> best_per_query(const std::string& paf, int n) {
    std::map<std::string, std::vector<std::pair<long, size_t>>> by_query;  // (-score, index)
    const auto rows = tabular_records(paf);
    for (size_t i = 0; i < rows.size(); ++i) {
        long score = 0;
        for (const std::string& f : rows[i])
            if (f.rfind("AS:i:", 0) == 0) score = std::stol(f.substr(5));
        by_query[rows[i][0]].emplace_back(-score, i);
    }
    std::vector<size_t> kept;
    for (auto& [q, list] : by_query) {
        std::sort(list.begin(), list.end());
        for (size_t k = 0; k < list.size() && k < static_cast<size_t>(n); ++k) kept.push_back(list[k].second);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

TEST(PerQueryCap, EveryFormatKeepsTheFullRunsBestRecordsByteForByte) {
    const RunResult paf = run_trevo(kPair + " --format paf");
    ASSERT_EQ(paf.status, 0) << paf.err;
    ASSERT_GT(tabular_records(paf.out).size(), 20u);
    for (const char* format : {"positions", "full", "tabular", "light", "bed", "psl", "blast6", "paf", "maf", "sam",
                               "bed6"}) {
        const RunResult full = run_trevo(kPair + " --format " + format);
        ASSERT_EQ(full.status, 0) << full.err;
        const Split all = split_records(full.out, format);
        ASSERT_EQ(all.records.size(), tabular_records(paf.out).size()) << format;
        // 1: the best of each; 2: a tie of scores (89, and 544) falls inside the cap for one query
        for (int n : {1, 2, 5}) {
            const RunResult capped = run_trevo(kPair + " --format " + format + " -N " + std::to_string(n));
            ASSERT_EQ(capped.status, 0) << capped.err;
            const Split kept = split_records(capped.out, format);
            std::vector<std::string> expected;
            for (size_t i : best_per_query(paf.out, n)) expected.push_back(all.records[i]);
            EXPECT_EQ(kept.records, expected) << format << " -N " << n;
            EXPECT_EQ(kept.others, all.others) << format << " -N " << n;
            // the search is the same: so is the report, counters and all
            EXPECT_EQ(without_times(capped.err), without_times(full.err)) << format << " -N " << n;
        }
    }
}

TEST(PerQueryCap, ZeroAndALargeCapKeepEverythingAndTiesGoToTheFirstWritten) {
    const RunResult full = run_trevo(kPair + " -d 2");
    for (const char* cap : {"-N 0", "--max-per-query 100000", "--max-per-query=0"}) {
        const RunResult r = run_trevo(kPair + " -d 2 " + cap);
        EXPECT_EQ(r.out, full.out) << cap;
    }
    // the scores of q_one's records, in output order: of two equal ones, the first is kept
    const RunResult paf = run_trevo(kPair + " --format paf");
    const auto rows = tabular_records(paf.out);
    std::map<std::string, std::vector<long>> scores;
    for (const auto& row : rows) scores[row[0]].push_back(std::stol(row[13].substr(5)));
    bool tie_checked = false;
    for (const auto& [query, list] : scores) {
        std::vector<long> sorted(list);
        std::sort(sorted.rbegin(), sorted.rend());
        for (size_t n = 1; n < sorted.size(); ++n) {
            if (sorted[n - 1] != sorted[n]) continue;
            // the cap falls between two records of equal score
            const RunResult r = run_trevo(kPair + " --format paf -N " + std::to_string(n));
            std::vector<std::string> expected;
            const std::vector<size_t> kept = best_per_query(paf.out, static_cast<int>(n));
            for (size_t i : kept) expected.push_back(lines_of(paf.out)[i]);
            std::vector<std::string> got;
            for (const std::string& l : lines_of(r.out)) got.push_back(l);
            EXPECT_EQ(got, expected) << query << " -N " << n;
            tie_checked = true;
            break;
        }
    }
    EXPECT_TRUE(tie_checked);
}

TEST(PerQueryCap, BadValuesStopWithTheUsageScreen) {
    for (const char* bad : {"-N -1", "-N two", "-N", "--max-per-query 1x"}) {
        const RunResult r = run_trevo(kPair + " " + bad);
        EXPECT_EQ(r.status, 1) << bad;
        EXPECT_TRUE(r.out.empty()) << bad;
    }
}

TEST(PerQueryCap, TheDotPlotDrawsTheKeptRecordsOnly) {
    const std::string dir = scratch_dir();
    ASSERT_EQ(run_trevo(kPair + " -d 2 -N 1 --dotplot " + dir + "/capped.svg").status, 0);
    ASSERT_EQ(run_trevo(kPair + " -d 2 --dotplot " + dir + "/all.svg").status, 0);
    auto lines = [](const std::string& svg) { return std::count(svg.begin(), svg.end(), '\n'); };
    const std::string capped = read_file(dir + "/capped.svg"), all = read_file(dir + "/all.svg");
    // one alignment line per record: 3 query sequences, 3 records, fewer lines than the full plot's
    const auto records = tabular_records(run_trevo(kPair + " -d 2").out).size();
    EXPECT_EQ(lines(all) - lines(capped), static_cast<long>(records) - 3);
}

}  // namespace
