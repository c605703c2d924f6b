// The part-file reader on arbitrary bytes, against the golden pair of inputs: the
// first byte chooses the strands the merge searched and whether the end line is
// made to match the rest (as a forger would), so that changed records reach the
// end of the read. Every file is either refused with status 1 or read into records
// whose every piece lies inside its sequences; the file is closed either way.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "align/region_path.h"
#include "parts/checksum.h"
#include "parts/part_reader.h"
#include "process_end.h"
#include "records/records.h"
#include "scratch_file.h"
#include "sequence/fasta_loader.h"
#include "sequence/seqfile.h"

namespace {

SeqFile g_query, g_target;
std::string g_path;

void load(const std::string& path, SeqFile& f) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    CreateDataFromBuffer(path, reinterpret_cast<const uint8_t*>(text.data()), text.size(), f);
}

// Whether a descriptor of the process still designates the input's file.
bool file_left_open() {
    bool open = false;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            char target[512] = {};
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            if (readlink(link.c_str(), target, sizeof target - 1) > 0 && g_path == target) open = true;
        }
        closedir(d);
    }
    return open;
}

// The end line of the text made to match what is before it.
void reseal(std::string& text) {
    const size_t end = text.rfind("\nend ");
    if (end == std::string::npos) return;
    const std::string body = text.substr(0, end + 1);
    size_t count_end = text.find(' ', end + 5);
    if (count_end == std::string::npos) count_end = text.size();
    Checksum sum;
    sum.add(body);
    text = body + text.substr(end + 1, count_end - end - 1) + " " + hex_checksum(sum.value()) + "\n";
}

// Every piece the formats read of an alignment lies inside its two sequences.
struct InsideCheck {
    int64_t size1, size2;
    void inside(int64_t p1, int64_t l1, int64_t p2, int64_t l2) const {
        FUZZ_CHECK(p1 >= 0 && p1 + l1 <= size1 && p2 >= 0 && p2 + l2 <= size2);
    }
    void left(int p1, int l1, int p2, int l2) const { inside(p1 - l1, l1, p2 - l2, l2); }
    void segment(int s1, int s2, int size) const { inside(s1, size, s2, size); }
    void middle(int p1, int l1, int p2, int l2) const {
        if (l1 >= 0 && l2 >= 0) inside(p1, l1, p2, l2);
    }
    void right(int p1, int l1, int p2, int l2) const { inside(p1, l1, p2, l2); }
};

void check_records(const PartFile& part, const PartBounds& bounds) {
    for (const ChunkRecord& c : part.chunks) {
        FUZZ_CHECK(c.chunk >= 0 && c.chunk < bounds.first->chunk_count);
        for (const MA* m = c.head; m; m = m->next) {
            FUZZ_CHECK(m->chunk1 == c.chunk);
            FUZZ_CHECK(m->chunk2 >= 0 && m->chunk2 < bounds.second->chunk_count);
            FUZZ_CHECK(m->reverse ? bounds.strand_mode != 0 : bounds.strand_mode != 1);
            const InsideCheck check{bounds.first->chunksize[static_cast<size_t>(m->chunk1)],
                                    bounds.second->chunksize[static_cast<size_t>(m->chunk2)]};
            FUZZ_CHECK(m->left1 >= 0 && m->left1 < m->right1 && m->right1 <= check.size1);
            FUZZ_CHECK(m->left2 >= 0 && m->left2 < m->right2 && m->right2 <= check.size2);
            FUZZ_CHECK(m->tuples != nullptr);
            walk_pieces(m, check);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    install_process_end_hook();
    load(TREVO_FUZZ_DATA "/golden/query.fa", g_query);
    load(TREVO_FUZZ_DATA "/golden/target.fa", g_target);
    g_path = scratch_file_name("part");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (flags & 1) reseal(text);
    if (!write_scratch_file(g_path, text)) return 0;
    const PartBounds bounds{&g_query, &g_target, (flags >> 1) % 3 == 0 ? 2 : (flags >> 1) % 3 - 1};
    PartFile part;
    try {
        read_part_file(g_path, bounds, part, [](const PartFile&) {});
        check_records(part, bounds);
    } catch (const ProcessEnd& e) {
        FUZZ_CHECK(e.status == 1);
    }
    release_part_file(part);
    FUZZ_CHECK(!file_left_open());
    std::remove(g_path.c_str());
    return 0;
}
