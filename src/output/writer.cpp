/*
 * Chooses the stream for the alignments and finishes it. The last step flushes first and commits
 * the -o file only if that worked, so output that failed to flush is not put under its final name.
 */
#include "output/writer.h"

#include <cerrno>
#include <cstring>

#include "base/messages.h"
#include "base/settings.h"

FILE* output_stream(const Settings& settings) { return settings.output_file ? settings.output_file : stdout; }

AtomicFile& alignment_file() {
    static AtomicFile file;
    return file;
}

void finish_output(Settings& settings) {
    FILE* out = output_stream(settings);
    const char* what = settings.output_file ? settings.output_name.c_str() : "standard output";
    bool failed = std::fflush(out) != 0 || std::ferror(out);
    // Saved at once, since later calls may overwrite errno.
    int err = errno;
    if (!failed && alignment_file().is_open()) {
        failed = !alignment_file().commit();
        err = errno;
        // Cleared whether or not the commit succeeded; output_stream gives standard output from
        // here on.
        settings.output_file = nullptr;
    }
    if (failed) {
        // on a line of its own: the progress dots end without a line break
        fatal_error(strprintf("\n* Error : cannot write the alignments to \"%s\": %s\n", what,
                              err ? std::strerror(err) : "write error"));
    }
}
