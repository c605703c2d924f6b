/*
 * Writes part files as lines of text and frees the records of a part held in memory. A writer is
 * used in the order header, chunk calls, end; everything but the last line goes through put, which
 * feeds the running checksum that end prints. Alignments, tuples and message texts are preceded by
 * their count or size, so a reader knows how much follows.
 */
#include "parts/part_file.h"

#include <cstring>

#include "base/messages.h"
#include "records/records.h"

namespace {

// Written as bits in hex, a value can be restored exactly, without decimal rounding; 1.0f gives
// 3f800000.
uint32_t float_bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

std::string counters_line(char strand, const StrandCounters& c) {
    std::string line = strprintf("counters %c", strand);
    // The order of kStrandCounts fixes the order of the fields, so changing it changes the format.
    for (auto count : kStrandCounts) {
        line += ' ';
        line += std::to_string(c.*count);
    }
    for (int count : c.MAcount) {
        line += ' ';
        line += std::to_string(count);
    }
    return line + "\n";
}

std::string ma_line(const MA* m) {
    // Printed as the last fixed field, ahead of the three numbers for each tuple.
    const int tuples = static_cast<int>(tuple_count(m->tuples));
    std::string line = strprintf(
        "ma %d %d %d %d %d %d %d %d %08x %08x %d %d %d %d %d %d %d %d %d %d %d %d %d %d", m->chunk1, m->chunk2,
        static_cast<int>(m->reverse), m->left1, m->left2, m->right1, m->right2, m->score, float_bits(m->entropy),
        float_bits(m->mutual_information), m->triplet_mutations[0], m->triplet_mutations[1], m->triplet_mutations[2],
        m->transitions, m->transversions, m->gaps, m->insert_bases1, m->insert_bases2, m->inserts1, m->inserts2,
        m->triplet_mutations2[0], m->triplet_mutations2[1], m->triplet_mutations2[2], tuples);
    for (const tuple* t = m->tuples; t; t = t->next) line += strprintf(" %d %d %d", t->right2, t->diag, t->size);
    return line + "\n";
}

// A name on one line: line breaks would end the field early.
std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = '?';
    return text;
}

}  // namespace

void PartWriter::put(const std::string& text) {
    sum_.add(text);
    std::fwrite(text.data(), 1, text.size(), out_);
}

void PartWriter::header(const PartHeader& h) {
    put(std::string(kPartMagic) + "\n");
    put(strprintf("part %d %d\n", h.index, h.count));
    // Inputs are numbered from 1. The name comes last on its line, so blanks in it cannot shift
    // another field.
    for (size_t k = 0; k < h.run.inputs.size(); ++k) {
        const RunInput& in = h.run.inputs[k];
        put(strprintf("input %d %lld %d %s ", static_cast<int>(k + 1), static_cast<long long>(in.bases), in.sequences,
                      hex_checksum(in.checksum).c_str()) +
            one_line(in.name) + "\n");
    }
    for (const auto& [name, value] : h.run.settings) put(strprintf("setting %s %s\n", name.c_str(), value.c_str()));
    std::string share = strprintf("share %zu", h.share.size());
    for (int m : h.share) {
        share += ' ';
        share += std::to_string(m);
    }
    put(share + "\n");
    put(strprintf("second %d %d\n", h.first2, h.end2));
}

void PartWriter::chunk(const ChunkRecord& c) {
    long long alignments = 0;
    // Counted in a pass of its own, because the number stands in the chunk line before the ma
    // lines.
    for (const MA* m = c.head; m; m = m->next) ++alignments;
    put(strprintf("chunk %d %d %lld %d\n", c.chunk, c.threshold, alignments, static_cast<int>(c.messages.size())));
    put(counters_line('f', c.forward));
    put(counters_line('r', c.reverse));
    for (const auto& [stream, text] : c.messages) {
        // The size leaves out the line break added after the text, so a text with line breaks of
        // its own still has a known end.
        put(strprintf("message %c %zu\n", stream, text.size()));
        put(text + "\n");
    }
    for (const MA* m = c.head; m; m = m->next) put(ma_line(m));
    ++chunks_;
}

void PartWriter::end() {
    // Bypasses put: the checksum covers everything before this line and cannot include itself.
    const std::string line =
        strprintf("end %lld %s\n", static_cast<long long>(chunks_), hex_checksum(sum_.value()).c_str());
    std::fwrite(line.data(), 1, line.size(), out_);
}

void release_part_file(PartFile& part) {
    for (ChunkRecord& c : part.chunks) {
        for (MA* m = c.head; m;) {
            // Read before the release, since m must not be used after it.
            MA* next = m->next;
            release_MA(m);
            m = next;
        }
        // Leaves an empty list, so a second call finds nothing to release.
        c.head = c.tail = nullptr;
    }
}
