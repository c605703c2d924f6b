/*
 * Runs AtomicFile against a real scratch directory and judges it by what the file system shows:
 * contents, modes, links and the set of names left behind. The usual path is open or open_private,
 * writing through stream(), then commit to put the text under the name, or discard or destruction
 * to drop it. Other cases refuse a name, write straight to a device or descriptor link, make the
 * rename fail, or end the process early. The fixture gives each test its own directory holding one
 * earlier file, so a stray temporary file shows up as an extra name.
 */
#include "output/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as empty text, so comparing with a non-empty string also
// proves the file is there.
std::string read_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X letters, so this must be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/trevo_atomic_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        old_ = dir_ + "/hits.txt";
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the mode changes and the test begins.
        std::ofstream(old_) << "earlier run\n";
        chmod(old_.c_str(), 0640);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Lists the top level only; a link appears under its own name, whether or not its target
    // exists.
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) out.insert(e.path().filename().string());
        return out;
    }
    mode_t mode_of(const std::string& path) const {
        struct stat st {};
        // stat follows links. If it fails, the zeroed struct gives mode 0, which matches none of
        // the expected modes.
        stat(path.c_str(), &st);
        return st.st_mode & 07777;
    }

    std::string dir_, old_;
};

TEST_F(AtomicFileTest, TheNameChangesOnlyAtCommit) {
    const std::string fresh = dir_ + "/new.txt";
    for (const std::string& name : {old_, fresh}) {
        SCOPED_TRACE(name);
        const bool existed = fs::exists(name);
        AtomicFile f;
        ASSERT_TRUE(f.open(name));
        std::fputs("complete\n", f.stream());
        // Pushes the text out of the stdio buffer, so the checks below show that written bytes
        // stay away from the name, not merely that they are still in memory.
        std::fflush(f.stream());
        EXPECT_EQ(fs::exists(name), existed);
        if (existed) {
            EXPECT_EQ(read_text(name), "earlier run\n");
        }
        // Two in both passes: first hits.txt and the temporary file, then again those two, because
        // new.txt doesn't exist until its commit.
        EXPECT_EQ(names().size(), 2u);  // the temporary file sits beside hits.txt
        ASSERT_TRUE(f.commit());
        EXPECT_FALSE(f.is_open());
        EXPECT_EQ(read_text(name), "complete\n");
    }
    EXPECT_EQ(names(), (std::set<std::string>{"hits.txt", "new.txt"}));
    // the mode "w" gives: the replaced file's, else 0666 less the umask
    EXPECT_EQ(mode_of(old_), 0640u);
    // umask can only be read by setting it, so the second call puts the old value back. With a
    // mask of 022 the expected mode is 0644.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(mode_of(fresh), 0666u & ~mask);
}

TEST_F(AtomicFileTest, DiscardAndDestructionLeaveTheEarlierFile) {
    {
        AtomicFile f;
        ASSERT_TRUE(f.open(old_));
        std::fputs("half", f.stream());
        f.discard();
        EXPECT_FALSE(f.is_open());
        ASSERT_TRUE(f.open(old_));  // reusable
        std::fputs("half again", f.stream());
    }
    EXPECT_EQ(read_text(old_), "earlier run\n");
    EXPECT_EQ(names(), std::set<std::string>{"hits.txt"});
}

TEST_F(AtomicFileTest, ALinkStaysALinkAndItsTargetIsReplaced) {
    fs::create_directory(dir_ + "/sub");
    // A relative target is resolved from the link's own directory: sub/../hits.txt is the earlier
    // file, while the same text taken from dir_ would point outside it.
    fs::create_symlink("../hits.txt", dir_ + "/sub/rel_link");
    fs::create_symlink(dir_ + "/sub/rel_link", dir_ + "/abs_link");
    AtomicFile f;
    ASSERT_TRUE(f.open(dir_ + "/abs_link"));
    std::fputs("through links\n", f.stream());
    ASSERT_TRUE(f.commit());
    EXPECT_TRUE(fs::is_symlink(dir_ + "/abs_link"));
    EXPECT_TRUE(fs::is_symlink(dir_ + "/sub/rel_link"));
    EXPECT_EQ(read_text(old_), "through links\n");
    EXPECT_EQ(names(), (std::set<std::string>{"abs_link", "hits.txt", "sub"}));
}

TEST_F(AtomicFileTest, APrivateFileIsNeverWrittenThroughALink) {
    const std::string link = dir_ + "/link", dangling = dir_ + "/dangling";
    fs::create_symlink(old_, link);
    fs::create_symlink(dir_ + "/elsewhere", dangling);
    ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
    AtomicFile f;
    for (const std::string& name : {link, dangling}) {
        EXPECT_FALSE(f.open_private(name)) << name;
        EXPECT_EQ(errno, ELOOP);
    }
    // Opening a FIFO for writing normally waits for a reader, and there is none here, so the
    // refusal has to come without such a wait.
    EXPECT_FALSE(f.open_private(dir_ + "/fifo"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read_text(old_), "earlier run\n");
    EXPECT_FALSE(fs::exists(dir_ + "/elsewhere"));
    // a regular file is replaced, by a file of this user only
    ASSERT_TRUE(f.open_private(old_));
    std::fputs("private\n", f.stream());
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(read_text(old_), "private\n");
    // The replaced file had 0640; unlike open, open_private doesn't carry that mode over.
    EXPECT_EQ(mode_of(old_), 0600u);
    EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(AtomicFileTest, NamesThatCantBeCreatedAreRefused) {
    fs::create_symlink("loop_b", dir_ + "/loop_a");
    fs::create_symlink("loop_a", dir_ + "/loop_b");
    // In order: a missing parent, a directory, the same with a slash, an absent name with a slash,
    // and a link cycle.
    const std::string cases[] = {dir_ + "/missing/dir/hits.txt", dir_, dir_ + "/", dir_ + "/absent/",
                                 dir_ + "/loop_a"};
    for (const std::string& name : cases) {
        AtomicFile f;
        EXPECT_FALSE(f.open(name)) << name;
        EXPECT_FALSE(f.is_open()) << name;
    }
    EXPECT_EQ(names(), (std::set<std::string>{"hits.txt", "loop_a", "loop_b"}));
    // Root passes permission checks whatever the mode, so the refusal can only be seen as another
    // user. A rename needs write permission on the directory alone, so the file's own 0440 has to
    // be checked separately.
    if (geteuid() != 0) {
        chmod(old_.c_str(), 0440);
        AtomicFile f;
        EXPECT_FALSE(f.open(old_));  // fopen "w" would have been refused too
    }
}

TEST_F(AtomicFileTest, DevicesAndDescriptorLinksAreWrittenDirectly) {
    // an open descriptor, named through /proc and through /dev (as /dev/stdout
    // names descriptor 1), is written where it points, not replaced
    const std::string opened = dir_ + "/opened.txt";
    std::ofstream(opened) << "old";
    // Held for reading only, so the text can't arrive through this descriptor itself; the name
    // must be opened anew for writing.
    FILE* held = std::fopen(opened.c_str(), "r");
    ASSERT_NE(held, nullptr);
    const std::string fd = std::to_string(fileno(held));
    for (const std::string& name : {std::string("/dev/null"), "/proc/self/fd/" + fd, "/dev/fd/" + fd}) {
        AtomicFile f;
        ASSERT_TRUE(f.open(name)) << name;
        std::fputs("direct", f.stream());
        EXPECT_TRUE(f.commit()) << name;
    }
    std::fclose(held);
    // Two of the three names lead to this file, yet the word stands once: each open truncates what
    // was there.
    EXPECT_EQ(read_text(opened), "direct");
    EXPECT_EQ(names(), (std::set<std::string>{"hits.txt", "opened.txt"}));
    AtomicFile full;
    ASSERT_TRUE(full.open("/dev/full"));
    // One byte stays in the stdio buffer, so the device's error first appears when commit flushes
    // it, and commit has to report it.
    std::fputs("x", full.stream());
    EXPECT_FALSE(full.commit());
    EXPECT_EQ(errno, ENOSPC);
}

TEST_F(AtomicFileTest, AFailedRenameKeepsTheNameAndRemovesTheTemporaryFile) {
    const std::string name = dir_ + "/later_a_directory";
    AtomicFile f;
    ASSERT_TRUE(f.open(name));
    std::fputs("x", f.stream());
    // Made after open succeeded, so the failure falls on commit: a regular file can't be renamed
    // over a directory.
    fs::create_directory(name);
    EXPECT_FALSE(f.commit());
    EXPECT_TRUE(fs::is_directory(name));
    EXPECT_EQ(names(), (std::set<std::string>{"hits.txt", "later_a_directory"}));
}

// What ends a process that holds an uncommitted file: each must leave the
// earlier file and no temporary one.
TEST_F(AtomicFileTest, ExitAndEndingSignalsRemoveTheTemporaryFile) {
    auto hold_then = [this](auto end) {
        // never destroyed (but reachable, for the leak checker): the exit path alone must clean
        static AtomicFile* f = new AtomicFile;
        // Code 3 matches none of the expected endings, so a failed open can't pass for a clean
        // exit.
        if (!f->open(old_)) std::_Exit(3);
        std::fputs("interrupted", f->stream());
        std::fflush(f->stream());
        end();
    };
    EXPECT_EXIT(hold_then([] { std::exit(1); }), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(names(), std::set<std::string>{"hits.txt"});
    // the end of a process whose other threads still run
    EXPECT_EXIT(hold_then([] { std::quick_exit(1); }), ::testing::ExitedWithCode(1), "");
    // quick_exit runs at_quick_exit handlers but not atexit ones, so this covers a different route
    // from exit above.
    EXPECT_EQ(names(), std::set<std::string>{"hits.txt"});
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(sig);
        // The child must die of the signal itself; a handler that cleaned up and then called exit
        // would not match KilledBySignal.
        EXPECT_EXIT(hold_then([sig] { raise(sig); }), ::testing::KilledBySignal(sig), "");
        EXPECT_EQ(read_text(old_), "earlier run\n");
        EXPECT_EQ(names(), std::set<std::string>{"hits.txt"});
    }
}

// Threads writing files at once (library searches saving their calibrations)
// each get a registry slot of their own: every file lands whole under its name,
// no temporary file is left, and ThreadSanitizer sees no race on the registry.
TEST_F(AtomicFileTest, ThreadsWritingAtOnceKeepTheirOwnFiles) {
    constexpr int kThreads = 4, kRounds = 200;
    std::vector<std::thread> writers;
    // Each thread touches only its own element, and the vector is read after the joins, so no lock
    // is needed.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            const std::string name = dir_ + "/file" + std::to_string(t);
            for (int round = 0; round < kRounds; ++round) {
                AtomicFile f;
                const std::string text = std::to_string(t) + ":" + std::to_string(round);
                // The order matters: the text is read back only after a successful commit, and any
                // failing step counts the round once.
                if (!f.open_private(name) || std::fputs(text.c_str(), f.stream()) < 0 || !f.commit() ||
                    read_text(name) != text)
                    ++failures[static_cast<size_t>(t)];
            }
        });
    for (std::thread& w : writers) w.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    std::set<std::string> expected{"hits.txt"};
    for (int t = 0; t < kThreads; ++t) expected.insert("file" + std::to_string(t));
    EXPECT_EQ(names(), expected);
}

TEST_F(AtomicFileTest, AForkedChildLeavesItsParentsFileAlone) {
    AtomicFile f;
    ASSERT_TRUE(f.open(old_));
    std::fputs("parent", f.stream());
    // Without this flush the child would inherit the buffered text and its exit would write it
    // too, through the shared descriptor.
    std::fflush(f.stream());
    const pid_t child = fork();
    if (child == 0) std::exit(0);  // runs the exit clean-up in the child
    int status = 0;
    // Waiting first makes sure the child's clean-up has finished before commit, which needs the
    // temporary file to be still there.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(read_text(old_), "parent");
}

}  // namespace
