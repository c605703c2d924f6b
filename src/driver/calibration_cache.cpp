#include "driver/calibration_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/messages.h"
#include "output/atomic_file.h"

namespace {

constexpr const char* kMagic = "trevo calibration 4\n";
// A sample holds a few hundred distinct scores; anything much larger is not ours.
constexpr long kMaxFileBytes = 1 << 20;

// FNV-1a, 64 bits: names the file after the key and checks the contents.
uint64_t fnv1a(const std::string& text) {
    uint64_t h = 0xcbf29ce484222325ull;
    // Taken as unsigned char, so that a byte above 127 is not sign-extended into the upper bits of
    // the hash; the product wraps modulo 2^64.
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

// Padded with zeros to a fixed width: 255 gives 00000000000000ff.
std::string hex64(uint64_t v) { return strprintf("%016" PRIx64, v); }

std::string cache_directory() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // a relative XDG_CACHE_HOME is to be ignored, as the base-directory rules say
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/trevo";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return std::string(home) + "/.cache/trevo";
    return "";
}

// Creates every missing directory of `dir`; false with errno set.
bool make_directories(const std::string& dir) {
    // Starts at 1 to pass over the root's slash and runs to the size itself so that the last part
    // is made too: "/a/b" creates "/a", then "/a/b".
    for (size_t slash = 1; slash <= dir.size(); ++slash) {
        if (slash < dir.size() && dir[slash] != '/') continue;
        const std::string part = dir.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // EEXIST also comes from a plain file of that name, so the result is looked at once more;
    // errno is set by hand because stat() succeeded and the caller prints it.
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) errno = ENOTDIR;
    return S_ISDIR(st.st_mode);
}

std::string render(const std::string& key, const ScoreSample& sample) {
    std::string text = kMagic;
    text += "key " + key + "\n";
    // 17 significant digits bring a double back bit for bit, which the exact comparison of the
    // area in parse_sample() depends on.
    text += strprintf("area %.17g\n", sample.area);
    text += strprintf("scores %zu\n", sample.counts.size());
    // The counts must already stand in descending order of score, each score once, or
    // parse_sample() refuses the file.
    for (const auto& [score, count] : sample.counts) text += strprintf("%d %" PRId64 "\n", score, count);
    return text;
}

// Reads one line starting at `at` into `line` (without its end); false at the end.
bool next_line(const std::string& text, size_t& at, std::string& line) {
    // A last line without its newline counts as no line, so a text cut short in the middle of a
    // line is not taken for a shorter value.
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    line = text.substr(at, end - at);
    at = end + 1;
    return true;
}

// The whole file, opened without following a link or waiting on a FIFO; false
// with the reason in `why` (empty when the file is missing).
bool read_whole(const std::string& path, std::string& text, std::string& why) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = errno == ENOENT ? "" : errno == ELOOP ? "a symbolic link" : std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    if (!ok)
        why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        why = "not a regular file";
    ok = ok && S_ISREG(st.st_mode);
    char buf[65536];
    // Stops at the first block that passes the limit, so the text can exceed it by less than one
    // buffer; the caller refuses it by its size.
    while (ok && text.size() <= kMaxFileBytes) {
        const ssize_t got = read(fd, buf, sizeof buf);
        if (got > 0) {
            text.append(buf, static_cast<size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            why = std::strerror(errno);
            ok = false;
        }
    }
    close(fd);
    return ok;
}

// A sample as a search of the key writes it: its search space exactly, scores
// descending from the threshold up to at most the best its sequences allow, and
// counts no search of it could exceed.
bool parse_sample(const std::string& body, size_t at, const SampleLimits& limits, ScoreSample& sample) {
    std::string line;
    if (!next_line(body, at, line) || line.rfind("area ", 0) != 0) return false;
    char* end;
    sample.area = std::strtod(line.c_str() + 5, &end);
    if (*end != '\0' || sample.area != limits.area) return false;
    if (!next_line(body, at, line) || line.rfind("scores ", 0) != 0) return false;
    errno = 0;
    const long n = std::strtol(line.c_str() + 7, &end, 10);
    if (*end != '\0' || errno || n < 1 || n > 1000000) return false;
    sample.counts.clear();
    int64_t total = 0;
    for (long i = 0; i < n; ++i) {
        if (!next_line(body, at, line)) return false;
        errno = 0;
        const long score = std::strtol(line.c_str(), &end, 10);
        if (*end != ' ' || errno || score < limits.threshold || score > limits.best_score) return false;
        char* end2;
        const long long count = std::strtoll(end + 1, &end2, 10);
        if (*end2 != '\0' || end2 == end + 1 || errno || count < 1 || count > limits.alignments - total) return false;
        total += count;
        if (!sample.counts.empty() && score >= sample.counts.back().first) return false;  // descending, once each
        sample.counts.emplace_back(static_cast<int>(score), static_cast<int64_t>(count));
    }
    return at == body.size();
}

}  // namespace

std::string calibration_cache_path(const std::string& key) {
    const std::string dir = cache_directory();
    return dir.empty() ? dir : dir + "/" + hex64(fnv1a(key)) + ".calibration";
}

std::string calibration_checksum_line(const std::string& body) { return "checksum " + hex64(fnv1a(body)) + "\n"; }

bool usable_cache_directory(const std::string& path, std::string& why) {
    const std::string dir = path.substr(0, path.rfind('/'));
    if (!make_directories(dir)) {
        why = std::strerror(errno);
        return false;
    }
    struct stat st {};
    // lstat() sees a link at the name itself, which the stat() in make_directories() follows.
    if (lstat(dir.c_str(), &st) != 0)
        why = std::strerror(errno);
    else if (S_ISLNK(st.st_mode))
        why = "a symbolic link";
    else if (!S_ISDIR(st.st_mode))
        why = "not a directory";
    else if (st.st_uid != geteuid())
        why = "owned by another user";
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        why = "writable by others";
    else
        return true;
    return false;
}

bool read_calibration_cache(const std::string& path, const std::string& key, const SampleLimits& limits,
                            ScoreSample& sample, std::string& why) {
    why.clear();
    std::string text;
    if (!read_whole(path, text, why)) return false;
    // the last line is "checksum <hex>" over everything before it
    const size_t mark = text.rfind("checksum ");
    if (text.size() > kMaxFileBytes || text.rfind(kMagic, 0) != 0 || mark == std::string::npos ||
        text.compare(mark, std::string::npos, calibration_checksum_line(text.substr(0, mark))) != 0) {
        why = "not a complete calibration file of this version";
        return false;
    }
    // The mark is the last "checksum " in the text, and the comparison ran to the end of the text,
    // so nothing can follow the checksum line.
    const std::string body = text.substr(0, mark);
    size_t at = std::strlen(kMagic);
    std::string line;
    if (!next_line(body, at, line) || line != "key " + key) {
        why = "written for another scoring";
        return false;
    }
    // The sample is filled while it is parsed, so after a false return it may hold part of the
    // file and must not be used.
    if (!parse_sample(body, at, limits, sample)) {
        why = "its scores cannot be read or cannot be a sample of this scoring";
        return false;
    }
    return true;
}

bool write_calibration_cache(const std::string& path, const std::string& key, const ScoreSample& sample,
                             std::string& why) {
    AtomicFile file;
    if (!file.open_private(path)) {
        why = errno == ELOOP ? "a symbolic link" : errno == EEXIST ? "not a regular file" : std::strerror(errno);
        return false;
    }
    std::string text = render(key, sample);
    text += calibration_checksum_line(text);
    if (std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size() || !file.commit()) {
        // errno is read before discard(), whose own calls could overwrite it.
        why = std::strerror(errno);
        file.discard();
        return false;
    }
    return true;
}
