/*
 * Draws one alignment as blocks of five text rows, at most 80 columns wide. display_alignment has
 * walk_pieces call TextWalk piece by piece; segments go through display_tuple, the other regions
 * through region_path and walk_columns, and both paths end in ColumnWriter and display_column. The
 * pieces share one TextBlock, so a block can begin in one piece and end in another; a full block
 * is printed at once, a partial one only by a closing display_flush.
 */
#include "output/alignment_text.h"

#include <cstdio>
#include <cstring>

#include "align/region_path.h"
#include "records/records.h"
#include "sequence/codes.h"

namespace {

constexpr int kColumns = TextBlock::kColumns;
// The order is that of printing, since display_flush writes the rows by index.
enum Row { kRuler1, kRow1, kMatch, kRow2, kRuler2 };

// A label "|<pos>" marks every tenth base when it fits in the block; otherwise
// the column gets a blank unless a label to its left already runs over it.
void ruler_column(char* ruler, int c, char letter, long pos) {
    // A gap comes with position 0, also a multiple of 10, so the letter has to be tested too.
    if (letter != '-' && pos % 10 == 0) {
        char digits[24];
        int nd = std::snprintf(digits, sizeof digits, "%ld", pos);
        // The bar takes column c and the digits the nd columns after it: position 100 fits from
        // column 76, ending at 79, but not from 77.
        if (c + nd <= kColumns - 1) {
            ruler[c] = '|';
            std::memcpy(ruler + c + 1, digits, static_cast<size_t>(nd));
            return;
        }
    }
    if (ruler[c] == '\0') ruler[c] = ' ';
}

// A label cut by the block's end disappears whole, with the blank before it.
void cut_ruler(char* ruler, int c) {
    // Text at c, just past the filled columns, belongs to a label that runs beyond them. With 12
    // columns filled and "|100" begun at column 10, ruler[12] is '0' and the row is cut at the
    // blank in column 9.
    if (ruler[c] == ' ' || ruler[c] == '\0') return;
    int i = c - 1;
    while (i >= 0 && ruler[i] != ' ') --i;
    ruler[i < 0 ? 0 : i] = '\0';
}

char match_symbol(uint8_t b1, uint8_t b2) {
    int r1 = letter_class(b1), r2 = letter_class(b2);
    if (r1 == r2) return '|';
    // Classes 0 and 2, or 1 and 3, differ by xor 2 and get ':'; 0 and 1 give 1, hence '.'.
    return (r1 ^ r2) == 2 ? ':' : '.';
}

// Writes the columns of one piece of an alignment.
struct ColumnWriter {
    TextBlock& t;
    const uint8_t* codes1;
    const uint8_t* codes2;

    // In reverse with n1 = 500, p = 0 is labelled 500 and p = 499 is labelled 1; forward, p = 0 is
    // 1.
    long pos1(int p) const { return t.reverse ? t.n1 - p : p + 1L; }
    void pair(int p1, int p2) {
        uint8_t b1 = codes1[p1], b2 = codes2[p2];
        display_column(t, kCodeLetters[b1], pos1(p1), match_symbol(b1, b2), kCodeLetters[b2], p2 + 1L);
    }
    void gap1(int p1, bool) { display_column(t, kCodeLetters[codes1[p1]], pos1(p1), ' ', '-', 0); }
    void gap2(int p2, bool) { display_column(t, '-', 0, ' ', kCodeLetters[codes2[p2]], p2 + 1L); }
};

void draw_region(TextBlock& t, RegionKind kind, const RegionNames& names, const uint8_t* codes1, int pos1, int len1,
                 const uint8_t* codes2, int pos2, int len2) {
    RegionPath path = region_path(t.settings, t.scratch, kind, codes1, pos1, len1, codes2, pos2, len2, names);
    ColumnWriter w{t, codes1, codes2};
    walk_columns(path, w);
}

}  // namespace

void display_column(TextBlock& b, char letter1, long pos1, char symbol, char letter2, long pos2) {
    int c = b.count;
    ruler_column(b.rows[kRuler1], c, letter1, pos1);
    ruler_column(b.rows[kRuler2], c, letter2, pos2);
    b.rows[kRow1][c] = letter1;
    b.rows[kMatch][c] = symbol;
    b.rows[kRow2][c] = letter2;
    // Flushing as soon as the block is full keeps c below kColumns on the next call.
    if (++b.count == kColumns) display_flush(b);
}

void display_flush(TextBlock& b) {
    int c = b.count;
    if (c == 0) return;
    // The rulers are cut before the loop puts '\0' at c, which would hide a label running past the
    // end.
    cut_ruler(b.rows[kRuler1], c);
    cut_ruler(b.rows[kRuler2], c);
    FILE* out = b.out;
    for (auto& row : b.rows) {
        row[c] = '\0';
        std::fputs(row, out);
        std::fputc('\n', out);
    }
    std::fputc('\n', out);
    // ruler_column and cut_ruler take '\0' for a column not yet written, so no old label may
    // remain.
    std::memset(b.rows, 0, sizeof b.rows);
    b.count = 0;
}

void display_tuple(TextBlock& t, const uint8_t* codes1, int start1, const uint8_t* codes2, int start2, int size) {
    ColumnWriter w{t, codes1, codes2};
    for (int k = 0; k < size; ++k) w.pair(start1 + k, start2 + k);
}

void display_left_alignment_SG_Border_noflush(TextBlock& t, const uint8_t* codes1, int pos1, int len1,
                                              const uint8_t* codes2, int pos2, int len2) {
    static constexpr RegionNames names{"display_left_alignment_SG_Border_noflush",
                                       "display_left_alignment_SG_Border_noflush"};
    draw_region(t, RegionKind::left, names, codes1, pos1, len1, codes2, pos2, len2);
}

void display_alignment_SG_Border_noflush(TextBlock& t, const uint8_t* codes1, int pos1, int len1, const uint8_t* codes2,
                                         int pos2, int len2) {
    static constexpr RegionNames names{"display_alignment_SG_Border_noflush", "display_alignment_SG_Border_noflush"};
    draw_region(t, RegionKind::middle, names, codes1, pos1, len1, codes2, pos2, len2);
}

void display_right_alignment_SG_Border_noflush(TextBlock& t, const uint8_t* codes1, int pos1, int len1,
                                               const uint8_t* codes2, int pos2, int len2) {
    static constexpr RegionNames names{"display_right_alignment_SG_Border_noflush",
                                       "display_right_alignment_SG_Border_noflush"};
    draw_region(t, RegionKind::right, names, codes1, pos1, len1, codes2, pos2, len2);
}

namespace {

struct TextWalk {
    TextBlock& t;
    const uint8_t* codes1;
    const uint8_t* codes2;

    void left(int p1, int l1, int p2, int l2) {
        display_left_alignment_SG_Border_noflush(t, codes1, p1, l1, codes2, p2, l2);
    }
    void segment(int s1, int s2, int size) { display_tuple(t, codes1, s1, codes2, s2, size); }
    void middle(int p1, int l1, int p2, int l2) {
        display_alignment_SG_Border_noflush(t, codes1, p1, l1, codes2, p2, l2);
    }
    void right(int p1, int l1, int p2, int l2) {
        display_right_alignment_SG_Border_noflush(t, codes1, p1, l1, codes2, p2, l2);
    }
};

}  // namespace

void display_alignment(FILE* out, const Settings& settings, const uint8_t* codes1, const uint8_t* codes2, const MA* ma,
                       long n1) {
    TextBlock t(out, settings, ma->reverse, ma->reverse ? n1 : 0);
    TextWalk walk{t, codes1, codes2};
    walk_pieces(ma, walk);
    // Prints the last partial block; when the columns end exactly on a multiple of 80 the count is
    // 0 and nothing is added.
    display_flush(t);
}
