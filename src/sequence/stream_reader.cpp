#include "sequence/stream_reader.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "driver/messages.h"

namespace {

// The buffer is grown by reserve (no copy of untouched pages, which stay
// virtual) and zero-filled only a step at a time just ahead of the reader, so a
// file occupies about its own size and the filling stays in cache.
constexpr size_t kFillStep = size_t{4} << 20;
constexpr size_t kMinCapacity = size_t{1} << 20;

[[noreturn]] void read_failure(const std::string& name, int err) {
    fatal_error(strprintf("* Error : unable to read \"%s\": errno = %d \n", name.c_str(), err));
}

[[noreturn]] void gzip_failure(const std::string& name) {
    fatal_error(strprintf("* Error : file \"%s\" : corrupt or truncated gzip data\n", name.c_str()));
}

// Makes room after buf[len] for the next read; returns the room made.
size_t open_room(std::vector<uint8_t>& buf, size_t len) {
    try {
        if (len == buf.capacity()) buf.reserve(std::max(kMinCapacity, len + len / 2));
        buf.resize(std::min(buf.capacity(), len + kFillStep));
    } catch (const std::bad_alloc&) {
        alloc_error("data", "CreateData");
    }
    return buf.size() - len;
}

// Size of a regular file, else 0: a hint for the first reservation.
size_t size_hint(FILE* stream) {
    struct stat st {};
    if (fstat(fileno(stream), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        return static_cast<size_t>(st.st_size);
    return 0;
}

// Reads into buf from buf[len] to end of stream.
void read_plain(const std::string& name, FILE* stream, std::vector<uint8_t>& buf, size_t len) {
    for (;;) {
        size_t room = len < buf.size() ? buf.size() - len : open_room(buf, len);
        size_t got = std::fread(buf.data() + len, 1, room, stream);
        len += got;
        if (got < room) {
            if (std::ferror(stream)) read_failure(name, errno);
            break;
        }
    }
    buf.resize(len);
}

// Inflates every gzip member of the stream; `head` holds the bytes already read.
std::vector<uint8_t> read_gzip(const std::string& name, FILE* stream, const uint8_t* head, size_t head_len,
                               size_t hint) {
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    try {
        in.resize(size_t{1} << 20);
        // DNA text shrinks about four times under gzip
        if (hint > 0) out.reserve(std::max(kMinCapacity, hint / 2 * 9));
    } catch (const std::bad_alloc&) {
        alloc_error("data", "CreateData");
    }

    z_stream zs{};
    if (inflateInit2(&zs, 15 + 32) != Z_OK) alloc_error("data", "CreateData");
    std::copy(head, head + head_len, in.begin());
    zs.next_in = in.data();
    zs.avail_in = static_cast<uInt>(head_len);

    size_t len = 0;
    bool at_eof = false;
    bool member_done = false;  // the last inflate call ended a member
    bool out_full = false;     // the last inflate call may have output pending
    for (;;) {
        if (zs.avail_in == 0 && !at_eof) {
            size_t got = std::fread(in.data(), 1, in.size(), stream);
            if (got < in.size()) {
                if (std::ferror(stream)) {
                    inflateEnd(&zs);
                    read_failure(name, errno);
                }
                at_eof = true;
            }
            zs.next_in = in.data();
            zs.avail_in = static_cast<uInt>(got);
        }
        if (zs.avail_in == 0 && !out_full) break;  // end of input, nothing pending
        if (member_done && zs.avail_in > 0) {
            // another member follows (multi-member gzip, BGZF blocks)
            inflateReset(&zs);
            member_done = false;
        }
        size_t room = len < out.size() ? out.size() - len : open_room(out, len);
        zs.next_out = out.data() + len;
        zs.avail_out = static_cast<uInt>(room);
        int rc = inflate(&zs, Z_NO_FLUSH);
        len += room - zs.avail_out;
        out_full = zs.avail_out == 0;
        if (rc == Z_STREAM_END) {
            member_done = true;
        } else if (rc == Z_MEM_ERROR) {
            inflateEnd(&zs);
            alloc_error("data", "CreateData");
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            inflateEnd(&zs);
            gzip_failure(name);
        }
    }
    inflateEnd(&zs);
    if (!member_done) gzip_failure(name);  // input ended inside a member
    out.resize(len);
    return out;
}

}  // namespace

std::vector<uint8_t> read_whole_stream(const std::string& name, FILE* stream) {
    const size_t hint = size_hint(stream);
    uint8_t head[2];
    size_t head_len = std::fread(head, 1, 2, stream);
    if (head_len < 2 && std::ferror(stream)) read_failure(name, errno);
    if (head_len == 2 && head[0] == 0x1f && head[1] == 0x8b) return read_gzip(name, stream, head, head_len, hint);

    std::vector<uint8_t> buf;
    try {
        // one more byte than the file so the first read already meets its end
        buf.reserve(hint > 0 ? hint + 1 : kMinCapacity);
    } catch (const std::bad_alloc&) {
        alloc_error("data", "CreateData");
    }
    buf.resize(head_len);
    for (size_t i = 0; i < head_len; ++i) buf[i] = head[i];
    if (head_len == 2) read_plain(name, stream, buf, head_len);
    return buf;
}
