// Runs the real trevo binary through the shell and captures what it writes.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

struct RunResult {
    int status = -1;  // exit status, or -1 when killed by a signal
    std::string out;
    std::string err;
};

inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

inline std::string data_path(const std::string& name) { return std::string(TREVO_TEST_DATA) + "/" + name; }

// A scratch directory private to the test process.
inline std::string scratch_dir() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/trevo-e2e-XXXXXX";
        const char* d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    return dir;
}

// A shell command's standard output, its status and standard error.
inline RunResult run_shell(const std::string& cmd) {
    static int counter = 0;
    const std::string base = scratch_dir() + "/sh" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    RunResult r;
    const int raw = std::system(("(" + cmd + ") >" + base + ".out 2>" + base + ".err").c_str());
    if (raw != -1 && WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    r.out = read_file(base + ".out");
    r.err = read_file(base + ".err");
    return r;
}

// Whether a command a test feeds our output to is installed.
inline bool have_command(const std::string& command) { return run_shell("command -v " + command).status == 0; }

// `args` is a shell fragment placed after the binary (quote what needs quoting).
inline RunResult run_trevo(const std::string& args, const std::string& prefix = "") {
    static int counter = 0;
    std::string base = scratch_dir() + "/run" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    std::string cmd = prefix + std::string(TREVO_BINARY) + " " + args + " >" + base + ".out 2>" + base + ".err";
    write_file(base + ".sh", cmd + "\n");
    int raw = std::system(("/bin/bash " + base + ".sh").c_str());
    std::remove((base + ".sh").c_str());
    RunResult r;
    if (raw != -1 && WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    r.out = read_file(base + ".out");
    r.err = read_file(base + ".err");
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return r;
}

// The report without its time lines, which vary from run to run.
inline std::string without_times(const std::string& err) {
    std::istringstream in(err);
    std::string line, kept;
    while (std::getline(in, line))
        if (line.find("cpu-time") == std::string::npos && line.find("real-time") == std::string::npos)
            kept += line + "\n";
    return kept;
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

inline std::vector<std::string> split_fields(const std::string& line, char sep) {
    std::vector<std::string> cols;
    std::istringstream ls(line);
    std::string c;
    while (std::getline(ls, c, sep)) cols.push_back(c);
    return cols;
}

// The alignment records of a tabular format: every line but comments and track lines.
inline std::vector<std::vector<std::string>> tabular_records(const std::string& out) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& l : lines_of(out))
        if (!l.empty() && l[0] != '#' && l.rfind("track ", 0) != 0) rows.push_back(split_fields(l, '\t'));
    return rows;
}

// Runs `args` with the environment variable `name` set to each of `values`: every
// run must stop with status 1, the message "* Error : NAME="value" is not a number
// of UNIT" and nothing on stdout.
inline void expect_setting_refused(const std::string& args, const std::string& name, const std::string& unit,
                                   std::initializer_list<const char*> values) {
    for (const char* bad : values) {
        const RunResult r = run_trevo(args, name + "='" + bad + "' ");
        EXPECT_EQ(r.status, 1) << bad;
        EXPECT_NE(r.err.find("* Error : " + name + "=\"" + bad + "\" is not a number of " + unit), std::string::npos)
            << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}
