#!/usr/bin/env python3
"""Conserved segments found by a PAF file of A against B (make_pair.py's truth):
a segment counts as found when one alignment covers half of both its copies.
Prints: found, segments, alignments, alignments outside the segments.

usage: found.py segments.tsv run.paf
"""
import collections
import sys


def main(truth, paf):
    places = collections.defaultdict(dict)
    for line in open(truth):
        g, seq, c, i, s, e = line.split("\t")
        if g == "genome":
            continue
        places[(c, i)][g] = (seq, int(s), int(e))
    by_pair = collections.defaultdict(list)
    for key, p in places.items():
        if "A" in p and "B" in p:
            by_pair[(p["A"][0], p["B"][0])].append((p["A"][1:], p["B"][1:], key))
    found, alignments, outside = set(), 0, 0
    for line in open(paf):
        f = line.split("\t")
        q, qs, qe, t, ts, te = f[0], int(f[2]), int(f[3]), f[5], int(f[7]), int(f[8])
        alignments += 1
        hit = False
        for (a0, a1), (b0, b1), key in by_pair.get((q, t), ()):
            if min(qe, a1) - max(qs, a0) >= (a1 - a0) / 2 and min(te, b1) - max(ts, b0) >= (b1 - b0) / 2:
                found.add(key)
                hit = True
        outside += not hit
    total = sum(len(v) for v in by_pair.values())
    print(f"{len(found)}\t{total}\t{alignments}\t{outside}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
