// Per-seed index of a query chunk: for every key the ascending window ends.
#pragma once

#include <cstddef>
#include <cstdint>

// Positions of key k: listcompress[first[k]] .. listcompress[first[k+1]-1].
// The caller releases both tables with std::free. Returns the number of keys
// removed as over-represented.
int64_t CreateKeyList(const uint8_t* codes, int L, int s, int*& first, int*& listcompress,
                      size_t* first_bytes = nullptr, size_t* list_bytes = nullptr);
