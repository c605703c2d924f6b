#include "driver/part_run.h"

#include <algorithm>
#include <cstdio>

#include "base/messages.h"
#include "base/settings.h"
#include "driver/chunk_search.h"
#include "hits/feature.h"
#include "output/writer.h"
#include "parts/part_file.h"
#include "parts/partition.h"
#include "sequence/seqfile.h"

void search_part(const std::vector<int>& chunks, feature* fwd, feature* rev) {
    PartHeader header;
    header.index = settings.part_index;
    header.count = settings.part_count;
    header.run = current_run_identity();
    for (int m : part_share(file1->chunksize, settings.part_index, settings.part_count))
        if (std::binary_search(chunks.begin(), chunks.end(), m)) header.share.push_back(m);

    PartWriter writer(output_stream());
    writer.header(header);
    // Every chunk is searched on fresh -O counts; the merge tells whether that
    // found what the whole run finds in turn.
    auto commit = [&](ChunkSlot& s) {
        ChunkRecord record;
        record.chunk = s.chunk;
        record.threshold = s.threshold;
        record.forward = *s.fwd;
        record.reverse = *s.rev;
        add_counts(*fwd, *s.fwd);
        add_counts(*rev, *s.rev);
        // the progress and warnings show here as they would in the whole run; text
        // for standard output waits for the merge, the part file may be there
        for (auto& [stream, text] : s.messages.take()) {
            if (stream == stderr) emit(stderr, text);
            record.messages.emplace_back(stream == stderr ? 'e' : 'o', std::move(text));
        }
        flush_all();
        merge_chunk_strands(s.fwd, s.rev, record.head, record.tail);
        writer.chunk(record);
        release_list(record.head);
    };
    if (!header.share.empty()) search_side_by_side(header.share, chunks_at_once(header.share), commit);
    writer.end();
}
