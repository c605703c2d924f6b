/*
 * Holds the global inputs and frees them, a shared file only once.
 */
#include "sequence/seqfile.h"

SeqFile* file1 = nullptr;
SeqFile* file2 = nullptr;
std::vector<uint8_t> data_rev;

void release_files() {
    if (file1 != file2) delete file1;
    delete file2;
    file1 = file2 = nullptr;
    std::vector<uint8_t>().swap(data_rev);
}
