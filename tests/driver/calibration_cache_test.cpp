/*
 * Exercises the cache that keeps a calibration sample on disk, using a fresh temporary directory
 * for each test. The order of calls is fixed: calibration_cache_path turns a key into a path,
 * usable_cache_directory creates or vets the directory, and then the sample is written and read
 * back under the same key. Refusals come back as false with a reason in `why`. The tests damage
 * the file, replace it with links and other file types, or spoil its directory, and expect each
 * attempt to be refused.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "driver/calibration_cache.h"

namespace {

// A file that cannot be opened gives an empty string, not an error.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary that closes at the end of the statement, so the text is on file before
// the next call reads it. Existing content is replaced.
void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The file's checksum line made to match, as a forger would.
std::string resealed(const std::string& text) {
    // Cuts at the last "checksum " and computes a new line over all that comes before it, so an
    // edited body passes the checksum and has to be judged by its values.
    const std::string body = text.substr(0, text.rfind("checksum "));
    return body + calibration_checksum_line(body);
}

class CalibrationCache : public testing::Test {
protected:
    // The cache home lies two levels below the new directory and neither level exists yet, so the
    // code under test has to create the parents too.
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array.
        char tmpl[] = "/tmp/trevo-cache-XXXXXX";
        dir_ = mkdtemp(tmpl);
        setenv("XDG_CACHE_HOME", (dir_ + "/nested/cache").c_str(), 1);
        sample_.area = 8e12;
        sample_.counts = {{160, 1}, {150, 3}, {121, 40}, {-5, 7}};
        limits_ = SampleLimits{8e12, -10, 1000, 5000};
    }
    // The path of key "k" in a directory made ready for it.
    std::string ready_path() {
        // The path alone creates nothing; the call to usable_cache_directory makes the directory
        // that a later write needs. EXPECT is used because ASSERT cannot be used in a function
        // that returns a value.
        const std::string path = calibration_cache_path("k");
        std::string why;
        EXPECT_TRUE(usable_cache_directory(path, why)) << why;
        return path;
    }
    // Runs even after a failed ASSERT, so the directory is removed and the variable no longer
    // points into it.
    void TearDown() override {
        std::system(("rm -rf " + dir_).c_str());
        unsetenv("XDG_CACHE_HOME");
    }
    std::string dir_;
    ScoreSample sample_;
    SampleLimits limits_;
};

TEST_F(CalibrationCache, PathFollowsTheEnvironment) {
    const std::string path = calibration_cache_path("k");
    // rfind with position 0 can only match at the start, so a result of 0 means the path begins
    // with this prefix.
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
    ASSERT_TRUE(usable_cache_directory(path, why)) << why;
    struct stat st {};
    ASSERT_EQ(stat((dir_ + "/nested/cache/trevo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);  // created for this user alone
    // Reads before anything is written. A missing file is an ordinary miss, and the empty reason
    // sets it apart from a file that is refused.
    EXPECT_FALSE(read_calibration_cache(path, "scoring A", limits_, back, why));
    EXPECT_EQ(why, "");  // missing: nothing to report
    ASSERT_TRUE(write_calibration_cache(path, "scoring A", sample_, why)) << why;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(read_calibration_cache(path, "scoring A", limits_, back, why)) << why;
    EXPECT_EQ(back.area, sample_.area);
    EXPECT_EQ(back.counts, sample_.counts);
    // the same file presented for another scoring (a hash collision, a copied file)
    EXPECT_FALSE(read_calibration_cache(path, "scoring B", limits_, back, why));
    EXPECT_EQ(why, "written for another scoring");
}

// Every damaged file is refused, whatever part is hit.
TEST_F(CalibrationCache, DamagedFilesAreNeverTrusted) {
    const std::string path = ready_path();
    std::string why;
    ASSERT_TRUE(write_calibration_cache(path, "k", sample_, why));
    const std::string good = read_text(path);
    std::string flipped = good;
    // Turns the entry "121 40" into "321 40" and leaves the checksum line as it was, so only the
    // checksum can give the change away.
    flipped[good.find("121 40")] = '3';
    // The last group carries valid checksums and must fail on content. With 990 in place of 40 the
    // counts add up to 1 + 3 + 990 + 7 = 1001, one above the 1000 in limits_. A count of 2^63 - 1
    // would overflow a signed 64-bit total as soon as another count was added.
    const std::string cases[] = {
        "",
        good.substr(0, good.size() - 1),
        good.substr(0, good.find("checksum")),
        flipped,
        "trevo calibration 1" + good.substr(good.find('\n')),
        good + "extra\n",
        // samples no search of the key gives, with a checksum that matches
        resealed(std::string(good).replace(good.find("area ") + 5, 4, "1e-300")),
        resealed(std::string(good).replace(good.find("area ") + 5, 4, "inf")),
        resealed(std::string(good).replace(good.find("area ") + 5, 4, "nan")),
        resealed(std::string(good).replace(good.find("-5 7"), 4, "-11 7")),                  // below the threshold
        resealed(std::string(good).replace(good.find("160 1"), 5, "160 9223372036854775807")),  // 2^63 - 1
        resealed(std::string(good).replace(good.find("121 40"), 6, "121 990")),              // more than can be
        resealed(std::string(good).replace(good.find("160 1"), 5, "400000 1")),  // above what its sequences reach
    };
    for (const std::string& text : cases) {
        write_text(path, text);
        ScoreSample back;
        EXPECT_FALSE(read_calibration_cache(path, "k", limits_, back, why)) << text;
        EXPECT_NE(why, "");
    }
    // The control for the resealed cases: an unchanged body with a recomputed checksum is
    // accepted, so those cases were refused for their values and not for the way they were sealed.
    write_text(path, resealed(good));
    ScoreSample back;
    EXPECT_TRUE(read_calibration_cache(path, "k", limits_, back, why)) << why;
}

// What another user may plant in or around the cache is refused, never read
// through, written through or replaced; a FIFO never makes a run wait.
TEST_F(CalibrationCache, LinksFifosAndForeignDirectoriesAreRefused) {
    const std::string path = ready_path();
    std::string why;
    ASSERT_TRUE(write_calibration_cache(path, "k", sample_, why)) << why;
    const std::string good = read_text(path);
    // Holds a valid cache text, so reading through the link would succeed and be noticed. A write
    // through it would show as changed text.
    const std::string victim = dir_ + "/victim";
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* why;
    } cases[] = {
        {"a link to another file", [&] { ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0); }, "a symbolic link"},
        {"a dangling link", [&] { ASSERT_EQ(symlink((dir_ + "/elsewhere").c_str(), path.c_str()), 0); },
         "a symbolic link"},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "not a regular file"},
        {"a directory", [&] { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove takes away the link itself, not its target, which leaves the name free for the
        // next object.
        std::remove(path.c_str());
        write_text(victim, good);
        chmod(victim.c_str(), 0444);
        c.plant();
        ScoreSample back;
        EXPECT_FALSE(read_calibration_cache(path, "k", limits_, back, why));
        EXPECT_EQ(why, c.why);
        EXPECT_FALSE(write_calibration_cache(path, "k", sample_, why));
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(read_text(victim), good);
        struct stat st {};
        EXPECT_NE(stat((dir_ + "/elsewhere").c_str(), &st), 0);  // nothing created through the link
        std::system(("rm -rf " + path).c_str());
    }

    const std::string trevo_dir = dir_ + "/nested/cache/trevo";
    struct DirectoryCase {
        const char* what;
        std::function<void()> make;
        const char* why;
        // Giving a directory to another user needs root, so this case is skipped in an ordinary
        // run.
        bool needs_root;
    } directories[] = {
        {"writable by all", [&] { chmod(trevo_dir.c_str(), 0777); }, "writable by others", false},
        {"writable by its group", [&] { chmod(trevo_dir.c_str(), 0770); }, "writable by others", false},
        {"a link to a directory",
         [&] {
             // The real directory keeps its owner and mode when moved, so the link is the only
             // thing left to refuse.
             ASSERT_EQ(std::system(("mv " + trevo_dir + " " + dir_ + "/real && ln -s " + dir_ + "/real " + trevo_dir)
                                       .c_str()),
                       0);
         },
         "a symbolic link", false},
        {"owned by another user", [&] { ASSERT_EQ(chown(trevo_dir.c_str(), 65534, 65534), 0); },
         "owned by another user", true},
    };
    for (const DirectoryCase& d : directories) {
        SCOPED_TRACE(d.what);
        if (d.needs_root && geteuid() != 0) continue;
        std::system(("rm -rf " + trevo_dir + " " + dir_ + "/real").c_str());
        // Builds an acceptable directory again, so that d.make() spoils exactly one property and
        // the reason can be compared exactly.
        ready_path();
        d.make();
        EXPECT_FALSE(usable_cache_directory(path, why));
        EXPECT_EQ(why, d.why);
    }
}

TEST_F(CalibrationCache, UnwritableDirectoryIsReported) {
    write_text(dir_ + "/file", "x");
    // A directory cannot be made below a regular file even by root, so the failure does not depend
    // on who runs the test.
    setenv("XDG_CACHE_HOME", (dir_ + "/file").c_str(), 1);  // a file where the directory should be
    std::string why;
    EXPECT_FALSE(usable_cache_directory(calibration_cache_path("k"), why));
    EXPECT_NE(why, "");
    EXPECT_FALSE(write_calibration_cache(calibration_cache_path("k"), "k", sample_, why));
    EXPECT_NE(why, "");
}

}  // namespace
