// Sizes as users write them, and the default budget: the least of the limits
// the process runs under, each at its documented share.
#include "base/memory_limits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

constexpr int64_t kMB = int64_t{1} << 20;
constexpr int64_t kGB = int64_t{1} << 30;

TEST(MemorySize, ReadsTheSizesUsersWrite) {
    const struct {
        const char* text;
        int64_t bytes;
    } good[] = {{"4G", 4 * kGB},   {"4g", 4 * kGB},          {"1.5G", 3 * kGB / 2}, {"800M", 800 * kMB},
                {"800MB", 800 * kMB}, {"64K", 64 * 1024}, {"2T", 2048 * kGB},    {"123456", 123456},
                {"512b", 512}};
    for (const auto& g : good) {
        int64_t bytes = 0;
        EXPECT_TRUE(parse_memory_size(g.text, bytes)) << g.text;
        EXPECT_EQ(bytes, g.bytes) << g.text;
    }
    for (const char* bad : {"", "0", "0.1", "-1G", "G", "4X", "4 G", "4GiB", "nan", "1e30T", " 4G"}) {
        int64_t bytes = 7;
        EXPECT_FALSE(parse_memory_size(bad, bytes)) << bad;
        EXPECT_EQ(bytes, 7) << bad;
    }
}

TEST(MemorySize, MessagesRoundUp) {
    EXPECT_EQ(memory_size_text(1), "1 MB");
    EXPECT_EQ(memory_size_text(143 * kMB - 5), "143 MB");
    EXPECT_EQ(memory_size_text(3 * kGB / 2 + 1), "1.6 GB");
}

TEST(MemoryBudget, TheLeastLimitAtItsShare) {
    MemoryLimits l;
    EXPECT_EQ(default_memory_budget(l), 0) << "no limit known";
    l.physical = 16 * kGB;
    EXPECT_EQ(default_memory_budget(l), 12 * kGB);
    l.cgroup = 8 * kGB;
    EXPECT_EQ(default_memory_budget(l), 6 * kGB);
    l.address_space = 10 * kGB;
    EXPECT_EQ(default_memory_budget(l), 5 * kGB) << "half of ulimit -v";
    l.cgroup = 4 * kGB;
    EXPECT_EQ(default_memory_budget(l), 3 * kGB);
    // whatever the process runs under, the budget is one of its limits' shares
    const MemoryLimits here = current_memory_limits();
    EXPECT_GT(here.physical, 0);
    EXPECT_GT(default_memory_budget(here), 0);
    EXPECT_LE(default_memory_budget(here), here.physical);
}

}  // namespace
