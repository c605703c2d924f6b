// The private work record of one strand thread: the parts each stage owns (its
// counters, its alignment list and tag, the measurement's trinucleotide counters,
// the alignment work buffer, the fields shared with the chaining sub-thread) and
// the query chunk in this strand's orientation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "align/measure.h"
#include "align/work_buffer.h"
#include "base/messages.h"
#include "base/strand_counters.h"
#include "hits/chain.h"
#include "hits/chain_handover.h"
#include "records/records.h"
#include "records/run_record.h"

struct HeldChains;

struct feature : StrandCounters, StrandAlignments, TrinucCounts, WorkBuffer, ChainShared {
    const RunRecord* run = nullptr;  // the search this strand works for
    const uint8_t* seq1 = nullptr;   // query chunk in this strand's orientation
    int size1 = 0;
    int dots_printed = 1;
    std::thread thread;
    // where this strand's messages go while its chunk is searched beside others
    // (none: straight to the streams)
    MessageCapture* messages = nullptr;
    // second-file sequences its scans split into segments, and those of them
    // scanned in turn after all
    int split_scans = 0, split_scans_undone = 0;
    // When set, align_chain neither counts for the -O limit nor raises the
    // threshold: it lists each candidate here for the strand to replay in turn.
    std::vector<AheadCandidate>* ahead = nullptr;
    // While a split scan runs: the chains its segments aligned, held in the list.
    HeldChains* held = nullptr;
    // When set, the strand is searched ahead of the -O counts before it
    // (hits/chain.h); its alignment list stays empty until its turn.
    std::unique_ptr<AheadSearch> searched_ahead;
};

// Allocates a feature record with its work buffer and tables.
feature* InitFeature(const RunRecord& run);

// Releases a record made by InitFeature or InitQueryRecord (its thread joined),
// with its alignment list.
void release_feature(feature* f);

// A record without work buffers, for one query sequence of a batch: the threads
// that work on it lend it theirs.
feature* InitQueryRecord(const RunRecord& run);

// While one lives, the calling thread works on a record made by InitQueryRecord:
// its messages go where the record's go, and the record has a work buffer and a
// trinucleotide table lent from the run's stock, given back when it ends.
class WorkingOn {
public:
    explicit WorkingOn(feature* f);
    ~WorkingOn();
    WorkingOn(const WorkingOn&) = delete;
    WorkingOn& operator=(const WorkingOn&) = delete;

private:
    feature* f_;
    MessageCapture* outer_;
};

// Runs work(i) for each records[i] on the run's pool (or in turn without one),
// each while the thread running it works on that record.
void work_on_records(const std::vector<feature*>& records, const std::function<void(size_t)>& work);
