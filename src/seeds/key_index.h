// Per-seed index of a query chunk: for every key the ascending window ends.
#pragma once

#include <cstddef>
#include <cstdint>

struct feature;

// Positions of key k: listcompress[first[k]] .. listcompress[first[k+1]-1].
// The caller releases both tables with std::free.
void CreateKeyList(const uint8_t* codes, int L, int s, feature* f, int*& first, int*& listcompress,
                   size_t* first_bytes = nullptr, size_t* list_bytes = nullptr);
