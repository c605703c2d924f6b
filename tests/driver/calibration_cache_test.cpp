#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/calibration_cache.h"

namespace {

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class CalibrationCache : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/trevo-cache-XXXXXX";
        dir_ = mkdtemp(tmpl);
        setenv("XDG_CACHE_HOME", (dir_ + "/nested/cache").c_str(), 1);
        sample_.area = 8e12;
        sample_.counts = {{160, 1}, {150, 3}, {121, 40}, {-5, 7}};
    }
    void TearDown() override {
        std::system(("rm -rf " + dir_).c_str());
        unsetenv("XDG_CACHE_HOME");
    }
    std::string dir_;
    ScoreSample sample_;
};

TEST_F(CalibrationCache, PathFollowsTheEnvironment) {
    const std::string path = calibration_cache_path("k");
    EXPECT_EQ(path.rfind(dir_ + "/nested/cache/trevo/", 0), 0u) << path;
    EXPECT_NE(calibration_cache_path("other key"), path);
    setenv("XDG_CACHE_HOME", "relative/dir", 1);  // ignored, as the base-directory rules say
    setenv("HOME", dir_.c_str(), 1);
    EXPECT_EQ(calibration_cache_path("k").rfind(dir_ + "/.cache/trevo/", 0), 0u);
}

TEST_F(CalibrationCache, WrittenSampleReadsBackForItsKeyOnly) {
    const std::string path = calibration_cache_path("scoring A");
    std::string why;
    ScoreSample back;
    EXPECT_FALSE(read_calibration_cache(path, "scoring A", back, why));
    EXPECT_EQ(why, "");  // missing: nothing to report
    ASSERT_TRUE(write_calibration_cache(path, "scoring A", sample_, why)) << why;
    ASSERT_TRUE(read_calibration_cache(path, "scoring A", back, why)) << why;
    EXPECT_EQ(back.area, sample_.area);
    EXPECT_EQ(back.counts, sample_.counts);
    // the same file presented for another scoring (a hash collision, a copied file)
    EXPECT_FALSE(read_calibration_cache(path, "scoring B", back, why));
    EXPECT_EQ(why, "written for another scoring");
}

// Every damaged file is refused, whatever part is hit.
TEST_F(CalibrationCache, DamagedFilesAreNeverTrusted) {
    const std::string path = calibration_cache_path("k");
    std::string why;
    ASSERT_TRUE(write_calibration_cache(path, "k", sample_, why));
    const std::string good = read_text(path);
    std::string flipped = good;
    flipped[good.find("121 40")] = '3';
    const std::string cases[] = {
        "",
        good.substr(0, good.size() - 1),
        good.substr(0, good.find("checksum")),
        flipped,
        "trevo calibration 1" + good.substr(good.find('\n')),
        good + "extra\n",
    };
    for (const std::string& text : cases) {
        write_text(path, text);
        ScoreSample back;
        EXPECT_FALSE(read_calibration_cache(path, "k", back, why)) << text;
        EXPECT_NE(why, "");
    }
}

TEST_F(CalibrationCache, UnwritableDirectoryIsReported) {
    write_text(dir_ + "/file", "x");
    setenv("XDG_CACHE_HOME", (dir_ + "/file").c_str(), 1);  // a file where the directory should be
    std::string why;
    EXPECT_FALSE(write_calibration_cache(calibration_cache_path("k"), "k", sample_, why));
    EXPECT_NE(why, "");
}

}  // namespace
