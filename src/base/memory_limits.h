// The memory the process may use (physical memory, its cgroup's limit, its
// address-space limit) and sizes as users write them (512M, 4G).
#pragma once

#include <cstdint>
#include <string>

// The limits the process runs under, in bytes (0 where there is none).
struct MemoryLimits {
    int64_t physical = 0;       // the machine's physical memory
    int64_t cgroup = 0;         // the memory limit of the process's cgroup
    int64_t address_space = 0;  // ulimit -v (RLIMIT_AS)
};

MemoryLimits current_memory_limits();

// The default budget: three quarters of the physical memory or the cgroup's
// limit, and half of the address-space limit (threads reserve address space they
// never touch), whichever is least; 0 when none is known.
int64_t default_memory_budget(const MemoryLimits& limits);

// "4G", "1.5g", "512M", "800MB", "64K", "2T" (powers of 1024) or a number of bytes;
// false for anything else, or a size of 0 or beyond 2^62 bytes.
bool parse_memory_size(const std::string& text, int64_t& bytes);

// A size for messages: "512 MB", "1.3 GB" (powers of 1024, at least 1 MB shown).
std::string memory_size_text(int64_t bytes);
