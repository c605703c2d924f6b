/*
 * Searches one share of a split run and writes it as a part file for a later merge. The share is
 * worked out from the chunk list and the part settings, described in the header, then searched
 * side by side. Finished chunks reach the commit callback in ascending order, and each becomes one
 * record between the header and the closing call.
 */
#include "driver/part_run.h"

#include <cstdio>

#include "base/messages.h"
#include "base/settings.h"
#include "driver/chunk_search.h"
#include "hits/feature.h"
#include "output/writer.h"
#include "parts/part_file.h"
#include "parts/partition.h"
#include "sequence/seqfile.h"

namespace {

void say_if_parts_stay_empty(const RunRecord& run, const std::vector<int>& chunks) {
    const Settings& settings = run.settings;
    const SeqFile* file2 = run.file2;
    const int count = settings.part_count;
    const int filled = filled_parts(chunks, file2->chunksize, count);
    if (filled == count) return;
    warning(
        strprintf("--part %d/%d: %zu query sequence(s) against %d second-file sequence(s) fill only %d of the %d "
                  "parts, the others are empty: split into %d part(s)",
                  settings.part_index, count, chunks.size(), file2->chunk_count, filled, count, filled));
}

}  // namespace

PartShare part_share(const RunRecord& run, const std::vector<int>& chunks) {
    const Settings& settings = run.settings;
    // The merge repeats this call for each part from 1 to the count and refuses a file whose share
    // differs, so both must pass the same arguments.
    return split_share(run.file1->chunksize, chunks, run.file2->chunksize, settings.part_index, settings.part_count);
}

void search_part(const RunRecord& run, const std::vector<int>& chunks, feature* fwd, feature* rev) {
    const Settings& settings = run.settings;
    say_if_parts_stay_empty(run, chunks);
    const PartShare share = part_share(run, chunks);
    PartHeader header;
    header.index = settings.part_index;
    header.count = settings.part_count;
    header.run = current_run_identity(run);
    header.share = share.chunks;
    header.first2 = share.first2;
    header.end2 = share.end2;

    PartWriter writer(output_stream(settings));
    writer.header(header);
    // Every chunk is searched on fresh -O counts; the merge tells whether that
    // found what the whole run finds in turn.
    auto commit = [&](ChunkSlot& s) {
        ChunkRecord record;
        record.chunk = s.chunk;
        record.threshold = s.threshold;
        // Copies only the counters out of the strand record; the alignments follow through the
        // merged list below.
        record.forward = *s.fwd;
        record.reverse = *s.rev;
        add_counts(*fwd, *s.fwd);
        add_counts(*rev, *s.rev);
        // the progress and warnings show here as they would in the whole run; text
        // for standard output waits for the merge, the part file may be there
        for (auto& [stream, text] : s.messages.take()) {
            // Must come before the next statement, which moves the text away.
            if (stream == stderr) emit(stderr, text);
            record.messages.emplace_back(stream == stderr ? 'e' : 'o', std::move(text));
        }
        flush_all();
        // Also empties the slot's lists, as search_side_by_side requires of its callback.
        merge_chunk_strands(s.fwd, s.rev, record.head, record.tail);
        writer.chunk(record);
        release_list(record.head);
    };
    // An empty share still gets a header and an end, because the merge stops if one part file is
    // missing.
    if (!header.share.empty()) search_side_by_side(run, header.share, chunks_at_once(run, header.share), commit);
    writer.end();
}
