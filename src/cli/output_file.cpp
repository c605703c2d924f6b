#include "cli/output_file.h"

#include <sys/stat.h>

#include <cstdio>

#include "base/messages.h"
#include "base/settings.h"
#include "cli/usage.h"
#include "output/writer.h"

namespace {

bool same_inode(const struct stat& a, const std::string& name) {
    struct stat b;
    return stat(name == "-" ? "/dev/stdin" : name.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

const char* file_read_by_run(const Settings& settings, const std::string& name, const std::string* inputs, int n) {
    // Compare files, not spellings: "./x", links and hard links all designate
    // the same inode. A name that doesn't exist yet can't be read.
    struct stat out;
    if (stat(name.c_str(), &out) != 0) return nullptr;
    for (int i = 0; i < n; ++i)
        if (same_inode(out, inputs[i])) return "an input file";
    for (const std::string& part : settings.merge_files)
        if (same_inode(out, part)) return "a part file of \"--merge\"";
    return nullptr;
}

void open_output_file(Settings& settings, const std::string* inputs, int n) {
    const std::string& name = settings.output_name;
    if (name.empty()) return;
    if (const char* what = file_read_by_run(settings, name, inputs, n))
        cmdline_error(settings, "\"-o\" output file \"" + name + "\" is also " + what);

    // Written aside and renamed over the name once complete, so a failed or
    // interrupted run leaves an earlier file of that name as it was.
    if (!alignment_file().open(name)) cmdline_error(settings, "Can't create file \"" + name + "\"");
    settings.output_file = alignment_file().stream();
}
