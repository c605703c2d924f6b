// The search of the first file's chunks against the second file: the two strand
// threads of a chunk, chunks side by side on the processors the run may use, each
// folded into the result list in chunk order.
#pragma once

#include <functional>

class MessageCapture;
struct feature;

// The run's two strand records, whose counters add up every chunk searched in
// turn or folded in; the report reads them last. `messages` receives what the
// searches write (none: straight to the streams). Frees those of an earlier call.
void make_strand_records(MessageCapture* messages = nullptr);
void release_strand_records();
feature* forward_strand_record();
feature* reverse_strand_record();

// Searches chunks first .. end - 1 of file1 against file2 into the result list,
// chunk m with score threshold threshold(m): side by side when `side_by_side` and
// the processors allow it, with the alignments, counters, messages and order of
// the search in turn. Needs make_strand_records first.
void search_chunks(int first, int end, bool side_by_side, const std::function<int(int)>& threshold);
