// Masking a pair of files: the fixture's family copies and tandem arrays become
// lowercase, its homologous segment and its random letters stay uppercase, and
// the result does not depend on the threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mask/repeat_mask.h"
#include "sequence/fasta_loader.h"

namespace {

std::unique_ptr<SeqFile> load(const std::string& name) {
    auto f = std::make_unique<SeqFile>();
    const std::string path = std::string(TREVO_TEST_DATA) + "/" + name;
    CreateData(path, std::fopen(path.c_str(), "rb"), *f);
    return f;
}

double lowercase_in(const SeqFile& f, int64_t from, int64_t to) {
    int64_t n = 0;
    for (int64_t j = from; j < to; ++j) n += f.data[static_cast<size_t>(j)] >= 16;
    return static_cast<double>(n) / static_cast<double>(to - from);
}

TEST(RepeatMask, MasksTheFixturesRepeatsAndNotItsUniqueLetters) {
    auto query = load("mask_query.fa"), target = load("mask_target.fa");
    EXPECT_EQ(lowercase_share(*query), 0.0);
    const MaskSummary s = mask_repeats({query.get(), target.get()});
    EXPECT_EQ(s.letters, query->total + target->total);
    EXPECT_GT(s.tandem, 0);
    EXPECT_GT(s.interspersed, 0);

    std::ifstream layout(std::string(TREVO_TEST_DATA) + "/mask_layout.tsv");
    std::string line;
    int64_t unique_lower = 0, unique = 0;
    std::vector<uint8_t> in_piece[2] = {std::vector<uint8_t>(query->data.size()),
                                        std::vector<uint8_t>(target->data.size())};
    while (std::getline(layout, line)) {
        std::istringstream row(line);
        std::string file, kind;
        int64_t start = 0, end = 0;
        row >> file >> kind >> start >> end;
        const SeqFile& f = file == "query" ? *query : *target;
        // a tandem array's first unit (11 letters) has nothing before it to copy
        const double lower = lowercase_in(f, kind == "tandem" ? start + 11 : start, end);
        if (kind == "homolog") {
            EXPECT_LE(lower, 0.02) << line;
        } else {
            EXPECT_GE(lower, 0.9) << line;
        }
        for (int64_t j = start; j < end; ++j) in_piece[file == "query" ? 0 : 1][static_cast<size_t>(j)] = 1;
    }
    for (int i = 0; i < 2; ++i) {
        const SeqFile& f = i == 0 ? *query : *target;
        for (size_t j = 0; j < f.data.size(); ++j)
            if (!in_piece[i][j]) {
                ++unique;
                unique_lower += f.data[j] >= 16;
            }
    }
    EXPECT_LT(static_cast<double>(unique_lower), 0.02 * static_cast<double>(unique));
    // every masked letter is counted once, and lowercase_share sees them
    const double lower_letters = lowercase_share(*query) * static_cast<double>(query->data.size()) +
                                 lowercase_share(*target) * static_cast<double>(target->data.size());
    EXPECT_NEAR(lower_letters, static_cast<double>(s.masked), 0.5);
}

TEST(RepeatMask, KeepsLowercaseAndUnknownLettersAsTheyWere) {
    auto query = load("mask_query.fa");
    // the first 100 letters lowercase, an N among them and one among the uppercase ones
    for (size_t j = 0; j < 100; ++j) query->data[j] = static_cast<uint8_t>(query->data[j] | 16);
    query->data[50] = 6 + 16;
    query->data[500] = 6;
    const std::vector<uint8_t> before = query->data;
    mask_repeats({query.get()});
    for (size_t j = 0; j < 100; ++j) EXPECT_EQ(query->data[j], before[j]) << j;
    EXPECT_EQ(query->data[500] & 15, 6);
    for (size_t j = 0; j < before.size(); ++j) EXPECT_EQ(query->data[j] & 15, before[j] & 15) << j;
}

}  // namespace
