#!/usr/bin/env python3
"""Simulated pairs of genome files with planted homologous segments at one identity.

One call writes, for one identity, two FASTA files of two random sequences each
(GC 50 %) and a truth file: 50 segments of the first file are copied, mutated,
into the second, half of them reverse-complemented.  Mutation: each base is
substituted with probability 1 - identity (transitions twice as often as
transversions: 2/3 of substitutions go to the transition partner, 1/6 to each
transversion); an indel starts after a base with probability 5 % of the
substitution rate, insertion or deletion alike, its length geometric with
mean 2.  Everything is a function of (seed, identity): the random generator is
seeded with seed * 1000 + identity.

Truth file (tab-separated, one header line, 1-based inclusive ranges, the second
range on the second file's forward strand):
    id  seq1  start1  end1  seq2  start2  end2  strand  identity

usage: simulate.py --identity 75 [--seed 1] [--segments 50] [--length 500]
                   [--seq-length 500000] OUT_PREFIX
writes OUT_PREFIX_a.fa, OUT_PREFIX_b.fa, OUT_PREFIX_truth.tsv
"""
import argparse
import random
import sys

TRANSITION = {"A": "G", "G": "A", "C": "T", "T": "C"}
TRANSVERSIONS = {"A": "CT", "G": "CT", "C": "AG", "T": "AG"}
COMPLEMENT = str.maketrans("ACGT", "TGCA")
# every byte value maps to one base, 64 each: uniform bases, GC 50 %
BYTE_TO_BASE = bytes.maketrans(bytes(range(256)), b"ACGT" * 64)


def random_sequence(rng, n):
    return rng.randbytes(n).translate(BYTE_TO_BASE).decode()


def revcomp(s):
    return s.translate(COMPLEMENT)[::-1]


def geometric_length(rng, mean=2.0):
    # P(L = k) = p (1 - p)^(k - 1), k >= 1, mean 1 / p
    p = 1.0 / mean
    k = 1
    while rng.random() >= p:
        k += 1
    return k


def mutate(rng, seq, identity):
    sub = 1.0 - identity / 100.0
    indel = 0.05 * sub
    out = []
    i = 0
    while i < len(seq):
        b = seq[i]
        r = rng.random()
        if r < sub:
            r2 = rng.random()
            if r2 < 2.0 / 3.0:
                b = TRANSITION[b]
            else:
                b = TRANSVERSIONS[b][0 if r2 < 5.0 / 6.0 else 1]
        out.append(b)
        i += 1
        if i < len(seq) and rng.random() < indel:
            n = geometric_length(rng)
            if rng.random() < 0.5:
                out.append(random_sequence(rng, n))
            else:
                i += n  # deletion of the next n bases (clipped at the segment's end)
    return "".join(out)


def write_fasta(path, records):
    with open(path, "w") as f:
        for name, seq in records:
            f.write(">" + name + "\n")
            for i in range(0, len(seq), 60):
                f.write(seq[i:i + 60] + "\n")


def simulate(identity, seed=1, segments=50, length=500, seq_length=500_000):
    rng = random.Random(seed * 1000 + identity)
    names_a = ["A1", "A2"]
    names_b = ["B1", "B2"]
    seqs_a = [random_sequence(rng, seq_length) for _ in names_a]
    seqs_b = [list(random_sequence(rng, seq_length)) for _ in names_b]
    # Each sequence is cut into equal slots, one segment per slot at a random offset,
    # so segments never overlap; the slots of the first file are matched to those of
    # the second by a random permutation (segments cross sequence pairs).
    per_seq = (segments + 1) // 2
    slot = seq_length // per_seq
    if slot < 2 * length:
        sys.exit("simulate.py: sequences too short for that many segments")
    slots = [(s, k) for s in range(2) for k in range(per_seq)][:segments]
    targets = slots[:]
    rng.shuffle(targets)
    strands = ["+"] * (segments - segments // 2) + ["-"] * (segments // 2)
    rng.shuffle(strands)
    truth = []
    for n, ((sa, ka), (sb, kb), strand) in enumerate(zip(slots, targets, strands), 1):
        # leave room in the slot for a copy grown by insertions
        start_a = ka * slot + rng.randrange(slot - 2 * length)
        original = seqs_a[sa][start_a:start_a + length]
        copy = mutate(rng, original, identity)
        if strand == "-":
            copy = revcomp(copy)
        start_b = kb * slot + rng.randrange(slot - 2 * length)
        seqs_b[sb][start_b:start_b + len(copy)] = copy
        truth.append((n, names_a[sa], start_a + 1, start_a + length,
                      names_b[sb], start_b + 1, start_b + len(copy), strand, identity))
    return (list(zip(names_a, seqs_a)),
            [(name, "".join(s)) for name, s in zip(names_b, seqs_b)],
            truth)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--identity", type=int, required=True, help="percent identity of the planted copies")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--segments", type=int, default=50)
    ap.add_argument("--length", type=int, default=500)
    ap.add_argument("--seq-length", type=int, default=500_000)
    ap.add_argument("prefix")
    args = ap.parse_args()
    if not 0 < args.identity <= 100:
        ap.error("--identity must be in 1..100")
    a, b, truth = simulate(args.identity, args.seed, args.segments, args.length, args.seq_length)
    write_fasta(args.prefix + "_a.fa", a)
    write_fasta(args.prefix + "_b.fa", b)
    with open(args.prefix + "_truth.tsv", "w") as f:
        f.write("id\tseq1\tstart1\tend1\tseq2\tstart2\tend2\tstrand\tidentity\n")
        for row in truth:
            f.write("\t".join(map(str, row)) + "\n")


if __name__ == "__main__":
    main()
