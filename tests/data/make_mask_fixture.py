#!/usr/bin/env python3
"""Writes the --mask fixtures: mask_query.fa and mask_target.fa, each a random
sequence holding six diverged copies of one interspersed repeat family (either
strand), a tandem array of one 11-letter unit, and one unique segment homologous
between the two files; mask_layout.tsv gives every piece's place (file, kind,
start, end, 0-based, end excluded).

Deterministic (fixed seed), so re-running it reproduces the committed files.
"""
import random

rng = random.Random(20270104)


def rand_seq(n):
    return "".join(rng.choice("ACGT") for _ in range(n))


def mutate(s, rate):
    return "".join(rng.choice([c for c in "ACGT" if c != x]) if rng.random() < rate else x for x in s)


def revcomp(s):
    return s[::-1].translate(str.maketrans("ACGT", "TGCA"))


family = rand_seq(320)
unit = rand_seq(11)
homolog = rand_seq(420)
layout = []


def genome(name, order):
    seq = rand_seq(900)
    for kind in order:
        if kind == "family":
            piece = mutate(family, 0.03)
            if rng.random() < 0.5:
                piece = revcomp(piece)
        elif kind == "tandem":
            piece = mutate(unit * 40, 0.03)
        else:
            piece = mutate(homolog, 0.03)
        layout.append((name, kind, len(seq), len(seq) + len(piece)))
        seq += piece + rand_seq(rng.randint(500, 900))
    with open(f"mask_{name}.fa", "w") as f:
        f.write(f">mask_{name}\n")
        for i in range(0, len(seq), 70):
            f.write(seq[i:i + 70] + "\n")


genome("query", ["family", "family", "tandem", "family", "homolog", "family", "family", "family"])
genome("target", ["family", "family", "family", "homolog", "family", "tandem", "family", "family"])
with open("mask_layout.tsv", "w") as f:
    for row in layout:
        f.write("\t".join(map(str, row)) + "\n")
