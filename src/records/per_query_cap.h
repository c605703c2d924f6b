// The per-query cap of -N: each query sequence's best records, the others left
// out of what the run reports (the search itself is unchanged).
#pragma once

#include <vector>

struct MA;
struct ResultList;

// Which of the records, given in output order, a cap of n keeps: per first-file
// sequence its n best by score, ties broken by output order; n = 0 keeps them all.
std::vector<bool> kept_per_query(const std::vector<const MA*>& records, int n);

// Takes out of the list, and releases, the records among its first max_records
// that a cap of n leaves out; the records after them stay as they are.
void cap_per_query(ResultList& result, long max_records, int n);
