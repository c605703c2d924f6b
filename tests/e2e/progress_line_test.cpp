// On a terminal the progress dots become one live line (share done, time elapsed,
// time left) that ends as the dots it stood for; everything else on standard
// error is what a run writes when standard error is not a terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run_binary.h"

namespace {

const std::string kGolden = data_path("golden") + "/";

// Runs the shell command with standard error on a pseudo-terminal (standard
// output goes where the command sends it); returns what the terminal received.
std::string on_terminal(const std::string& command) {
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string seen;
    if (pid < 0) return seen;
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) seen.append(buf, static_cast<size_t>(n));
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    return seen;
}

std::string replaced_all(std::string s, const std::string& from, const std::string& to) {
    for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
    return s;
}

TEST(ProgressLine, ATerminalSeesALiveLineThatEndsAsTheDots) {
    const std::string args = kGolden + "col_200k.fa.gz " + kGolden + "n315_200k.fa.gz -d 2";
    const RunResult plain = run_trevo(args);
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string out = scratch_dir() + "/terminal.out";
    std::string seen = on_terminal(std::string(TREVO_BINARY) + " " + args + " > " + out);
    EXPECT_EQ(read_file(out), plain.out);  // the alignments are the same
    seen = replaced_all(seen, "\r\n", "\n");  // the terminal's line ends

    // each redraw returns to the line's start and clears what is left of it
    EXPECT_NE(seen.find("\n\r  "), std::string::npos) << seen.substr(0, 600);
    EXPECT_NE(seen.find(" % done, 0:"), std::string::npos);
    EXPECT_NE(seen.find(" left\033[K"), std::string::npos);
    EXPECT_NE(seen.find("\r 100 % done, "), std::string::npos);

    // without the live lines, the terminal shows what a file receives
    std::string shown;
    for (size_t p = 0; p < seen.size();) {
        if (seen[p] == '\r') {
            p = seen.find("\033[K", p);
            ASSERT_NE(p, std::string::npos);
            p += 3;
            continue;
        }
        shown += seen[p++];
    }
    // the final redraw wrote the dots themselves
    const size_t dots = seen.rfind("\r" + std::string(80, '.') + "\033[K\n---");
    EXPECT_NE(dots, std::string::npos);
    shown.insert(shown.find("\n---"), std::string(80, '.'));
    EXPECT_EQ(without_times(shown), without_times(plain.err));
}

}  // namespace

namespace {

// The alignments on the live line's terminal: the line makes way for them, so
// every alignment line starts a line of its own.
TEST(ProgressLine, AlignmentsOnTheSameTerminalStartOnALineOfTheirOwn) {
    const std::string args = kGolden + "col_200k.fa.gz " + kGolden + "n315_200k.fa.gz -d 2";
    const RunResult plain = run_trevo(args);
    ASSERT_EQ(plain.status, 0) << plain.err;
    std::string seen = replaced_all(on_terminal(std::string(TREVO_BINARY) + " " + args), "\r\n", "\n");
    ASSERT_NE(seen.find(" % done, "), std::string::npos);  // the live line was drawn
    // what the terminal shows, the cleared text taken away
    std::string shown;
    for (size_t p = 0; p < seen.size();) {
        const size_t clear = seen.find("\r\033[K", p);
        const size_t redraw = seen.find('\r', p);
        if (redraw == p && clear == p) {  // a line taken off the terminal
            shown.erase(shown.rfind('\n') == std::string::npos ? 0 : shown.rfind('\n') + 1);
            p += 4;
            continue;
        }
        if (redraw == p) {  // a redraw: up to its end of line
            shown.erase(shown.rfind('\n') == std::string::npos ? 0 : shown.rfind('\n') + 1);
            ++p;
            continue;
        }
        shown += seen[p++];
    }
    // every line of the table is one whole line of the terminal
    const std::vector<std::string> lines = lines_of(shown);
    for (const std::string& row : lines_of(plain.out))
        EXPECT_NE(std::find(lines.begin(), lines.end(), row), lines.end()) << row;
}

}  // namespace
