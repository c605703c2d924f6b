#!/usr/bin/env python3
"""Writes the planted-homology fixtures used by the end-to-end tests.

Deterministic (fixed seed), so re-running it reproduces the committed files.
"""
import random

rng = random.Random(20261223)


def rand_seq(n):
    return "".join(rng.choice("ACGT") for _ in range(n))


def mutate(s, identity, indels):
    out = list(s)
    for i in range(len(out)):
        if rng.random() > identity:
            out[i] = rng.choice([c for c in "ACGT" if c != out[i]])
    for _ in range(indels):
        p = rng.randrange(20, len(out) - 20)
        if rng.random() < 0.5:
            del out[p:p + rng.randint(1, 3)]
        else:
            out[p:p] = rand_seq(rng.randint(1, 3))
    return "".join(out)


def revcomp(s):
    return s[::-1].translate(str.maketrans("ACGT", "TGCA"))


def write(path, records):
    with open(path, "w") as f:
        for name, seq in records:
            f.write(">" + name + "\n")
            for i in range(0, len(seq), 60):
                f.write(seq[i:i + 60] + "\n")


query = rand_seq(2000)
fwd_part = query[500:1100]
rev_part = query[1300:1700]
target = (rand_seq(1000) + mutate(fwd_part, 0.87, 3) + rand_seq(600) +
          revcomp(mutate(rev_part, 0.92, 2)) + rand_seq(500))
write("planted_query.fa", [("query_seq", query)])
write("planted_target.fa", [("target seq", target)])
write("unrelated_a.fa", [("rand_a", rand_seq(20000))])
write("unrelated_b.fa", [("rand_b", rand_seq(20000))])


def bgzf(data, block=1000):
    """BGZF as bgzip writes it: gzip members of at most 64 KiB with a 'BC' extra field,
    ending with the empty end-of-file member."""
    import struct
    import zlib
    out = b""
    chunks = [data[i:i + block] for i in range(0, len(data), block)] + [b""]
    for c in chunks:
        comp = zlib.compressobj(6, zlib.DEFLATED, -15)
        body = comp.compress(c) + comp.flush()
        bsize = len(body) + 25
        out += b"\x1f\x8b\x08\x04" + b"\x00" * 4 + b"\x00\xff" + struct.pack("<H", 6)
        out += b"BC" + struct.pack("<HH", 2, bsize)
        out += body + struct.pack("<II", zlib.crc32(c) & 0xffffffff, len(c))
    return out


with open("planted_query.fa", "rb") as f:
    plain = f.read()
with open("planted_query.fa.bgz", "wb") as f:
    f.write(bgzf(plain))


# The split run's second dimension: the golden target's two sequences cut into
# pieces of 2 500 bp, a multi-sequence second file for one query sequence.
def read_fasta(path):
    records, name = [], None
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith(">"):
                name = line[1:].split()[0]
                records.append([name, ""])
            elif line:
                records[-1][1] += line
    return records


pieces = []
for name, seq in read_fasta("golden/target.fa"):
    for k, at in enumerate(range(0, len(seq), 2500)):
        pieces.append(("%s_%d" % (name, k + 1), seq[at:at + 2500]))
write("target_pieces.fa", pieces)


# A bacterial excerpt for the library's tests: two strains of Staphylococcus
# aureus from /work/shared/data (Debian's ragout-examples): N315 (NC_002745.2)
# bases 400 001-430 000 as the query; as the subject, COL (NC_002951.2) bases
# 430 001-460 000, where that stretch lies with its strain-specific indels, and
# the reverse complement of COL 1 972 001-1 975 500, a repeat copy of the
# query's end (so that the subject holds two sequences and both strands align).
def read_genome(path):
    import gzip
    with gzip.open(path, "rt") as f:
        return "".join(line.strip() for line in f if not line.startswith(">"))


def write_staph_excerpt(data="/work/shared/data"):
    n315 = read_genome(data + "/N315.fasta.gz")
    col = read_genome(data + "/COL.fasta.gz")
    write("staph_n315.fa", [("N315_400001-430000 Staphylococcus aureus N315 excerpt", n315[400000:430000])])
    write("staph_col.fa", [("COL_430001-460000 Staphylococcus aureus COL excerpt", col[430000:460000]),
                           ("COL_1972001-1975500_rc reverse complement of a COL repeat copy",
                            revcomp(col[1972000:1975500]))])


write_staph_excerpt()
