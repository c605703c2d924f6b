/*
 * Folds bytes into a 64-bit state word by word, carrying an incomplete word over to the next add
 * call, so the result depends on the bytes and not on how they were split.
 */
#include "parts/checksum.h"

#include <cstdio>

void Checksum::mix(uint64_t word) {
    state_ ^= word * 0x9E3779B97F4A7C15ull;
    state_ = ((state_ << 29) | (state_ >> 35)) * 0xBF58476D1CE4E5B9ull;
}

void Checksum::add(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    length_ += size;
    size_t i = 0;
    while (i < size && pending_bytes_ != 0) {
        // With 3 bytes pending, the next one goes to bits 24 to 31.
        pending_ |= static_cast<uint64_t>(p[i++]) << (8 * pending_bytes_);
        if (++pending_bytes_ == 8) {
            mix(pending_);
            pending_ = 0;
            pending_bytes_ = 0;
        }
    }
    for (; i + 8 <= size; i += 8) {
        uint64_t w = 0;
        for (int b = 7; b >= 0; --b) w = (w << 8) | p[i + b];
        mix(w);
    }
    for (; i < size; ++i) pending_ |= static_cast<uint64_t>(p[i]) << (8 * pending_bytes_++);
}

uint64_t Checksum::value() const {
    // The length tells apart inputs that differ only in trailing zero bytes, which can leave
    // pending_ unchanged.
    uint64_t h = state_ ^ (pending_ * 0x94D049BB133111EBull) ^ length_;
    h ^= h >> 31;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return h;
}

std::string hex_checksum(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}
