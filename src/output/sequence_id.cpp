#include "output/sequence_id.h"

#include "records/records.h"

std::string_view first_id(const MA* ma) { return sequence_id(*file1, ma->chunk1); }
std::string_view second_id(const MA* ma) { return sequence_id(*file2, ma->chunk2); }
