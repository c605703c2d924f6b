// A file the run writes that appears under its name only once it is complete:
// the text goes to a temporary file in the same directory, renamed over the name
// by commit(). Until then the name keeps its earlier contents, whatever ends the
// process: an error exit (std::exit and std::quick_exit run the clean-up), SIGHUP, SIGINT, SIGQUIT,
// SIGPIPE, SIGTERM, SIGXCPU or SIGXFSZ (the handler removes the temporary file,
// then the signal ends the process as it would have), or a discard().
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

class AtomicFile {
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile() { discard(); }

    // Opens `name` for writing. A regular file, or a name that does not exist
    // yet, is written through a temporary file (symbolic links are followed, so
    // the link stays and its target is replaced; the target keeps its mode). Any
    // other file (a FIFO, a terminal, a device, a name under /dev or /proc such
    // as /dev/stdout) is opened directly, as "w" would. Returns false with errno
    // set when the file can't be created or an existing one is not writable.
    // Call it before other threads start: it reads the umask.
    bool open(const std::string& name);

    // Opens `name` for writing as a file of this user only (mode 0600), through a
    // temporary file as above but never through a link: a symbolic link at the
    // name (errno ELOOP) or any other file that is not a regular one (EEXIST) is
    // refused, not followed or replaced.
    bool open_private(const std::string& name);

    FILE* stream() const { return stream_; }
    bool is_open() const { return stream_ != nullptr; }

    // Flushes, checks, syncs and closes the stream, then renames the temporary
    // file over the name. Returns false with errno set when a step fails; the
    // temporary file is then removed and the name keeps its earlier contents.
    // A directly opened file is flushed, checked and closed.
    bool commit();

    // Closes the stream and removes the temporary file; the name is untouched.
    void discard();

private:
    bool start(const std::string& path, mode_t mode);  // the temporary file that will replace `path`
    FILE* stream_ = nullptr;
    int slot_ = -1;       // registry slot of the temporary file; -1 when written directly
    std::string target_;  // absolute name the temporary file replaces
};

// A scratch file in `directory` that no name reaches: created and removed at once
// (with the ending signals blocked between the two), so nothing is left behind
// however the process ends. Opened for reading and writing; nullptr with errno
// set when it cannot be made.
FILE* open_unnamed_temporary(const std::string& directory);
