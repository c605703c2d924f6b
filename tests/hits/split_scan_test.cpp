// Whether a query sequence's scans split over the processors decides whether the
// run searches long query sequences one at a time (each then holds the only seed
// index) or side by side: the rule the memory of a run on many processors rests on.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/processors.h"
#include "hits/scan.h"
#include "records/run_record.h"
#include "sequence/seqfile.h"

namespace {

struct SplitCase {
    const char* what;
    int processors;
    int strand_mode;
    int scan_segment;
    std::vector<int> second;  // the second file's sequence lengths
    bool split;
};

TEST(SplitScan, LongQuerySequencesAreSearchedAloneOnlyWhereTheirScansSplit) {
    const int kLong = 1 << 18;  // two segments of the longest
    for (const SplitCase& c : std::vector<SplitCase>{
             {"both strands on 8 processors, one long sequence", 8, 2, -1, {kLong}, true},
             {"both strands on 7 processors", 7, 2, -1, {kLong}, false},
             {"one strand on 4 processors", 4, 0, -1, {kLong}, true},
             {"one strand on 3 processors", 3, 1, -1, {kLong}, false},
             {"a second file of short sequences", 15, 2, -1, {kLong - 1, 1000, 5000}, false},
             {"half of the second file in a long sequence", 15, 2, -1, {kLong, kLong / 2, kLong / 2}, true},
             {"less than half of it", 15, 2, -1, {kLong, kLong / 2, kLong / 2 + 1}, false},
             {"TREVO_SCAN_SEGMENT=0: never split", 15, 2, 0, {kLong}, false},
             {"a segment length set: split whatever the lengths", 15, 2, 4096, {1000}, true},
             {"an empty second file", 15, 2, -1, {}, false},
         }) {
        RunRecord run;
        run.settings.strand_mode = c.strand_mode;
        run.settings.scan_segment = c.scan_segment;
        Processors processors(c.processors);
        run.processors = &processors;
        auto second = std::make_unique<SeqFile>();
        second->chunksize = c.second;
        second->chunk_count = static_cast<int>(c.second.size());
        run.file2 = second.get();
        EXPECT_EQ(scans_split(run), c.split) << c.what;
    }
}

}  // namespace
