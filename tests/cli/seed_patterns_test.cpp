// -p: normalisation, weights, spans and the exchange ordering by span.
#include "cli/seed_patterns.h"

#include <gtest/gtest.h>

#include "base/settings.h"
#include "cli_harness.h"
#include "seeds/seed_set.h"

namespace {

struct Seed {
    std::string motif;
    int weight, span;
};

// The table -p left in the settings, as the run's seeds are built from it.
void expect_seeds(const std::vector<Seed>& want, int min_span, int max_span) {
    const SeedSet seeds = seed_set_of(settings.seed_patterns);
    ASSERT_EQ(seeds.count(), static_cast<int>(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        const int s = static_cast<int>(i);
        EXPECT_EQ(settings.seed_patterns[i], want[i].motif) << i;
        EXPECT_EQ(seeds[s].motif, want[i].motif) << i;
        EXPECT_EQ(seeds[s].weight, want[i].weight) << i;
        EXPECT_EQ(seeds[s].span, want[i].span) << i;
    }
    EXPECT_EQ(seeds.min_span, min_span);
    EXPECT_EQ(seeds.max_span, max_span);
}

TEST(SeedPatterns, NormalisedAndOrderedBySpan) {
    struct Case {
        std::string value;
        std::vector<Seed> seeds;
        int min_span, max_span;
    } cases[] = {
        {"#-#,##", {{"##", 4, 2}, {"#-#", 4, 3}}, 2, 3},
        {"#x_#", {{"#--#", 4, 4}}, 4, 4},
        {"##-#_@", {{"##-#-@", 7, 6}}, 6, 6},
        {"#@#--##--#-##@#", {{"#@#--##--#-##@#", 18, 15}}, 15, 15},
        {"####,##", {{"##", 4, 2}, {"####", 8, 4}}, 2, 4},
        // the whole argument holds a '#': an all-joker seed is kept with weight 0
        {"#,---", {{"#", 2, 1}, {"---", 0, 3}}, 1, 3},
        // not stable: spans (5, 5, 3) in a, b, c end as c, b, a
        {"#####,@@@@@,###", {{"###", 6, 3}, {"@@@@@", 5, 5}, {"#####", 10, 5}}, 3, 5},
        {"@-@-@,#,##", {{"#", 2, 1}, {"##", 4, 2}, {"@-@-@", 3, 5}}, 1, 5},
        // 28 bits is the heaviest seed the key index takes
        {"##############", {{"##############", 28, 14}}, 14, 14},
        {"#############@@", {{"#############@@", 28, 15}}, 15, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        settings = Settings();
        parse_all({"-p", c.value});
        expect_seeds(c.seeds, c.min_span, c.max_span);
    }
}

TEST(SeedPatterns, ThirtyTwoSeedsAccepted) {
    settings = Settings();
    std::string v;
    for (int i = 32; i >= 1; --i) {
        v += '#';
        v.append(i - 1, '_');
        if (i > 1) v += ',';
    }
    parse_all({"--pattern", v});
    std::vector<Seed> want;
    for (int i = 0; i < 32; ++i) want.push_back({std::string(1, '#').append(i, '-'), 2, i + 1});
    expect_seeds(want, 1, 32);
    EXPECT_EQ(kMaxSeeds, 32);
}

TEST(SeedPatterns, LongLightPatternIsAccepted) {
    settings = Settings();
    std::string v = "#" + std::string(100000, '_') + "#";
    parse_all({"-p", v + ",##"});
    expect_seeds({{"##", 4, 2}, {"#" + std::string(100000, '-') + "#", 4, 100002}}, 2, 100002);
}

TEST(SeedPatterns, LaterPatternReplacesTheWholeTable) {
    settings = Settings();
    parse_all({"-p", "##,###,####", "-p", "#@#"});
    expect_seeds({{"#@#", 5, 3}}, 3, 3);
}

// The default seeds are a table like any other: the same patterns given with -p,
// in another order and with other jokers, make the same seeds down to the
// rolling tables.
TEST(SeedPatterns, DefaultsAndTheSamePatternsGivenWithPMakeTheSameSeeds) {
    settings = Settings();
    const SeedSet defaults = seed_set_of(settings.seed_patterns);
    EXPECT_EQ(defaults.count(), 2);
    EXPECT_EQ(defaults[0].weight, 18);
    EXPECT_EQ(defaults[1].weight, 18);
    EXPECT_EQ(defaults.min_span, 12);
    EXPECT_EQ(defaults.max_span, 15);
    parse_all({"-p", "###__#x#__#_###,###-#@-##@##"});
    EXPECT_TRUE(seed_set_of(settings.seed_patterns) == defaults);
}

}  // namespace
