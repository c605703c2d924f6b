#include "output/formats.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "base/compute_slots.h"
#include "base/messages.h"
#include "base/progress.h"
#include "base/settings.h"
#include "base/work_pool.h"
#include "output/format_table.h"
#include "output/record_roles.h"
#include "output/record_view.h"
#include "output/writer.h"
#include "records/per_query_cap.h"
#include "records/records.h"
#include "records/run_record.h"
#include "sequence/seqfile.h"

namespace {

// Records a part of the pool formats at once into a text of its own: few, so
// that the texts made ahead of the writing stay small beside the search's tables.
constexpr size_t kRecordsPerBlock = 64;

}  // namespace

void display_MA_list(const RunRecord& run, const MA* list, int format) {
    const OutputFormat& f = output_format(format);
    FILE* out = output_stream(run.settings);
    // standard output on the terminal of the live line: the line makes way
    if (isatty(fileno(out)) == 1) clear_live_line_for_output();
    if (f.write_header) f.write_header(out, run);
    const std::vector<const MA*> records = first_records(list, run.settings.max_output);
    // the roles are those of the whole list, so that -N keeps its records byte for byte
    const std::vector<int> flags = f.needs_roles ? record_flags(run, records) : std::vector<int>();
    const std::vector<int> mapqs = f.needs_roles ? record_mapqs(run, records, flags) : std::vector<int>();
    const std::vector<bool> kept = kept_per_query(records, run.settings.max_per_query);
    // the sequence line goes before the first kept record of each first-file sequence
    std::vector<bool> sequence_line(records.size(), false);
    if (f.write_sequence_line) {
        int prev_chunk1 = -1;  // none before the first record
        for (size_t i = 0; i < records.size(); ++i) {
            if (!kept[i]) continue;
            sequence_line[i] = records[i]->chunk1 != prev_chunk1;
            prev_chunk1 = records[i]->chunk1;
        }
    }
    auto write_one = [&](FILE* to, size_t i, RegionScratch* scratch) {
        RecordView v = view_of(run, records[i]);
        v.scratch = scratch;
        if (f.needs_roles) {
            v.flag = flags[i];
            v.mapq = mapqs[i];
        }
        if (sequence_line[i]) f.write_sequence_line(to, v);
        f.write_record(to, v);
    };
    WorkPool* pool = work_pool();
    if (!pool || records.size() < 2 * kRecordsPerBlock) {
        RegionScratch scratch;  // the records' regions rebuilt in turn
        for (size_t i = 0; i < records.size(); ++i)
            if (kept[i]) write_one(out, i, &scratch);
    } else {
        // the records' texts (their alignment paths above all) are made on the
        // pool, a block a part, and the thread that finishes the next block in
        // order writes it and the finished ones after it; a part waits while it
        // is too far ahead of the writing, so that few texts wait at once
        const size_t blocks = (records.size() + kRecordsPerBlock - 1) / kRecordsPerBlock;
        const size_t ahead = static_cast<size_t>(pool->workers() + 1);
        // each block's text as its memory stream left it, freed once written
        struct Text {
            char* bytes = nullptr;
            size_t size = 0;
        };
        std::vector<Text> texts(blocks);
        std::vector<char> made(blocks, 0);
        std::mutex lock;
        std::condition_variable room;
        size_t written = 0;
        pool->run(static_cast<int>(blocks), [&](int part) {
            const size_t b = static_cast<size_t>(part);
            bool wait = false;
            {
                std::lock_guard<std::mutex> guard(lock);
                wait = b >= written + ahead;
            }
            if (wait) {
                SlotReleased released;  // taken again once the lock is given back
                std::unique_lock<std::mutex> guard(lock);
                room.wait(guard, [&] { return b < written + ahead; });
            }
            char* buffer = nullptr;
            size_t size = 0;
            FILE* to = open_memstream(&buffer, &size);
            if (!to) alloc_error("text", "display_MA_list");
            const size_t lo = b * kRecordsPerBlock;
            RegionScratch scratch;  // the parts run side by side: buffers of their own
            for (size_t i = lo; i < std::min(records.size(), lo + kRecordsPerBlock); ++i)
                if (kept[i]) write_one(to, i, &scratch);
            const bool failed = std::fclose(to) != 0;
            if (failed || !buffer) alloc_error("text", "display_MA_list");
            {
                std::lock_guard<std::mutex> guard(lock);
                texts[b] = Text{buffer, size};
                made[b] = 1;
                const size_t before = written;
                while (written < blocks && made[written]) {
                    std::fwrite(texts[written].bytes, 1, texts[written].size, out);
                    std::free(texts[written].bytes);
                    texts[written] = Text{};
                    ++written;
                }
                if (written == before) return;
            }
            room.notify_all();
        });
    }
    if (!f.write_unaligned) return;
    // the searched query sequences that no reported record aligns, in file order
    std::vector<bool> aligned(static_cast<size_t>(run.file1->chunk_count), false);
    for (size_t i = 0; i < records.size(); ++i)
        if (kept[i]) aligned[static_cast<size_t>(records[i]->chunk1)] = true;
    const int selected = run.settings.selected_chunk;
    for (int k = 0; k < run.file1->chunk_count; ++k)
        if (!aligned[static_cast<size_t>(k)] && (selected == 0 || k == selected - 1)) f.write_unaligned(out, run, k);
}
