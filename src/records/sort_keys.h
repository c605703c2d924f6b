// The order of the -s code: its block digit (tens), its criterion digit (units)
// and the two keys the sorting and the block reordering compare records by.
#pragma once

struct MA;

using RecordKey = int (*)(const MA*);

struct SortKeys {
    int group = 0;              // tens digit of the -s code
    int unit = 0;               // units digit: the criterion
    RecordKey key = nullptr;    // the criterion's key; larger keys come first
    RecordKey block = nullptr;  // block key, none for groups 0 to 3
};

// The keys of a -s code (0 to 89); an unknown criterion sorts by score.
SortKeys select_sort_keys(int sort_code);
