#include "output/writer.h"

#include <cerrno>
#include <cstring>

#include "base/messages.h"
#include "base/settings.h"

FILE* output_stream() { return settings.output_file ? settings.output_file : stdout; }

void finish_output() {
    FILE* out = output_stream();
    bool failed = std::fflush(out) != 0 || std::ferror(out);
    if (failed) {
        int err = errno;
        const char* what = settings.output_file ? settings.output_name.c_str() : "standard output";
        // on a line of its own: the progress dots end without a line break
        fatal_error(strprintf("\n* Error : cannot write the alignments to \"%s\": %s\n", what,
                              err ? std::strerror(err) : "write error"));
    }
}
