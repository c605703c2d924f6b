// The private work record of one strand thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "records/records.h"

constexpr int kWorkBufferInts = 0x400000;

struct feature {
    const uint8_t* seq1 = nullptr;  // query chunk in this strand's orientation
    int size1 = 0;
    int reverse = 0;
    int diag_offset = 0;
    int* buffer01 = nullptr;  // kWorkBufferInts + 1 ints
    int dots_printed = 1;
    int* MAcount = nullptr;  // 32 counters by bit length of score, never reset

    // Shared between the scanning thread and its chaining sub-thread.
    std::atomic<int> min_score{0};
    std::atomic<TupleList*> tl_tail{nullptr};
    std::atomic<int> pos2{0};

    TupleList* tl_head = nullptr;
    MA* ma_head = nullptr;
    MA* ma_tail = nullptr;
    int chunk2 = 0;
    int chunk1 = 0;
    std::thread thread;
    std::thread subthread;
    RecordCache recycled;  // what the last sub-thread released, adopted by the scanner at the join

    int64_t clock_stamp = 0;
    int64_t time_preproc = 0, time_chain = 0, time_align = 0, time_postpro = 0;

    int64_t keys_removed = 0, single_hits = 0, single_hit_tests = 0, single_hit_exts = 0, align_tested = 0,
            chains_built = 0, align_detected = 0, grouping_tests = 0, align_postpros = 0, align_linked = 0;

    // grouping work state
    int window = 0;
    int sweep_pos = 0;

    int trinuc1[64] = {};
    int trinuc2[64] = {};
    int trinuc_match[64] = {};
    int** trinuc_pairs = nullptr;  // 64 x 64
};

// Allocates a feature record with its work buffer and tables.
feature* InitFeature();

// Processor time of the whole process, in microseconds.
int64_t processor_clock();
