// What a search's threads borrow and give back instead of allocating anew for
// every part: spare strand records for the parts of the chain work, work buffers
// for the threads that work on batch records, the diagonal rings of split scans.
// One per search (its run record points to it), released with it.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "align/region_path.h"
#include "hits/diag_ring.h"

struct RunRecord;
struct feature;

class WorkStock {
public:
    WorkStock() = default;
    ~WorkStock();
    WorkStock(const WorkStock&) = delete;
    WorkStock& operator=(const WorkStock&) = delete;

    // A strand record of the run, spare or new; give it back when done.
    feature* borrow_record(const RunRecord& run);
    void give_back(feature* record);

    // A record without buffers gets a work buffer, a trinucleotide table and
    // region buffers; take_buffers gives them back.
    void lend_buffers(feature* record);
    void take_buffers(feature* record);

    // An empty diagonal ring for `reach` diagonals, spare or new; give it back
    // empty. Rings of one reach are kept: giving back another releases them.
    DiagRing borrow_ring(int64_t reach);
    void give_back_ring(DiagRing ring);

private:
    struct Buffers {
        int* buffer01;
        int** trinuc_pairs;
        RegionScratch region_scratch;
    };
    std::mutex lock_;
    std::vector<feature*> records_;
    std::vector<Buffers> buffers_;
    std::vector<DiagRing> rings_;
};
