// Joining the tuple chain of an alignment with the chain of the alignment that
// follows it.
#pragma once

struct MA;

// Looks for a tuple D of n's chain and a tuple E of f's chain where the joined
// chain can go from D to E with a small gap, shortens E so that it starts after D
// on both sequences, and makes n's chain continue with E. The tuples after D and
// before E are released and f keeps no tuples. Returns false (nothing changed)
// when there is no such pair.
bool splice_tuple_chains(MA* n, MA* f);
