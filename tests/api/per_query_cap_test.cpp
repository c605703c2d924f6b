// The library's -N: each query sequence's best alignments, as the command line
// reports them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../e2e/run_binary.h"
#include "trevo/trevo.h"

namespace {

// The uncapped search gives a baseline count; each cap is then run through both the library and
// the binary on the same files, and the two lists are compared record by record, so their order
// must agree too.
TEST(LibraryPerQueryCap, KeepsTheCommandLinesRecords) {
    const std::string query = std::string(TREVO_TEST_DATA) + "/golden/query.fa";
    const std::string target = std::string(TREVO_TEST_DATA) + "/golden/target.fa";
    const trevo::Result all = trevo::search(trevo::Options(), trevo::Input::file(query), trevo::Input::file(target));
    for (const char* n : {"1", "3"}) {
        const trevo::Result capped =
            trevo::search(trevo::Options({"-N", n}), trevo::Input::file(query), trevo::Input::file(target));
        const RunResult run = run_trevo("--format paf -N " + std::string(n) + " " + query + " " + target);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto rows = tabular_records(run.out);
        // Fatal, because the loop below uses one index for both lists.
        ASSERT_EQ(capped.size(), rows.size()) << n;
        // Strictly fewer: a cap ignored by both sides would pass the other checks.
        EXPECT_LT(capped.size(), all.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const trevo::Alignment a = capped.at(i);
            EXPECT_EQ(a.query_name, rows[i][0]);
            // PAF starts count from 0 and its ends are exclusive, like the library's fields, so no
            // start needs a +1.
            EXPECT_EQ(std::to_string(a.query_start) + " " + std::to_string(a.query_end) + " " +
                          std::to_string(a.subject_start) + " " + std::to_string(a.subject_end),
                      rows[i][2] + " " + rows[i][3] + " " + rows[i][7] + " " + rows[i][8]);
        }
    }
}

}  // namespace
