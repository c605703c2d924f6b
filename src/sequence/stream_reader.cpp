#include "sequence/stream_reader.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "base/messages.h"
#include "sequence/input_format.h"

namespace {

[[noreturn]] void read_failure(const std::string& name, int err) {
    fatal_error(strprintf("* Error : unable to read \"%s\": errno = %d \n", name.c_str(), err));
}

[[noreturn]] void gzip_failure(const std::string& name) {
    fatal_error(strprintf("* Error : file \"%s\" : corrupt or truncated gzip data\n", name.c_str()));
}

// Bytes of unknown total length, held in blocks so that growing never copies
// (a copy would hold the data twice). Each block is reserved whole but
// zero-filled only a step ahead of the writer: untouched pages stay virtual and
// the filling stays in cache. One block, the usual case when the size is known,
// is handed over as it is; several are joined into one, freeing each once copied,
// which needs the total plus one block at most.
class BlockBuffer {
public:
    explicit BlockBuffer(size_t first_capacity) { add_block(std::max(first_capacity, kMinBlock)); }

    // Writable room after the bytes held so far.
    uint8_t* room(size_t& size) {
        std::vector<uint8_t>* b = &blocks_.back();
        if (b->size() == b->capacity()) {
            add_block(std::clamp(total_ / 4, kMinBlock, kMaxBlock));
            b = &blocks_.back();
        }
        const size_t used = b->size();
        if (length_ == used) {
            try {
                b->resize(std::min(b->capacity(), used + kFillStep));
            } catch (const std::bad_alloc&) {
                alloc_error("data", "CreateData");
            }
        }
        size = b->size() - length_;
        return b->data() + length_;
    }

    void commit(size_t n) {
        length_ += n;
        total_ += n;
    }

    std::vector<uint8_t> join() {
        blocks_.back().resize(length_);
        if (blocks_.size() == 1) return std::move(blocks_.back());
        std::vector<uint8_t> all;
        try {
            all.reserve(total_);
        } catch (const std::bad_alloc&) {
            alloc_error("data", "CreateData");
        }
        for (std::vector<uint8_t>& b : blocks_) {
            all.insert(all.end(), b.begin(), b.end());
            std::vector<uint8_t>().swap(b);
        }
        return all;
    }

private:
    static constexpr size_t kFillStep = size_t{4} << 20;
    static constexpr size_t kMinBlock = size_t{1} << 20;
    static constexpr size_t kMaxBlock = size_t{256} << 20;

    void add_block(size_t capacity) {
        if (!blocks_.empty()) blocks_.back().resize(length_);
        try {
            blocks_.emplace_back();
            blocks_.back().reserve(capacity);
        } catch (const std::bad_alloc&) {
            alloc_error("data", "CreateData");
        }
        length_ = 0;
    }

    std::vector<std::vector<uint8_t>> blocks_;
    size_t length_ = 0;  // bytes held in the last block
    size_t total_ = 0;
};

// Size of a regular file, else 0: a hint for the first reservation.
size_t size_hint(FILE* stream) {
    struct stat st {};
    if (fstat(fileno(stream), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        return static_cast<size_t>(st.st_size);
    return 0;
}

std::vector<uint8_t> read_plain(const std::string& name, FILE* stream, const uint8_t* head, size_t head_len,
                                bool at_end, size_t hint) {
    // one more byte than the file so the first read already meets its end
    BlockBuffer buf(hint + 1);
    size_t room = 0;
    std::copy(head, head + head_len, buf.room(room));
    buf.commit(head_len);
    if (at_end) return buf.join();
    for (;;) {
        uint8_t* at = buf.room(room);
        const size_t got = std::fread(at, 1, room, stream);
        buf.commit(got);
        if (got < room) {
            if (std::ferror(stream)) read_failure(name, errno);
            break;
        }
    }
    return buf.join();
}

// Inflates every gzip member of the stream; `head` holds the bytes already read.
std::vector<uint8_t> read_gzip(const std::string& name, FILE* stream, const uint8_t* head, size_t head_len,
                               size_t hint) {
    std::vector<uint8_t> in;
    try {
        in.resize(size_t{1} << 20);
    } catch (const std::bad_alloc&) {
        alloc_error("data", "CreateData");
    }
    // DNA text shrinks about four times under gzip
    BlockBuffer out(hint / 2 * 9);

    z_stream zs{};
    if (inflateInit2(&zs, 15 + 32) != Z_OK) alloc_error("data", "CreateData");
    std::copy(head, head + head_len, in.begin());
    zs.next_in = in.data();
    zs.avail_in = static_cast<uInt>(head_len);

    bool at_eof = false;
    bool member_done = false;  // the last inflate call ended a member
    bool out_full = false;     // the last inflate call may have output pending
    for (;;) {
        if (zs.avail_in == 0 && !at_eof) {
            const size_t got = std::fread(in.data(), 1, in.size(), stream);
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
        size_t room = 0;
        zs.next_out = out.room(room);
        zs.avail_out = static_cast<uInt>(room);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        out.commit(room - zs.avail_out);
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
    return out.join();
}

}  // namespace

std::vector<uint8_t> read_whole_stream(const std::string& name, FILE* stream) {
    const size_t hint = size_hint(stream);
    uint8_t head[kMagicLength];
    const size_t head_len = std::fread(head, 1, sizeof head, stream);
    if (head_len < sizeof head && std::ferror(stream)) read_failure(name, errno);
    const Compression c = compression_of(head, head_len);
    if (c == Compression::gzip) return read_gzip(name, stream, head, head_len, hint);
    if (c != Compression::none)
        fatal_error(
            strprintf("* Error : file \"%s\" : %s-compressed data, which is not read (only gzip is): "
                      "decompress it first, e.g. with \"%s -dc\"\n",
                      name.c_str(), compression_name(c), compression_name(c)));
    return read_plain(name, stream, head, head_len, head_len < sizeof head, hint);
}
