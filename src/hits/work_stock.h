// What a search's threads borrow and give back instead of allocating anew for
// every part: spare strand records for the parts of the chain work, work buffers
// for the threads that work on batch records. One per search (its run record
// points to it), released with it.
#pragma once

#include <mutex>
#include <vector>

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

    // A record without buffers gets a work buffer and a trinucleotide table;
    // take_buffers gives them back.
    void lend_buffers(feature* record);
    void take_buffers(feature* record);

private:
    struct Buffers {
        int* buffer01;
        int** trinuc_pairs;
    };
    std::mutex lock_;
    std::vector<feature*> records_;
    std::vector<Buffers> buffers_;
};
