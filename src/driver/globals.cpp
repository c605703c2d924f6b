// Run-wide tables set at start-up and read-only while the strand threads run.
#include "records/sorting.h"
#include "seeds/seeds.h"
#include "sequence/seqfile.h"
#include "stats/models.h"
#include "stats/scoring.h"

SeqFile* file1 = nullptr;
SeqFile* file2 = nullptr;
std::vector<uint8_t> data_rev;
std::vector<int> dots_table;

double** background_freq = nullptr;
double** pair_freq = nullptr;
double** trinuc_pair_prob = nullptr;
int* gv_delta_shift = nullptr;

MA* result_head = nullptr;
MA* result_tail = nullptr;
