// FASTQ input: reads become the sequences of a FASTA text, their quality kept
// aside when asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Rewrites the FASTQ text of file `name` in place as the equivalent FASTA text:
// each read becomes a '>' line with its '@' title and a line of its sequence
// letters, so the FASTA loader applies its own chunk rules (names cut at 1024
// characters with blanks made '_', empty reads dropped). A sequence may span
// several lines; its quality is skipped by length, so quality lines may start
// with '@' or '+'. Bad sequence bytes are warned about once each, with their
// line and column in the FASTQ text, and skipped. A malformed record ends the
// process with a "* Error : " message giving the line the record starts on.
// With `quality`, each read's quality characters, one for each letter kept, are
// appended to it in read order (a skipped byte's quality is skipped too).
void fastq_to_fasta(const std::string& name, std::vector<uint8_t>& text, std::vector<uint8_t>* quality = nullptr);
