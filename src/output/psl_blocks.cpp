#include "output/psl_blocks.h"

#include <cstdio>
#include <string>

#include "align/region_path.h"
#include "records/records.h"

namespace {

// The walk over one alignment's path, building the four columns at once. A block
// is a maximal run of pair columns; a block of no pair is never written, so the
// count is that of the blocks written.
struct PslWalk {
    explicit PslWalk(const Settings& s) : settings(s) {}
    const Settings& settings;       // the region paths' scoring
    long q_start = 0, t_start = 0;  // the current block's starts
    long size = 0;                  // its pairs so far
    long count = 0;                 // blocks written
    bool in_gap = false;            // the last column was a gap
    std::string sizes, q_starts, t_starts;
    RegionScratch scratch;  // where its regions are rebuilt

    void start_pairs(long p1, long p2) {
        if (!in_gap) return;
        q_start = p1;
        t_start = p2;
        in_gap = false;
    }
    void close_block() {
        if (size > 0) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%ld,", size);
            sizes += buf;
            std::snprintf(buf, sizeof buf, "%ld,", q_start);
            q_starts += buf;
            std::snprintf(buf, sizeof buf, "%ld,", t_start);
            t_starts += buf;
            ++count;
        }
        size = 0;
    }
    void pair(int p1, int p2) {
        start_pairs(p1, p2);
        ++size;
    }
    void gap(bool) {
        if (in_gap) return;
        close_block();
        in_gap = true;
    }
    void gap1(int, bool opens) { gap(opens); }
    void gap2(int, bool opens) { gap(opens); }
};

void walk_region(RegionKind kind, const RegionNames& names, const uint8_t* codes1, int pos1, int len1,
                 const uint8_t* codes2, int pos2, int len2, PslWalk& state) {
    RegionPath path = region_path(state.settings, state.scratch, kind, codes1, pos1, len1, codes2, pos2, len2, names);
    walk_columns(path, state);
}

// The three region walkers: each adds the columns of its region to the walk.
void left_alignment_SG_PSL_Border(const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2, int pos2, int len2,
                                  PslWalk& state) {
    static constexpr RegionNames names{"left_alignment_SG_PSL_Border", "left_alignment_SG_PSL_Border"};
    walk_region(RegionKind::left, names, codes1, pos1, len1, codes2, pos2, len2, state);
}

void alignment_SG_PSL_Border_noflush(const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2, int pos2,
                                     int len2, PslWalk& state) {
    static constexpr RegionNames names{"alignment_SG_PSL_Border_noflush", "alignment_SG_PSL_Border"};
    walk_region(RegionKind::middle, names, codes1, pos1, len1, codes2, pos2, len2, state);
}

void right_alignment_SG_PSL_Border(const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2, int pos2, int len2,
                                   PslWalk& state) {
    static constexpr RegionNames names{"right_alignment_SG_PSL_Border", "right_alignment_SG_PSL_Border_noflush"};
    walk_region(RegionKind::right, names, codes1, pos1, len1, codes2, pos2, len2, state);
}

struct BlockWalk {
    const uint8_t* codes1;
    const uint8_t* codes2;
    PslWalk& state;

    void left(int p1, int l1, int p2, int l2) { left_alignment_SG_PSL_Border(codes1, p1, l1, codes2, p2, l2, state); }
    // A segment continues the current block, or starts one after a gap.
    void segment(int s1, int s2, int size) {
        state.start_pairs(s1, s2);
        state.size += size;
    }
    void middle(int p1, int l1, int p2, int l2) {
        alignment_SG_PSL_Border_noflush(codes1, p1, l1, codes2, p2, l2, state);
    }
    void right(int p1, int l1, int p2, int l2) { right_alignment_SG_PSL_Border(codes1, p1, l1, codes2, p2, l2, state); }
};

}  // namespace

PslBlocks psl_blocks(const Settings& settings, const uint8_t* codes1, const uint8_t* codes2, const MA* ma) {
    PslWalk state(settings);
    state.q_start = ma->left1;
    state.t_start = ma->left2;
    BlockWalk walk{codes1, codes2, state};
    walk_pieces(ma, walk);
    state.close_block();
    return PslBlocks{std::to_string(state.count), std::move(state.sizes), std::move(state.q_starts),
                     std::move(state.t_starts)};
}

void display_PSL_blocks(FILE* out, const PslBlocks& blocks, PslMode mode) {
    const std::string* text = &blocks.count;
    switch (mode) {
        case PslMode::block_count:
            break;
        case PslMode::block_sizes:
            text = &blocks.sizes;
            break;
        case PslMode::first_starts:
            text = &blocks.q_starts;
            break;
        case PslMode::second_starts:
            text = &blocks.t_starts;
            break;
    }
    std::fputs(text->c_str(), out);
}
