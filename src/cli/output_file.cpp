#include "cli/output_file.h"

#include <sys/stat.h>

#include <cstdio>

#include "base/messages.h"
#include "base/settings.h"
#include "cli/usage.h"
#include "output/writer.h"

void open_output_file(const std::string* inputs, int n) {
    const std::string& name = settings.output_name;
    if (name.empty()) return;

    // Compare files, not spellings: "./x", links and hard links all designate
    // the same inode. An output that doesn't exist yet can't be an input.
    struct stat out;
    if (stat(name.c_str(), &out) == 0)
        for (int i = 0; i < n; ++i) {
            struct stat in;
            if (stat(inputs[i] == "-" ? "/dev/stdin" : inputs[i].c_str(), &in) == 0 && in.st_dev == out.st_dev &&
                in.st_ino == out.st_ino)
                cmdline_error("\"-o\" output file \"" + name + "\" is also an input file");
        }

    // Written aside and renamed over the name once complete, so a failed or
    // interrupted run leaves an earlier file of that name as it was.
    if (!alignment_file().open(name)) cmdline_error("Can't create file \"" + name + "\"");
    settings.output_file = alignment_file().stream();
}
