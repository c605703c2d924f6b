/*
 * Finds the limits the process runs under, derives a default budget from them, and converts sizes
 * to and from text. current_memory_limits asks the system for physical memory and the
 * address-space limit and walks the cgroup tree for the rest; default_memory_budget takes the
 * least of the shares. Throughout, a limit of 0 stands for none known, so a source that can't be
 * read drops out of the comparison instead of winning it.
 */
#include "base/memory_limits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/messages.h"

namespace {

// A cgroup file holding one number of bytes ("max" or a huge value: no limit).
int64_t limit_in(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    if (!(in >> text) || text == "max") return 0;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || v == 0 || v >= (1ull << 62)) return 0;
    return static_cast<int64_t>(v);
}

// A plain min would let an unknown 0 win: least_known(0, 8) is 8, least_known(4, 8) is 4.
int64_t least_known(int64_t a, int64_t b) { return a == 0 ? b : (b == 0 ? a : std::min(a, b)); }

// The least limit of the process's cgroup and the groups above it: version 2
// (memory.max) or version 1 (memory.limit_in_bytes).
int64_t cgroup_limit() {
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    int64_t least = 0;
    while (std::getline(in, line)) {
        // A line has the form id:controllers:path. "0::/a/b" gives empty controllers, which marks
        // version 2, and the path "/a/b"; only the first two colons split, so a path may hold
        // more.
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        std::string root, file;
        if (controllers.empty()) {
            root = "/sys/fs/cgroup";
            file = "/memory.max";
        } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
            root = "/sys/fs/cgroup/memory";
            file = "/memory.limit_in_bytes";
        } else {
            continue;
        }
        // the group's own limit and every parent's, up to the mount's root
        for (;;) {
            least = least_known(least, limit_in(root + path + file));
            if (path.empty() || path == "/") break;
            const size_t slash = path.rfind('/');
            // "/a/b" becomes "/a", then an empty path, whose pass reads the file at the root and
            // ends the loop.
            path = slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
        }
    }
    return least;
}

}  // namespace

MemoryLimits current_memory_limits() {
    MemoryLimits limits;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0) limits.physical = static_cast<int64_t>(pages) * page;
    limits.cgroup = cgroup_limit();
    rlimit as{};
    if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY && as.rlim_cur < (rlim_t{1} << 62))
        limits.address_space = static_cast<int64_t>(as.rlim_cur);
    return limits;
}

int64_t default_memory_budget(const MemoryLimits& limits) {
    int64_t budget = 0;
    // Dividing first keeps the product within range, and an unknown 0 stays 0. With 8 GB physical
    // and a 2 GB cgroup limit the budget is 1.5 GB.
    budget = least_known(budget, limits.physical / 4 * 3);
    budget = least_known(budget, limits.cgroup / 4 * 3);
    budget = least_known(budget, limits.address_space / 2);
    return budget;
}

bool parse_memory_size(const std::string& text, int64_t& bytes) {
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.')) return false;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || end == text.c_str()) return false;
    std::string unit(end);
    for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (unit.size() == 2 && unit[1] == 'B') unit.resize(1);
    double scale = 1;
    if (unit == "K")
        scale = 1024.0;
    else if (unit == "M")
        scale = 1024.0 * 1024;
    else if (unit == "G")
        scale = 1024.0 * 1024 * 1024;
    else if (unit == "T")
        scale = 1024.0 * 1024 * 1024 * 1024;
    else if (!unit.empty() && unit != "B")
        return false;
    // "1.5g" gives 1.5 * 1024^3 = 1610612736; a size below one byte floors to 0 and is refused.
    const double b = std::floor(value * scale);
    if (!(b >= 1) || b > std::ldexp(1.0, 62)) return false;
    bytes = static_cast<int64_t>(b);
    return true;
}

std::string memory_size_text(int64_t bytes) {
    const double mb = static_cast<double>(bytes) / (1024.0 * 1024);
    // Both forms round up, so 1 byte shows as "1 MB" and 1300 MB, 12.7 tenths of a GB, as "1.3
    // GB".
    if (mb < 1024) return strprintf("%.0f MB", std::max(1.0, std::ceil(mb)));
    return strprintf("%.1f GB", std::ceil(mb / 1024 * 10) / 10);
}
