// Helpers for the command-line tests: argument vectors, parsing the way the
// driver does, exact stderr of a call that ends the process.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/settings.h"
#include "cli/options.h"

// A mutable argv built from strings; argv[0] is the program name.
struct Args {
    std::vector<std::string> text;
    std::vector<char*> ptr;
    explicit Args(std::vector<std::string> args) : text{"trevo"} {
        text.insert(text.end(), args.begin(), args.end());
        for (std::string& t : text) ptr.push_back(t.data());
        ptr.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(text.size()); }
    char** argv() { return ptr.data(); }
};

// The settings the parsing tests fill, as the driver fills its run record's.
inline Settings settings;

// Every argument is an option here: parse them in order as the driver does.
inline void parse_all(std::vector<std::string> args) {
    Args a(std::move(args));
    for (int i = 1; i < a.argc(); ++i) parse_option(settings, a.argc(), a.argv(), i);
}

inline std::string read_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline std::string data_file(const std::string& name) { return std::string(TREVO_TEST_DATA) + "/" + name; }

struct Ended {
    int status = -1;  // exit status, -1 when the child did not exit normally
    std::string err;  // everything it wrote to standard error
};

// Runs `body` in a child process whose standard error goes to a file, and
// returns the exit status and the exact text written.
template <class F>
Ended run_to_exit(F body) {
    std::fflush(nullptr);
    char path[] = "/tmp/trevo_cli_err_XXXXXX";
    int fd = mkstemp(path);
    Ended r;
    if (fd < 0) return r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fd, 2);
        body();
        std::fflush(nullptr);
        _exit(99);  // body was expected to end the process itself
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    close(fd);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = read_text(path);
    std::remove(path);
    return r;
}

// Escapes text for the extended regular expressions of EXPECT_EXIT.
inline std::string regex_escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}
