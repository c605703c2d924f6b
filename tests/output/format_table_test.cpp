#include "output/format_table.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>

#include "base/settings.h"

namespace {

// -d N and --format NAME of a specified format pick one row; every row answers
// to its own name; the names list is the one messages give.
TEST(FormatTable, NamesAndDisplayNumbersRoundTrip) {
    const struct {
        const char* name;
        int number;  // -1: -d has none
    } cases[] = {
        {"positions", 0}, {"full", 1},    {"tabular", 2}, {"light", 3},  {"bed", 4},   {"psl", 5},
        {"blast6", -1},   {"paf", -1},    {"maf", -1},    {"sam", -1},   {"bed6", -1},
    };
    ASSERT_EQ(format_count(), static_cast<int>(std::size(cases)));
    std::set<int> ids;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = format_by_name(c.name);
        ASSERT_GE(id, 0);
        ids.insert(id);
        const OutputFormat& f = output_format(id);
        EXPECT_STREQ(f.name, c.name);
        EXPECT_EQ(f.display_number, c.number);
        EXPECT_NE(f.write_record, nullptr);
        if (c.number >= 0) {
            EXPECT_EQ(format_by_display_number(c.number), id);
        }
    }
    EXPECT_EQ(ids.size(), std::size(cases));
    EXPECT_EQ(format_names(), "positions, full, tabular, light, bed, psl, blast6, paf, maf, sam, bed6");

    for (const char* bad : {"", "SAM", "blast", "5", "psl "}) EXPECT_EQ(format_by_name(bad), -1) << bad;
    for (int bad : {-1, 6, 7, 9}) EXPECT_EQ(format_by_display_number(bad), -1) << bad;
    EXPECT_EQ(Settings().format, format_by_display_number(1));  // the default is -d 1
}

}  // namespace
