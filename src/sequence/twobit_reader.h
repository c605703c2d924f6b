// .2bit input (the packed genomes genome browsers distribute): read natively and
// turned into the FASTA text of the same sequences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The .2bit signature, written in either byte order, starts the bytes.
bool looks_like_twobit(const uint8_t* bytes, size_t size);

// Rewrites the .2bit data of file `name` as FASTA text: one '>' line with each
// sequence's name and one line of its letters, the N blocks as N and the
// soft-masked blocks in lowercase, so the FASTA loader reads exactly what it
// reads from the same sequences in FASTA. A file cut short or whose index,
// blocks or sizes disagree ends the process with a "* Error : " message naming it.
void twobit_to_fasta(const std::string& name, std::vector<uint8_t>& data);
