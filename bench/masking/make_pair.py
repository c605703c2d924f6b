#!/usr/bin/env python3
"""A quick repeat-rich pair for checking --mask (not the benchmark's simulator):
two genomes of random background holding the same conserved segments (diverged
copies), interspersed repeats (diverged copies of a few dozen family consensuses,
either strand) and tandem arrays. Writes A.plain.fa, B.plain.fa, the soft-masked
A.soft.fa and B.soft.fa (the repeats lowercase), and segments.tsv (the true places
of the conserved segments). Deterministic from --seed.

usage: make_pair.py OUTDIR [--length 10000000] [--chromosomes 4] [--segments 1000] [--seed 1]
"""
import argparse
import os
import random

BASES = "ACGT"
TRANSITION = {"A": "G", "G": "A", "C": "T", "T": "C"}


def mutate(rng, seq, divergence):
    """Substitutions (two thirds transitions) and a few short indels."""
    s = list(seq)
    events = int(len(s) * divergence)
    for _ in range(events):
        i = rng.randrange(len(s))
        r = rng.random()
        if r < 0.9:
            if rng.random() < 0.66:
                s[i] = TRANSITION.get(s[i], s[i])
            else:
                s[i] = rng.choice([b for b in BASES if b != s[i] and b != TRANSITION.get(s[i])])
        elif r < 0.95:
            s[i] = ""
        else:
            s[i] = s[i] + "".join(rng.choices(BASES, k=rng.randint(1, 3)))
    return "".join(s)


def revcomp(seq):
    return seq[::-1].translate(str.maketrans("ACGT", "TGCA"))


def random_seq(rng, n):
    return "".join(rng.choices(BASES, k=n))


def build(rng, length, families, tandem_share, repeat_share, segments):
    """One genome as a list of (text, is_repeat) pieces, with the places of the segments."""
    pieces, places, at, seg_i = [], [], 0, 0
    # the segments sit evenly, repeats and background fill between them
    gap = length // (len(segments) + 1)
    while at < length:
        next_seg = (seg_i + 1) * gap
        if seg_i < len(segments) and at >= next_seg:
            ident, text = segments[seg_i]
            copy = mutate(rng, text, ident)
            places.append((seg_i, at, at + len(copy)))
            pieces.append((copy, False))
            at += len(copy)
            seg_i += 1
            continue
        r = rng.random()
        if r < repeat_share:
            fam, div = rng.choice(families)
            a = rng.randrange(len(fam) // 2)
            b = rng.randint(a + min(len(fam) // 3, 200), len(fam))
            copy = mutate(rng, fam[a:b], div * rng.uniform(0.7, 1.3))
            if rng.random() < 0.5:
                copy = revcomp(copy)
            pieces.append((copy, True))
        elif r < repeat_share + tandem_share:
            unit = random_seq(rng, rng.choice([1, 2, 2, 3, 4, 5, 6, 10, 15, 20, 30, 45, 60, 90]))
            array = unit * max(2, rng.randint(40, 1000) // len(unit))
            pieces.append((mutate(rng, array, rng.uniform(0.03, 0.15)), True))
        else:
            pieces.append((random_seq(rng, rng.randint(100, 2000)), False))
        at += len(pieces[-1][0])
    return pieces, places


def write(path, chroms, soft):
    with open(path, "w") as f:
        for name, pieces in chroms:
            f.write(f">{name}\n")
            text = "".join(p.lower() if (soft and rep) else p for p, rep in pieces)
            for i in range(0, len(text), 80):
                f.write(text[i:i + 80] + "\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("outdir")
    ap.add_argument("--length", type=int, default=10_000_000)
    ap.add_argument("--chromosomes", type=int, default=4)
    ap.add_argument("--segments", type=int, default=1000)
    ap.add_argument("--families", type=int, default=60)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    os.makedirs(a.outdir, exist_ok=True)
    families = [(random_seq(rng, rng.randint(300, 6000)), rng.uniform(0.03, 0.22)) for _ in range(a.families)]
    per = a.segments // a.chromosomes
    rows = []
    genomes = {"A": [], "B": []}
    for c in range(a.chromosomes):
        segs = [(rng.uniform(0.015, 0.05), random_seq(rng, rng.randint(150, 1200))) for _ in range(per)]
        for g in ("A", "B"):
            # the piece shares reach about 45 % repeats and 3 % tandem arrays by length
            pieces, places = build(rng, a.length // a.chromosomes, families, tandem_share=0.035, repeat_share=0.45, segments=segs)
            genomes[g].append((f"{g}{c + 1}", pieces))
            for i, s, e in places:
                rows.append((g, f"{g}{c + 1}", c, i, s, e))
    for g, chroms in genomes.items():
        write(os.path.join(a.outdir, f"{g}.plain.fa"), chroms, False)
        write(os.path.join(a.outdir, f"{g}.soft.fa"), chroms, True)
    with open(os.path.join(a.outdir, "segments.tsv"), "w") as f:
        f.write("genome\tsequence\tchromosome\tsegment\tstart\tend\n")
        for r in rows:
            f.write("\t".join(map(str, r)) + "\n")
    for g, chroms in genomes.items():
        total = sum(len(p) for _, ps in chroms for p, _ in ps)
        rep = sum(len(p) for _, ps in chroms for p, r in ps if r)
        print(f"{g}: {total} letters, {100.0 * rep / total:.1f} % repeats")


if __name__ == "__main__":
    main()
