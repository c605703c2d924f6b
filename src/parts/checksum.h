// A 64-bit checksum of a byte stream, the same on every machine (bytes are taken
// eight at a time, little-endian), for telling inputs and part files apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Checksum {
public:
    void add(const void* data, size_t size);
    void add(const std::string& text) { add(text.data(), text.size()); }
    uint64_t value() const;

private:
    void mix(uint64_t word);
    uint64_t state_ = 0x243F6A8885A308D3ull;
    uint64_t pending_ = 0;  // bytes not yet forming a whole word
    int pending_bytes_ = 0;
    uint64_t length_ = 0;
};

// Sixteen lowercase hex digits.
std::string hex_checksum(uint64_t value);
