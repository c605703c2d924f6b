/*
 * Recognises what an input holds from its content alone. One function matches the leading raw
 * bytes against fixed signatures; the other walks text from line start to line start until one
 * settles the question. Both only read the buffer they are given.
 */
#include "sequence/input_format.h"

#include <cstring>

Compression compression_of(const uint8_t* head, size_t n) {
    auto starts = [&](const char* magic, size_t len) { return n >= len && std::memcmp(head, magic, len) == 0; };
    if (starts("\x1f\x8b", 2)) return Compression::gzip;
    // "BZh" and the block size digit
    if (starts("BZh", 3) && n >= 4 && head[3] >= '1' && head[3] <= '9') return Compression::bzip2;
    // The literal is split because a hex escape takes every hex digit after it, so the '7' would
    // join \xfd. The explicit length makes the final NUL count.
    if (starts("\xfd"
               "7zXZ\0",
               6))
        return Compression::xz;
    // a frame, or a skippable frame (0x184D2A50 to 0x184D2A5F, little-endian)
    if (starts("\x28\xb5\x2f\xfd", 4)) return Compression::zstd;
    if (n >= 4 && (head[0] & 0xf0) == 0x50 && head[1] == 0x2a && head[2] == 0x4d && head[3] == 0x18)
        return Compression::zstd;
    return Compression::none;
}

const char* compression_name(Compression c) {
    switch (c) {
        case Compression::gzip:
            return "gzip";
        case Compression::bzip2:
            return "bzip2";
        case Compression::xz:
            return "xz";
        case Compression::zstd:
            return "zstd";
        case Compression::none:
            break;
    }
    return nullptr;
}

bool looks_like_fastq(const uint8_t* text, size_t size) {
    if (size == 0 || text[0] != '@') return false;
    // the first line that opens something after the title decides
    for (size_t i = 0; i + 1 < size; ++i) {
        // With "\r\n" the '\r' is followed by '\n', which decides nothing, so the test falls to
        // the '\n'.
        if (text[i] != '\n' && text[i] != '\r') continue;
        const uint8_t next = text[i + 1];
        if (next == '+') return true;
        if (next == '@' || next == '>') return false;
    }
    return false;
}
