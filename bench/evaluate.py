#!/usr/bin/env python3
"""Reads the tabular output of trevo or a peer and scores it.

Every format is turned into the same alignment record: the first file's sequence
and range, the second file's sequence and range on its forward strand (1-based,
inclusive), the strand, and the E-value where the tool gives one.  The "first
file" is trevo's first argument; each peer is run so that this file is its query
(bench/run.sh says how).

Formats:
  trevo   trevo -d 2: 12 columns after one '#' header line; reverse: s.start > s.end
  blast   blastn -outfmt 6 (same 12 columns, no header)
  lastz   --format=general:name1,strand1,start1,end1,name2,strand2,start2+,end2+,score
          (target = second file, query = first file; start/end 1-based, closed)
  last    lastal -f TAB (reference = second file, query = first file; 0-based starts,
          a '-' query range counted on the reverse strand; E-value in the E= field)
  paf     minimap2 PAF (target = second file, query = first file; 0-based half-open)
lastz and minimap2 report no E-value: their "E <= 1e-3" figures are left empty.

usage:
  evaluate.py sim TRUTH FORMAT FILE     found / false positives / base recall (JSON)
  evaluate.py cover FORMAT FILE         alignments and first-file bases covered, in all and
                                        (where the tool gives E-values) at E <= 1e-10 (JSON)

A planted segment is found when correct alignments cover at least half of its
first-file bases; an alignment is correct for a segment when it joins the same
two sequences on the same strand, overlaps the segment's first-file range, and
its mean diagonal (anti-diagonal for '-') is within 5 % of the segment's length
of the segment's; an alignment correct for no segment is a false positive.  Base
recall: the share of all segments' first-file bases covered by correct alignments.
"""
import json
import sys
from collections import namedtuple

Aln = namedtuple("Aln", "q qs qe s ss se strand evalue")
EVALUE_CUT = 1e-3


def _float(x):
    try:
        return float(x)
    except ValueError:
        return None


def _rows(path, comments=True):
    """The tab-separated columns of each record line: blank lines (and, with
    `comments`, lines starting with '#') are skipped."""
    with open(path) as f:
        for line in f:
            if not line.strip() or (comments and line.startswith("#")):
                continue
            yield line.rstrip("\n").split("\t")


def iter_blast_like(path):
    for c in _rows(path):
        qs, qe, ss, se = int(c[6]), int(c[7]), int(c[8]), int(c[9])
        strand = "+" if (ss <= se) == (qs <= qe) else "-"
        yield Aln(c[0], min(qs, qe), max(qs, qe), c[1], min(ss, se), max(ss, se), strand, _float(c[10]))


def iter_lastz(path):
    for c in _rows(path):
        s, ss, se, q, qstrand, qs, qe = c[0], int(c[2]), int(c[3]), c[4], c[5], int(c[6]), int(c[7])
        yield Aln(q, qs, qe, s, ss, se, "+" if qstrand == c[1] else "-", None)


def _forward(start, length, strand, size):
    """1-based inclusive forward-strand range of a LAST TAB range (0-based start,
    counted on the reverse strand for '-')."""
    if strand == "-":
        start = size - start - length
    return start + 1, start + length


def iter_last(path):
    for c in _rows(path):
        s, s0, slen, sstrand, ssize = c[1], int(c[2]), int(c[3]), c[4], int(c[5])
        q, q0, qlen, qstrand, qsize = c[6], int(c[7]), int(c[8]), c[9], int(c[10])
        ss, se = _forward(s0, slen, sstrand, ssize)
        qs, qe = _forward(q0, qlen, qstrand, qsize)
        evalue = None
        for field in c[12:]:
            if field.startswith("E="):
                evalue = _float(field[2:])
        yield Aln(q, qs, qe, s, ss, se, "+" if sstrand == qstrand else "-", evalue)


def iter_paf(path):
    for c in _rows(path, comments=False):
        yield Aln(c[0], int(c[2]) + 1, int(c[3]), c[5], int(c[7]) + 1, int(c[8]), c[4], None)


# each format's records one at a time (for outputs too large to hold), or as a list
ITERATORS = {"trevo": iter_blast_like, "blast": iter_blast_like, "lastz": iter_lastz,
             "last": iter_last, "paf": iter_paf}
PARSERS = {fmt: (lambda path, it=it: list(it(path))) for fmt, it in ITERATORS.items()}
HAS_EVALUE = {"trevo": True, "blast": True, "lastz": False, "last": True, "paf": False}


def merged_length(ranges):
    """Bases covered by a set of 1-based inclusive ranges."""
    total, end = 0, 0
    for a, b in sorted(ranges):
        if b <= end:
            continue
        total += b - max(a, end + 1) + 1
        end = b
    return total


def covered(alns):
    """First-file bases covered by the alignments."""
    by_seq = {}
    for a in alns:
        by_seq.setdefault(a.q, []).append((a.qs, a.qe))
    return sum(merged_length(r) for r in by_seq.values())


def read_truth(path):
    segs = []
    with open(path) as f:
        next(f)
        for line in f:
            c = line.rstrip("\n").split("\t")
            segs.append({"id": int(c[0]), "q": c[1], "qs": int(c[2]), "qe": int(c[3]),
                         "s": c[4], "ss": int(c[5]), "se": int(c[6]), "strand": c[7]})
    return segs


def mean_diagonal(qs, qe, ss, se, strand):
    # forward: s - q is constant along the alignment; reverse: q + s is
    if strand == "+":
        return ((ss - qs) + (se - qe)) / 2.0
    return ((qs + se) + (qe + ss)) / 2.0


def correct_for(aln, seg):
    if (aln.q, aln.s, aln.strand) != (seg["q"], seg["s"], seg["strand"]):
        return False
    if aln.qe < seg["qs"] or aln.qs > seg["qe"]:
        return False
    tol = 0.05 * (seg["qe"] - seg["qs"] + 1)
    d_aln = mean_diagonal(aln.qs, aln.qe, aln.ss, aln.se, aln.strand)
    d_seg = mean_diagonal(seg["qs"], seg["qe"], seg["ss"], seg["se"], seg["strand"])
    return abs(d_aln - d_seg) <= tol


def score(segs, alns):
    covering = {seg["id"]: [] for seg in segs}
    false_pos = 0
    for a in alns:
        hit = False
        for seg in segs:
            if correct_for(a, seg):
                hit = True
                covering[seg["id"]].append((max(a.qs, seg["qs"]), min(a.qe, seg["qe"])))
        false_pos += not hit
    found, covered, total = 0, 0, 0
    for seg in segs:
        length = seg["qe"] - seg["qs"] + 1
        c = merged_length(covering[seg["id"]])
        found += 2 * c >= length
        covered += c
        total += length
    return {"segments": len(segs), "found": found, "false_positives": false_pos,
            "base_recall": round(covered / total, 4) if total else 0.0, "alignments": len(alns)}


def main(argv):
    if len(argv) == 4 and argv[0] == "sim":
        fmt = argv[2]
        alns = PARSERS[fmt](argv[3])
        segs = read_truth(argv[1])
        result = {"all": score(segs, alns)}
        if HAS_EVALUE[fmt]:
            result["e3"] = score(segs, [a for a in alns if a.evalue is not None and a.evalue <= EVALUE_CUT])
        else:
            result["e3"] = None
        print(json.dumps(result))
    elif len(argv) == 3 and argv[0] == "cover":
        alns = PARSERS[argv[1]](argv[2])
        result = {"alignments": len(alns), "covered": covered(alns)}
        if HAS_EVALUE[argv[1]]:
            result["covered_e10"] = covered([a for a in alns if a.evalue is not None and a.evalue <= 1e-10])
        print(json.dumps(result))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
