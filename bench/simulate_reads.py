#!/usr/bin/env python3
"""Simulated reads drawn from a genome, as FASTQ, each named by its true place.

Each read is a stretch of a random sequence of the genome (chosen in proportion
to length), of a length drawn uniformly from --min-length to --max-length, taken
from the forward strand or, with probability 1/2, the reverse complement, then
mutated at --error per base: substitutions (two thirds transitions) and, at a
tenth of that rate, one-base insertions and deletions. A share --random of the
reads is random sequence instead (no true place). Qualities are random
printable characters ('!' to 'J'), one per base.

A read's name is  r<index>_<seq>_<start>_<end>_<strand>  (1-based inclusive
range on the genome's forward strand; "r7_random_0_0_+" for a random read), with
<seq> the first word of the sequence's header.

usage: simulate_reads.py GENOME.fa[.gz] COUNT [--seed 1] [--min-length 150]
                         [--max-length 1000] [--error 0.05] [--random 0.02] > reads.fq
"""
import argparse
import gzip
import random
import sys

TRANSITION = {"A": "G", "G": "A", "C": "T", "T": "C"}
COMPLEMENT = str.maketrans("ACGTN", "TGCAN")


def read_fasta(path):
    opener = gzip.open if path.endswith(".gz") else open
    seqs, name, parts = [], None, []
    with opener(path, "rt") as f:
        for line in f:
            line = line.strip()
            if line.startswith(">"):
                if name is not None:
                    seqs.append((name, "".join(parts).upper()))
                name, parts = line[1:].split()[0], []
            elif line:
                parts.append(line)
    if name is not None:
        seqs.append((name, "".join(parts).upper()))
    return seqs


def mutate(rng, s, error):
    out = []
    for base in s:
        r = rng.random()
        if r < error / 10:  # deletion
            continue
        if r < error / 5:  # insertion before the base
            out.append(rng.choice("ACGT"))
        if rng.random() < error and base in TRANSITION:
            base = TRANSITION[base] if rng.random() < 2 / 3 else rng.choice([b for b in "ACGT" if b not in (base, TRANSITION[base])])
        out.append(base)
    return "".join(out)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("genome")
    p.add_argument("count", type=int)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--min-length", type=int, default=150)
    p.add_argument("--max-length", type=int, default=1000)
    p.add_argument("--error", type=float, default=0.05)
    p.add_argument("--random", type=float, default=0.02)
    a = p.parse_args()
    rng = random.Random(a.seed)
    seqs = [s for s in read_fasta(a.genome) if len(s[1]) > a.max_length]
    if not seqs:
        sys.exit("simulate_reads.py: no sequence longer than --max-length")
    weights = [len(s) for _, s in seqs]
    out = sys.stdout
    for i in range(a.count):
        length = rng.randint(a.min_length, a.max_length)
        if rng.random() < a.random:
            read, name = "".join(rng.choice("ACGT") for _ in range(length)), f"r{i}_random_0_0_+"
        else:
            seq_name, seq = rng.choices(seqs, weights=weights)[0]
            start = rng.randrange(0, len(seq) - length + 1)
            piece = seq[start:start + length]
            strand = "-" if rng.random() < 0.5 else "+"
            if strand == "-":
                piece = piece.translate(COMPLEMENT)[::-1]
            read = mutate(rng, piece, a.error)
            name = f"r{i}_{seq_name}_{start + 1}_{start + length}_{strand}"
        qual = "".join(chr(rng.randint(33, 74)) for _ in read)
        out.write(f"@{name}\n{read}\n+\n{qual}\n")


if __name__ == "__main__":
    main()
