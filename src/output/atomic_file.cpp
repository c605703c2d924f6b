#include "output/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The temporary files alive in this process, in fixed storage so that a signal
// handler can remove them without allocating or locking. A slot is claimed by
// one thread (searches of the library may write files at once), filled, then
// published as live; the handler reads only live slots, whose path and owner no
// longer change.
constexpr int kSlots = 8;
enum SlotState : int { kFree, kClaimed, kLive };
struct Slot {
    char path[PATH_MAX];
    pid_t owner;  // a forked child must not remove its parent's files
    std::atomic<int> state{kFree};
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots' states");
Slot g_slots[kSlots];

constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGXCPU, SIGXFSZ};

// Async-signal-safe: getpid and unlink only.
void remove_temporaries() {
    const pid_t self = getpid();
    for (Slot& s : g_slots)
        if (s.state.load(std::memory_order_acquire) == kLive && s.owner == self) unlink(s.path);
}

extern "C" void on_ending_signal(int sig) {
    const int saved = errno;
    remove_temporaries();
    // SA_RESETHAND restored the default action on entry: the signal, blocked
    // while the handler runs, ends the process as soon as it returns.
    raise(sig);
    errno = saved;
}

void remove_at_exit() {
    remove_temporaries();
    for (Slot& s : g_slots) s.state.store(kFree, std::memory_order_release);
}

sigset_t ending_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndingSignals) sigaddset(&set, sig);
    return set;
}

// Installed once, before the first temporary file exists. A signal the process
// was started with ignored (nohup, a background job) stays ignored.
void install_clean_up() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        std::atexit(remove_at_exit);
        std::at_quick_exit(remove_at_exit);  // the end of a run whose other threads still work
        struct sigaction action {};
        action.sa_handler = on_ending_signal;
        action.sa_mask = ending_signal_set();
        action.sa_flags = SA_RESETHAND;
        for (int sig : kEndingSignals) {
            struct sigaction old {};
            if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL && !(old.sa_flags & SA_SIGINFO))
                sigaction(sig, &action, nullptr);
        }
    });
}

// A free slot taken for the calling thread, or -1 when all are in use.
int claim_slot() {
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (g_slots[i].state.compare_exchange_strong(expected, kClaimed, std::memory_order_acquire)) return i;
    }
    return -1;
}

// The slot freed: the handler stops removing its path before it is reused.
void free_slot(int i) { g_slots[i].state.store(kFree, std::memory_order_release); }

// Registry changes happen with the ending signals blocked, so a handler never
// sees a slot half-written, nor misses a file just created.
class SignalsBlocked {
public:
    SignalsBlocked() {
        const sigset_t set = ending_signal_set();
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
};

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_under(const std::string& abs_dir, const char* root) {
    const size_t n = std::strlen(root);
    return abs_dir.compare(0, n, root) == 0 && (abs_dir.size() == n || abs_dir[n] == '/');
}

// Follows the symbolic links of `path` to the name that would be written. Sets
// `direct` when the file is not a regular one or the chain passes through /dev
// or /proc, whose links (/dev/stdout, /proc/self/fd/1) name open descriptors
// rather than places to replace.
bool resolve(std::string& path, bool& exists, struct stat& st, bool& direct) {
    for (int hop = 0;; ++hop) {
        char dir[PATH_MAX];
        if (realpath(directory_of(path).c_str(), dir) && (is_under(dir, "/dev") || is_under(dir, "/proc"))) {
            direct = true;
            return true;
        }
        if (lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return false;
            exists = false;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            direct = !S_ISREG(st.st_mode);
            return true;
        }
        if (hop == 40) {
            errno = ELOOP;
            return false;
        }
        char target[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), target, sizeof target);
        if (n < 0) return false;
        if (n == static_cast<ssize_t>(sizeof target)) {
            errno = ENAMETOOLONG;
            return false;
        }
        const std::string next(target, static_cast<size_t>(n));
        path = next[0] == '/' ? next : directory_of(path) + "/" + next;
    }
}

}  // namespace

bool AtomicFile::open(const std::string& name) {
    discard();
    std::string path = name;
    bool exists = false, direct = false;
    struct stat st {};
    if (!resolve(path, exists, st, direct)) return false;
    if (direct) {
        stream_ = std::fopen(name.c_str(), "w");
        return stream_ != nullptr;
    }

    // the mode "w" would have given: the old file's, else 0666 less the umask
    mode_t mode = exists ? (st.st_mode & 07777) : 0;
    if (!exists) {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (exists && access(path.c_str(), W_OK) != 0) return false;  // replacing it would bypass its permissions
    return start(path, mode);
}

bool AtomicFile::open_private(const std::string& name) {
    discard();
    struct stat st {};
    if (lstat(name.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            errno = S_ISLNK(st.st_mode) ? ELOOP : EEXIST;
            return false;
        }
    } else if (errno != ENOENT) {
        return false;
    }
    return start(name, 0600);
}

bool AtomicFile::start(const std::string& path, mode_t mode) {
    const std::string base = base_of(path);
    char dir[PATH_MAX];
    if (base.empty() || base == "." || base == "..") {
        errno = EISDIR;
        return false;
    }
    if (!realpath(directory_of(path).c_str(), dir)) return false;
    target_ = std::string(dir) + (dir[1] ? "/" : "") + base;
    // hidden, and short enough for the file name limit whatever the base's length
    const std::string pattern = std::string(dir) + (dir[1] ? "/." : ".") + base.substr(0, 200) + ".XXXXXX";
    if (pattern.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }

    int fd = -1;
    {
        SignalsBlocked blocked;
        install_clean_up();
        slot_ = claim_slot();
        if (slot_ < 0) {
            errno = EMFILE;
            return false;
        }
        Slot& s = g_slots[slot_];
        std::memcpy(s.path, pattern.c_str(), pattern.size() + 1);
        fd = mkostemp(s.path, O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            free_slot(slot_);
            slot_ = -1;
            errno = err;
            return false;
        }
        s.owner = getpid();
        s.state.store(kLive, std::memory_order_release);
    }
    fchmod(fd, mode);
    stream_ = fdopen(fd, "w");
    if (!stream_) {
        const int err = errno;
        close(fd);
        discard();
        errno = err;
        return false;
    }
    return true;
}

bool AtomicFile::commit() {
    if (!stream_) return true;
    FILE* f = stream_;
    stream_ = nullptr;
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    if (ok && slot_ >= 0 && fsync(fileno(f)) != 0 && errno != EINVAL) ok = false;
    int err = ok ? 0 : (errno ? errno : EIO);
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (slot_ < 0) {
        errno = err;
        return ok;
    }
    {
        SignalsBlocked blocked;
        Slot& s = g_slots[slot_];
        if (ok && std::rename(s.path, target_.c_str()) != 0) {
            ok = false;
            err = errno;
        }
        if (!ok) unlink(s.path);
        free_slot(slot_);
        slot_ = -1;
    }
    errno = err;
    return ok;
}

void AtomicFile::discard() {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    if (slot_ < 0) return;
    SignalsBlocked blocked;
    unlink(g_slots[slot_].path);
    free_slot(slot_);
    slot_ = -1;
}

FILE* open_unnamed_temporary(const std::string& directory) {
    std::string path = (directory.empty() ? std::string("/tmp") : directory) + "/.trevo-alignments.XXXXXX";
    int fd = -1;
    {
        SignalsBlocked blocked;
        fd = mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0) return nullptr;
        unlink(path.c_str());
    }
    FILE* f = fdopen(fd, "w+b");
    if (!f) {
        const int err = errno;
        close(fd);
        errno = err;
    }
    return f;
}
