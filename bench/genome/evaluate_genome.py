#!/usr/bin/env python3
"""Scores one tool's alignments of a simulated genome pair against its truth.

usage: evaluate_genome.py PREFIX FORMAT FILE
  PREFIX  what simulate_genome.py was given (PREFIX_truth.tsv, PREFIX_map.tsv)
  FORMAT  trevo (-d 2), last (lastal -f TAB) or paf (minimap2); the first genome
          (a) is each tool's query, as bench/evaluate.py reads them

Prints one JSON object:
  segments, found   a conserved segment is found when one alignment joins its
                    two chromosomes on its strand and covers at least half of the
                    segment's bases in both genomes (so it sits on the segment's
                    place, not on a copy elsewhere)
  alignments        alignments read
  outside           alignments outside homologous places: the middle of the
                    alignment's first-genome range, carried through the map of
                    ancestral elements to the second genome, does not fall within
                    the alignment's second-genome range (widened by 100 bases and
                    10 % of its length) on the same chromosome and strand, nor do
                    the places a tenth of its length from either end (a place
                    where the first genome has no ortholog, in a young repeat or a
                    recent duplication, maps nowhere)
  outside_bases     their first-genome bases (summed, not merged)
The file is read as a stream: outputs of millions of alignments fit in memory.
"""
import bisect
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from evaluate import ITERATORS  # noqa: E402


def load_map(path):
    """a chromosome -> (sorted starts, rows (a_start, a_end, b_name, b_start, b_end, strand))."""
    by = {}
    with open(path) as f:
        next(f)
        for line in f:
            c = line.rstrip("\n").split("\t")
            by.setdefault(c[2], []).append((int(c[3]), int(c[4]), c[5], int(c[6]), int(c[7]), c[8]))
    out = {}
    for name, rows in by.items():
        rows.sort()
        out[name] = ([r[0] for r in rows], rows)
    return out


def load_segments(path):
    """a chromosome -> (sorted starts, segments [a_start, a_end, b_name, b_start, b_end, strand, found])."""
    by = {}
    with open(path) as f:
        next(f)
        for line in f:
            c = line.rstrip("\n").split("\t")
            by.setdefault(c[1], []).append([int(c[2]), int(c[3]), c[4], int(c[5]), int(c[6]), c[7], False])
    out = {}
    for name, rows in by.items():
        rows.sort()
        out[name] = ([r[0] for r in rows], rows)
    return out


def overlap(a, b, c, d):
    return max(0, min(b, d) - max(a, c) + 1)


def maps_into(aln, pos, starts, rows):
    """Whether first-genome place pos, carried to the second genome, falls in
    the alignment's second-genome range (widened)."""
    i = bisect.bisect_right(starts, pos) - 1
    if i < 0:
        return False
    a_start, a_end, b_name, b_start, b_end, strand = rows[i]
    if pos > a_end or b_name != aln.s or strand != aln.strand:
        return False
    # the same share of the element on the other side (indels change its length)
    frac = (pos - a_start) / max(1, a_end - a_start)
    target = b_start + frac * (b_end - b_start) if strand == "+" else b_end - frac * (b_end - b_start)
    slack = 100 + 0.1 * (aln.qe - aln.qs + 1)
    return aln.ss - slack <= target <= aln.se + slack


def homologous(aln, emap):
    """The middle, or failing that a place a tenth from either end (an alignment
    across a young insertion has no ortholog at its middle), maps into it."""
    entry = emap.get(aln.q)
    if entry is None:
        return False
    tenth = (aln.qe - aln.qs) // 10
    return any(maps_into(aln, pos, *entry) for pos in ((aln.qs + aln.qe) // 2, aln.qs + tenth, aln.qe - tenth))


def main(argv):
    if len(argv) != 3 or argv[1] not in ITERATORS:
        sys.exit(__doc__)
    prefix, fmt, path = argv
    emap = load_map(prefix + "_map.tsv")
    segs = load_segments(prefix + "_truth.tsv")
    longest = max((r[1] - r[0] + 1 for _, rows in segs.values() for r in rows), default=0)
    n = outside = outside_bases = 0
    for aln in ITERATORS[fmt](path):
        n += 1
        if not homologous(aln, emap):
            outside += 1
            outside_bases += aln.qe - aln.qs + 1
        entry = segs.get(aln.q)
        if entry is None:
            continue
        starts, rows = entry
        i = max(0, bisect.bisect_left(starts, aln.qs - longest))
        while i < len(rows) and rows[i][0] <= aln.qe:
            r = rows[i]
            i += 1
            if r[6] or r[2] != aln.s or r[5] != aln.strand:
                continue
            if 2 * overlap(aln.qs, aln.qe, r[0], r[1]) >= r[1] - r[0] + 1 and \
               2 * overlap(aln.ss, aln.se, r[3], r[4]) >= r[4] - r[3] + 1:
                r[6] = True
    total = sum(len(rows) for _, rows in segs.values())
    found = sum(r[6] for _, rows in segs.values() for r in rows)
    print(json.dumps({"segments": total, "found": found, "alignments": n, "outside": outside,
                      "outside_bases": outside_bases}))


if __name__ == "__main__":
    main(sys.argv[1:])
